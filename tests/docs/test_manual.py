"""The manual's examples print what their pages say, and its links resolve.

Console blocks are run command by command in a scratch copy of examples/
with the built runner and module on the paths; the Python blocks of a page
run one after the other in one interpreter, as a notebook's cells, each
compared with an output block right after it."""
import json
import os
import re
import pathlib
import shutil
import subprocess
import sys

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).parent))
import manual  # noqa: E402

SOURCE = pathlib.Path(__file__).resolve().parents[2]
PAGES = [SOURCE / "README.md", SOURCE / "examples" / "README.md"] + sorted((SOURCE / "docs").glob("*.md"))
if os.environ.get("GLIMMERLINE_MANUAL_PAGES"):  # ctest runs one page per test
    PAGES = [SOURCE / name for name in os.environ["GLIMMERLINE_MANUAL_PAGES"].split(",")]
SHARED = SOURCE.parent / "shared"


def page_id(page):
    return str(page.relative_to(SOURCE)) if isinstance(page, pathlib.Path) else str(page)


def runner_dir():
    runner = os.environ.get("GLIMMERLINE_SIM")
    if runner and pathlib.Path(runner).is_file():
        return pathlib.Path(runner).resolve().parent
    return None


@pytest.mark.parametrize("page", PAGES, ids=page_id)
def test_links_and_images_resolve(page):
    assert manual.broken_links(page) == []


def scratch_clone(tmp_path):
    clone = tmp_path / "clone"
    shutil.copytree(SOURCE / "examples", clone / "examples")
    for folder in ("tools", "python", "docs"):
        (clone / folder).symlink_to(SOURCE / folder)
    if SHARED.is_dir():
        (tmp_path / "shared").symlink_to(SHARED)
    return clone


def environment(tmp_path):
    # python3 in a page is the interpreter the module is built for.
    interpreter = tmp_path / "bin"
    interpreter.mkdir()
    (interpreter / "python3").symlink_to(sys.executable)
    env = dict(os.environ)
    env["PATH"] = os.pathsep.join([str(runner_dir()), str(interpreter), env.get("PATH", "")])
    module = os.environ.get("PYTHONPATH")
    env["PYTHONPATH"] = module if module else str(runner_dir().parent / "python")
    env["MPLBACKEND"] = "Agg"
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    return env


def run_console(block, clone, env):
    steps = manual.console_steps(block.text)
    # Each command's status outlives the marker after it, for a later echo $?.
    script = ["exec 2>&1", f"cd {clone}", "status=0"]
    for number, step in enumerate(steps):
        script += [f"printf '\\n\\036{number}\\n'", "(exit $status)", step.command, "status=$?"]
    done = subprocess.run(["bash", "-c", "\n".join(script)], env=env, capture_output=True, text=True,
                          timeout=300)
    printed = re.split(r"\n\x1e\d+\n", done.stdout)[1:]
    problems = []
    for step, text in zip(steps, printed):
        lines = text.split("\n")
        while lines and not lines[-1].strip():
            lines.pop()
        if not manual.output_matches(step.expected, lines, float(block.options.get("rel", 0))):
            problems.append(f"line {block.line}: $ {step.command}\n--- page says:\n" + "\n".join(step.expected)
                            + "\n--- printed:\n" + "\n".join(lines))
    return problems


# Runs the Python blocks of a page one after the other in one interpreter, as
# the cells of a notebook: a line of JSON in (the code), a line of JSON out.
NOTEBOOK_DRIVER = r"""
import contextlib, io, json, sys, traceback
namespace = {"__name__": "__main__"}
for request in sys.stdin:
    printed, failed = io.StringIO(), False
    with contextlib.redirect_stdout(printed), contextlib.redirect_stderr(printed):
        try:
            exec(compile(json.loads(request), "<block>", "exec"), namespace)
        except BaseException:
            traceback.print_exc()
            failed = True
    print(json.dumps({"printed": printed.getvalue(), "failed": failed}), flush=True)
"""


class PythonSession:
    def __init__(self, clone, env):
        self.process = subprocess.Popen([sys.executable, "-c", NOTEBOOK_DRIVER], cwd=clone, env=env, text=True,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def run(self, code):
        self.process.stdin.write(json.dumps(code) + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline()
        if not answer:
            return "the interpreter ended", True
        answer = json.loads(answer)
        return answer["printed"], answer["failed"]

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=60)


def run_python(block, expected, session):
    printed, failed = session.run(block.text)
    lines = printed.rstrip("\n").split("\n") if printed.strip() else []
    if failed:
        return [f"line {block.line}: Python block failed\n" + "\n".join(lines)]
    if expected is not None and not manual.output_matches(expected.text.rstrip("\n").split("\n"), lines,
                                                          float(expected.options.get("rel", 0))):
        return [f"line {block.line}: Python block\n--- page says:\n{expected.text}\n--- printed:\n" + "\n".join(lines)]
    return []


def runnable(page):
    return [b for b in manual.blocks(page.read_text(encoding="utf-8")) if b.language in ("console", "python")]


@pytest.mark.parametrize("page", [p for p in PAGES if runnable(p)], ids=page_id)
def test_examples_print_what_the_page_says(page, tmp_path):
    if runner_dir() is None:
        pytest.skip("GLIMMERLINE_SIM does not name a built runner")
    text = page.read_text(encoding="utf-8")
    if "shared/data" in text and not (SHARED / "data").is_dir():
        pytest.skip("the page's examples read ../shared/data, which is absent")
    clone, env = scratch_clone(tmp_path), environment(tmp_path)
    found = manual.blocks(text)
    problems, session = [], None
    try:
        for index, block in enumerate(found):
            following = found[index + 1] if index + 1 < len(found) and found[index + 1].language == "output" else None
            if block.language == "console":
                problems += run_console(block, clone, env)
            elif block.language == "python":
                session = session or PythonSession(clone, env)
                problems += run_python(block, following, session)
    finally:
        if session:
            session.close()
    assert not problems, "\n\n".join(problems)


def test_citation_gives_the_version_and_year_of_the_build():
    if SOURCE / "README.md" not in PAGES:
        pytest.skip("checked with the README's page")
    cmake = (SOURCE / "CMakeLists.txt").read_text(encoding="utf-8")
    version = re.search(r"project\(Glimmerline VERSION ([\d.]+)", cmake).group(1)
    year = re.search(r"set\(GLIMMERLINE_RELEASE_YEAR (\d+)\)", cmake).group(1)
    citation = (SOURCE / "CITATION.cff").read_text(encoding="utf-8")
    assert re.search(r'^version: "?([\d.]+)"?$', citation, re.M).group(1) == version
    assert re.search(r'^date-released: "?(\d{4})-', citation, re.M).group(1) == year
    assert f"Glimmerline {version} ({year})" in (SOURCE / "README.md").read_text(encoding="utf-8")
