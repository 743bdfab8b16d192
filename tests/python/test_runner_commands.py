"""glimmerline-sim's commands: each does what its flat form does, file for
file, takes only its own options, and its help lists what the fit itself
takes."""
import json
import pathlib
import re

import numpy as np
import pytest

from conftest import ARGON, EXAMPLES, run

MEASURED = EXAMPLES / "argon-I-measured.csv"
INSTRUMENT = ["--input", ARGON, "--lorentzian", "0.01", "--gaussian", "0.1", "--square", "0",
              "--scale-factor", "1", "--doppler-mass", "40"]
SHARED = pathlib.Path(__file__).resolve().parents[3] / "shared" / "data"


def written(folder):
    """Every file a run left, by name, with the fit's time taken out."""
    files = {}
    for path in sorted(pathlib.Path(folder).rglob("*")):
        if path.is_file():
            data = path.read_bytes()
            if path.suffix == ".json":
                data = re.sub(rb'"seconds": [0-9.e+-]+', b'"seconds": -', data)
            files[str(path.relative_to(folder))] = data
    return files


def series(folder):
    """Two columns of the bundled spectrum, a series for the batch."""
    x = np.loadtxt(MEASURED, delimiter=",", comments="#", usecols=0)
    y = np.loadtxt(MEASURED, delimiter=",", comments="#", usecols=1)
    path = folder / "series.csv"
    np.savetxt(path, np.column_stack([x, y, 1.5 * y]), delimiter=",", fmt="%.10g")
    return path


def lamp(folder):
    np.savetxt(folder / "lamp.csv", np.column_stack([np.linspace(700, 800, 50), np.linspace(10, 60, 50)]),
               delimiter=",", fmt="%.6g")
    np.savetxt(folder / "radiance.csv", [[690, 2.0], [810, 4.0]], delimiter=",", fmt="%g")


CASES = {
    "simulate": (["--run-name", "a", *INSTRUMENT, "--begin", "800", "--end", "820", "--pixel-width", "0.05",
                  "--temperature", "6000", "--temperature", "9000", "--shifts", "2"],
                 ["simulate", "--run-name", "a", *INSTRUMENT, "--begin", "800", "--end", "820", "--pixel-width",
                  "0.05", "--temperature", "6000", "--temperature", "9000", "--shifts", "2"]),
    "fit": (["--run-name", "f", *INSTRUMENT, "--temperature", "5000", "--fit", MEASURED, "--vary",
             "temperature,scale,baseline,gaussian", "--begin", "740", "--end", "860"],
            ["fit", MEASURED, "--run-name", "f", *INSTRUMENT, "--temperature", "5000", "--vary",
             "temperature,scale,baseline,gaussian", "--begin", "740", "--end", "860"]),
    "batch": (["--run-name", "b", *INSTRUMENT, "--temperature", "5000", "--fit", "series.csv", "--quiet",
               "--spectra", "all"],
              ["batch", "series.csv", "--run-name", "b", *INSTRUMENT, "--temperature", "5000", "--quiet"]),
    "batch part": (["--run-name", "p", *INSTRUMENT, "--temperature", "5000", "--fit", "series.csv", "--part",
                    "2/2", "--spectra", "all"],
                   ["batch", "series.csv", "--run-name", "p", *INSTRUMENT, "--temperature", "5000", "--part",
                    "2/2"]),
    "lines": (["--run-name", "l", *INSTRUMENT, "--temperature", "8000", "--boltzmann", MEASURED],
              ["lines", MEASURED, "--run-name", "l", *INSTRUMENT, "--temperature", "8000"]),
    "convert": (["--convert", "series.csv", "--output", "out.csv"],
                ["convert", "series.csv", "--output", "out.csv"]),
    "make-response": (["--make-response", "lamp.csv", "--lamp-radiance", "radiance.csv", "--output", "r.csv"],
                      ["make-response", "lamp.csv", "--lamp-radiance", "radiance.csv", "--output", "r.csv"]),
    "line-lists": (["--line-lists", "--line-list-path", "lists"], ["line-lists", "--line-list-path", "lists"]),
    "import-nist": (["--import-nist", SHARED / "nist-asd" / "ar-I-II.tsv", "--output", "ar.csv", "--spectrum",
                     "Ar I", "--min-nm", "700", "--max-nm", "800"],
                    ["import-nist", SHARED / "nist-asd" / "ar-I-II.tsv", "--output", "ar.csv", "--spectrum",
                     "Ar I", "--min-nm", "700", "--max-nm", "800"]),
}


@pytest.mark.parametrize("case", CASES)
def test_a_command_writes_what_its_flat_form_writes(runner, tmp_path, case):
    if case == "import-nist" and not SHARED.is_dir():
        pytest.skip("../shared/data is absent")
    flat, command = CASES[case]
    outputs = {}
    for form, arguments in (("flat", flat), ("command", command)):
        folder = tmp_path / form
        folder.mkdir()
        series(folder)
        lamp(folder)
        (folder / "lists").mkdir()
        (folder / "lists" / "argon-I.csv").write_bytes(ARGON.read_bytes())
        before = set(written(folder))
        done = run(runner, arguments, folder)
        assert done.returncode == 0, done.stderr
        files = {name: data for name, data in written(folder).items() if name not in before}
        outputs[form] = (re.sub(r"in [0-9.]+ s", "in - s", done.stdout), files)
    assert outputs["flat"][1] or case == "line-lists", "the run wrote nothing"
    assert outputs["flat"][0] or outputs["flat"][1], "the run printed and wrote nothing"
    assert outputs["command"] == outputs["flat"]


def test_merge_joins_what_the_flat_merge_joins(runner, tmp_path):
    series(tmp_path)
    for part in ("1/2", "2/2"):
        assert run(runner, ["batch", "series.csv", "--run-name", "m", *INSTRUMENT, "--temperature", "5000",
                            "--part", part, "--quiet"], tmp_path).returncode == 0
    assert run(runner, ["merge", "m"], tmp_path).returncode == 0
    joined = (tmp_path / "m_batch.csv").read_bytes()
    (tmp_path / "m_batch.csv").unlink()
    assert run(runner, ["--merge-batch", "m"], tmp_path).returncode == 0
    assert (tmp_path / "m_batch.csv").read_bytes() == joined
    assert joined.count(b"\n") == 3  # the header and the two spectra


@pytest.mark.parametrize("arguments, says", [
    (["fit", MEASURED, "--shifts", "1"], "glimmerline-sim fit: --shifts is not an option of fit; simulate takes it."),
    (["simulate", "--vary", "temperature"], "--vary is not an option of simulate; fit and batch take it."),
    (["convert", "a.csv", "--species", "x.csv"], "--species is not an option of convert; fit and batch take it."),
    (["lines", MEASURED, "--spectra", "all"], "--spectra is not an option of lines; batch takes it."),
    (["fit", MEASURED, "--fit", MEASURED], "give MEASURED as the operand, without --fit."),
    (["fit", MEASURED, MEASURED], "several are a batch"),
    (["fit"], "glimmerline-sim fit: needs MEASURED."),
    (["simulate", "extra"], "takes no operand, not 'extra'."),
    (["line-lists", "extra"], "glimmerline-sim line-lists: takes no operand, not 'extra'."),
    (["fit", MEASURED, "--no-such-option"], "unknown option '--no-such-option'."),
    (["fitt", MEASURED], "unknown command 'fitt'; the commands are simulate, fit, batch"),
])
def test_a_wrong_command_line_exits_2_naming_the_command_that_takes_the_option(runner, tmp_path, arguments, says):
    done = run(runner, arguments, tmp_path)
    assert done.returncode == 2
    assert says in done.stderr
    assert list(tmp_path.iterdir()) == []


def options_in(help_text):
    return set(re.findall(r"^  --([a-z-]+)", help_text, re.M))


def test_each_command_lists_only_its_own_options(runner, tmp_path):
    helps = {name: run(runner, [name, "--help"], tmp_path) for name in
             ("simulate", "fit", "batch", "lines", "convert", "import-nist", "make-response", "merge",
              "line-lists")}
    assert all(done.returncode == 0 for done in helps.values())
    shown = {name: options_in(done.stdout) for name, done in helps.items()}
    assert {"temperature", "shifts", "model", "pixel-width"} <= shown["simulate"]
    assert not {"vary", "species", "spectra", "output"} & shown["simulate"]
    assert {"vary", "species", "response", "line-data-uncertainty", "column"} <= shown["fit"]
    assert not {"shifts", "spectra", "part", "pixel-width", "fit"} & shown["fit"]
    assert {"spectra", "part", "each-report"} <= shown["batch"] - shown["fit"]
    assert shown["convert"] >= {"output", "axis-unit"} and not {"vary", "temperature"} & shown["convert"]
    # Every option of the flat form is taken by some command.
    flat = options_in(run(runner, ["--help"], tmp_path).stdout) - {"help", "help-all", "version"}
    entries = {"fit", "boltzmann", "convert", "import-nist", "make-response", "merge-batch", "line-lists"}
    assert flat - entries <= set().union(*shown.values())
    # Units and ranges come with the options.
    assert re.search(r"--gaussian <NM> +Gaussian width of the apparatus profile \[nm\]\. Takes a width in nm",
                     helps["fit"].stdout)


def test_the_help_of_a_fit_lists_every_parameter_and_species_key_the_fit_takes(runner, tmp_path):
    help_text = run(runner, ["fit", "--help"], tmp_path).stdout
    listed = re.findall(r"^  ([a-z-]+) +\S+ +bounds ", help_text, re.M)
    # The parameters of a fit's own report.
    assert run(runner, CASES["fit"][1], tmp_path).returncode == 0
    reported = list(json.loads((tmp_path / "f_fit.json").read_text())["parameters"])
    assert listed == reported
    # Each key listed is taken by --species, and the refusal of a wrong one names the same keys.
    keys = re.findall(r"^  ([a-z-]+)=\S+ ", help_text, re.M)
    assert keys[:2] == ["name", "temperature"]
    samples = {"name": "ar", "temperature": "6000"}
    for key in keys:
        species = f"{ARGON},name=ar,{key}={samples.get(key, '2')}" if key != "name" else f"{ARGON},name=ar"
        done = run(runner, ["fit", MEASURED, "--run-name", "k", "--lorentzian", "0.01", "--gaussian", "0.1",
                            "--square", "0", "--scale-factor", "1", "--temperature", "5000", "--begin", "805",
                            "--end", "815", "--species", species], tmp_path)
        if key in ("rotational-temperature", "vibrational-temperature"):
            # Known keys, which an atomic list refuses by name.
            assert "unknown key" not in done.stderr and done.returncode == 2, (key, done.stderr)
            assert f"{key} needs a molecular line list" in done.stderr, (key, done.stderr)
        else:
            assert "unknown key" not in done.stderr and done.returncode in (0, 1), (key, done.stderr)
    done = run(runner, ["fit", MEASURED, "--run-name", "k", "--lorentzian", "0.01", "--gaussian", "0.1",
                        "--square", "0", "--scale-factor", "1", "--temperature", "5000",
                        "--species", f"{ARGON},name=ar,colour=red"], tmp_path)
    assert done.returncode == 2
    named = re.search(r"the keys are (.*)\.", done.stderr).group(1).replace(" and ", ", ").split(", ")
    assert named == keys


def test_the_man_page_holds_every_option_command_and_parameter(runner, tmp_path):
    page = runner.parent / "glimmerline-sim.1"
    if not page.is_file():
        pytest.skip("no man page in this build (help2man missing)")
    text = page.read_text(encoding="utf-8").replace("\\-", "-").replace("\\fB", "").replace("\\fR", "")
    sections = re.split(r"^\.SS ", text, flags=re.M)
    commands = {section.split("\n", 1)[0].strip(): section for section in sections[1:]}
    assert list(commands) == ["simulate", "fit", "batch", "lines", "convert", "import-nist", "make-response",
                              "merge", "line-lists"]
    for name in ("fit", "batch"):
        shown = run(runner, [name, "--help"], tmp_path).stdout
        for line in re.findall(r"^  [a-z-]+ +\S+ +bounds .*$", shown, re.M):
            assert line in commands[name], (name, line)
    flat = options_in(run(runner, ["--help"], tmp_path).stdout)
    missing = [name for name in flat if f"--{name}" not in sections[0]]
    assert missing == []


@pytest.mark.parametrize("words, offers, never", [
    (["glimmerline-sim", "fi"], {"fit"}, {"simulate"}),
    (["glimmerline-sim", "fit", "--va"], {"--vary"}, set()),
    (["glimmerline-sim", "fit", "--s"], {"--species", "--saturation", "--seed", "--square"}, {"--shifts", "--spectra"}),
    (["glimmerline-sim", "simulate", "--s"], {"--shifts", "--square", "--scale-factor"}, {"--species"}),
    (["glimmerline-sim", "--merge"], {"--merge-batch"}, set()),
])
def test_bash_completes_commands_and_each_commands_options(runner, tmp_path, words, offers, never):
    script = pathlib.Path(__file__).resolve().parents[2] / "sim" / "glimmerline-sim.bash-completion"
    quoted = " ".join(f"'{word}'" for word in words)
    done = __import__("subprocess").run(
        ["bash", "-c", f"source '{script}'; COMP_WORDS=({quoted}); COMP_CWORD={len(words) - 1}; "
                       "_glimmerline_sim; printf '%s\\n' \"${COMPREPLY[@]}\""],
        env={"PATH": f"{runner.parent}:/usr/bin:/bin"}, capture_output=True, text=True, timeout=60)
    offered = set(done.stdout.split())
    assert offers <= offered and not never & offered, done.stdout
