"""The checker of the manual's examples tells a stale page from a true one."""
import pathlib
import sys

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).parent))
import manual  # noqa: E402


@pytest.mark.parametrize("page, printed, rel, same", [
    # the stale scale the fit example once showed
    ("  scale        = 2666.035 +- 448", "  scale        = 1.378121e-05 +- 1.75e-08", 0, False),
    ("  temperature  = 7952.4627 +- 69.8 K", "  temperature  = 7952.4627 +- 69.9 K", 0, True),
    ("  temperature  = 7952.4627 +- 69.8 K", "  temperature  = 7952.4627 +- 70.0 K", 0, False),
    ("  temperature  = 7952.4627 +- 69.8 K", "  temperature  = 7952.5 +- 69.8 K", 0, False),
    ("  temperature  = 7952.4627 +- 69.8 K", "  temperature  = 7952.5 +- 69.8 K", 1e-4, True),
    ("  temperature  = 7952.4627 +- 69.8 K", "  temperature  = 7952.4627 +- 69.8 eV", 0, False),
    ("Fit converged after 4 iterations", "Fit converged after 5 iterations", 0.5, False),
    ("Fit converged after 4 iterations", "Fit did not converge after 4 iterations", 0, False),
    ("58 evaluations in 0.20 s; 4601 points", "58 evaluations in 1.35 s; 4601 points", 0, True),
    ("58 evaluations in 0.20 s; 4601 points", "58 evaluations in 0.20 s; 4600 points", 0, False),
    ("argon_panel1_3000K.dat", "argon_panel2_3000K.dat", 0, False),
    ("shift = -0.0003 nm", "shift = 0.0003 nm", 0, False),
    ("kept  325 lines", "kept 325   lines", 0, True),
    ("stretch = 2.97e-06", "stretch = 2.98e-06", 0, True),
    ("stretch = 2.97e-06", "stretch = 3.07e-06", 0, False),
])
def test_line_comparison(page, printed, rel, same):
    assert manual.line_matches(page, printed, rel) is same


@pytest.mark.parametrize("page, printed, same", [
    (["a", "...", "d"], ["a", "b", "c", "d"], True),
    (["a", "...", "d"], ["a", "d"], True),
    (["a", "...", "d"], ["a", "b", "c"], False),
    (["a", "b"], ["a", "b", "c"], False),
    (["a", "b", "c"], ["a", "c"], False),
    (["..."], [], True),
    ([], ["unexpected"], False),
])
def test_elided_lines(page, printed, same):
    assert manual.output_matches(page, printed) is same


def test_console_block_commands_and_output():
    block = ("$ cd examples\n"
             "$ glimmerline-sim --input a.csv \\\n    --fit m.csv\n"
             "Fit converged\n"
             "$ python3 -c \"\nprint(1)\"\n"
             "1\n")
    steps = manual.console_steps(block)
    assert [s.command for s in steps] == ["cd examples", "glimmerline-sim --input a.csv \\\n    --fit m.csv",
                                          "python3 -c \"\nprint(1)\""]
    assert [s.expected for s in steps] == [[], ["Fit converged"], ["1"]]


def test_blocks_carry_their_stated_tolerance():
    page = "text\n\n<!-- example: rel=1e-3 -->\n```console\n$ true\n```\n\n```python\nprint(1)\n```\n"
    found = manual.blocks(page)
    assert [(b.language, b.options) for b in found] == [("console", {"rel": "1e-3"}), ("python", {})]


def test_broken_links_and_headings_are_named(tmp_path):
    (tmp_path / "other.md").write_text("# Other page\n\n## A part\n", encoding="utf-8")
    (tmp_path / "picture.png").write_bytes(b"")
    page = tmp_path / "page.md"
    page.write_text("See [other](other.md), [its part](other.md#a-part), ![a picture](picture.png),\n"
                    "[gone](missing.md), [no such part](other.md#b-part), [here](#top-part), [a link\n"
                    "over a line end](also-missing.md),\n"
                    "[outside](https://example.org/x.md) and `[code](not-a-link.md)`.\n\n"
                    "## Top part\n\n```\n[in a block](also-not.md)\n```\n", encoding="utf-8")
    assert manual.broken_links(page) == ["missing.md", "other.md#b-part", "also-missing.md"]
