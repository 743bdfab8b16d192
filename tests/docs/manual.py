"""Reads the manual's pages: their examples (console and Python blocks with
the output they print) and their relative links, and compares what a command
prints with what its page says."""
import dataclasses
import pathlib
import re
import shlex

FENCE = re.compile(r"^(```+)\s*([\w-]*)(.*)$")
OPTIONS = re.compile(r"^<!--\s*example:(.*?)-->\s*$")
# A number that stands alone: not part of a word such as panel1 or a name such as N2.
NUMBER = re.compile(r"(?<![\w.])[-+]?(?:\d+\.\d*|\.\d+|\d+)(?:[eE][-+]?\d+)?(?![\w.])")
# A number directly followed by the unit of seconds is a duration.
DURATION_AFTER = re.compile(r"^\s*s\b")
LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")


@dataclasses.dataclass
class Block:
    language: str
    text: str
    line: int  # line number of the opening fence, from 1
    options: dict


@dataclasses.dataclass
class Step:
    command: str
    expected: list  # lines


def blocks(markdown):
    """The fenced blocks of a page, in order."""
    lines = markdown.split("\n")
    found, i, pending = [], 0, {}
    while i < len(lines):
        option_line = OPTIONS.match(lines[i].strip())
        if option_line:
            pending = parse_options(option_line.group(1))
            i += 1
            continue
        fence = FENCE.match(lines[i])
        if not fence:
            if lines[i].strip():
                pending = {}
            i += 1
            continue
        start, body = i, []
        i += 1
        while i < len(lines) and not lines[i].startswith(fence.group(1)):
            body.append(lines[i])
            i += 1
        found.append(Block(fence.group(2), "\n".join(body), start + 1, pending))
        pending = {}
        i += 1
    return found


def parse_options(text):
    options = {}
    for word in text.split():
        key, _, value = word.partition("=")
        options[key] = value if value else True
    return options


def command_complete(text):
    if text.endswith("\\"):
        return False
    try:
        shlex.split(text)
    except ValueError:  # an open quotation
        return False
    return True


def console_steps(text):
    """A console block as commands ($ lines, continued while a line ends in a
    backslash or a quotation is open) and the lines each prints."""
    steps = []
    for line in text.split("\n"):
        if steps and not command_complete(steps[-1].command):
            steps[-1].command += "\n" + line
        elif line.startswith("$ "):
            steps.append(Step(line[2:], []))
        elif steps:
            steps[-1].expected.append(line)
        else:
            raise ValueError(f"console block starts with output: {line!r}")
    for step in steps:
        while step.expected and not step.expected[-1].strip():
            step.expected.pop()
    return steps


def last_digit_unit(text):
    mantissa, _, exponent = text.lower().partition("e")
    decimals = len(mantissa.partition(".")[2]) if "." in mantissa else 0
    return 10.0 ** (-decimals + (int(exponent) if exponent else 0))


def line_matches(expected, actual, rel):
    """Whether a printed line is the page's line: the same words, whole
    numbers equal, decimal numbers within one unit of the page's last digit
    or rel of its value, durations (a number followed by s) free."""
    want_numbers = list(NUMBER.finditer(expected))
    got_numbers = list(NUMBER.finditer(actual))
    if len(want_numbers) != len(got_numbers):
        return False
    if " ".join(NUMBER.sub("#", expected).split()) != " ".join(NUMBER.sub("#", actual).split()):
        return False
    for want, got in zip(want_numbers, got_numbers):
        if DURATION_AFTER.match(expected[want.end():]):
            continue
        w, g = want.group(), got.group()
        if not re.search(r"[.eE]", w):
            if int(w) != int(float(g)) or re.search(r"[.eE]", g):
                return False
            continue
        tolerance = max(last_digit_unit(w), rel * abs(float(w)))
        if abs(float(g) - float(w)) > tolerance * (1 + 1e-9):
            return False
    return True


def output_matches(expected, actual, rel=0.0):
    """Whether the printed lines are the page's lines, where a line of ...
    alone stands for any number of lines."""
    def match(i, j):
        if i == len(expected):
            return j == len(actual)
        if expected[i].strip() == "...":
            return any(match(i + 1, k) for k in range(j, len(actual) + 1))
        return j < len(actual) and line_matches(expected[i], actual[j], rel) and match(i + 1, j + 1)

    return match(0, 0)


def slug(heading):
    text = heading.strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(markdown):
    found, inside = set(), False
    for line in markdown.split("\n"):
        if line.startswith("```"):
            inside = not inside
        elif not inside and line.startswith("#"):
            found.add(slug(line.lstrip("#")))
    return found


def relative_links(markdown):
    """The relative link targets of a page, outside code blocks and spans; a
    link's text may run over a line end."""
    prose, inside = [], False
    for line in markdown.split("\n"):
        if line.startswith("```"):
            inside = not inside
        elif not inside:
            prose.append(re.sub(r"`[^`]*`", "", line))
    targets = []
    for link in LINK.finditer("\n".join(prose)):
        target = link.group(1)
        if not re.match(r"^[a-z][a-z0-9+.-]*:", target):
            targets.append(target)
    return targets


def broken_links(page: pathlib.Path):
    """Relative links of a page whose file or heading does not exist."""
    broken = []
    for target in relative_links(page.read_text(encoding="utf-8")):
        path_part, _, anchor = target.partition("#")
        destination = (page.parent / path_part) if path_part else page
        if not destination.exists():
            broken.append(target)
        elif anchor and destination.is_file() and destination.suffix == ".md":
            if anchor not in anchors(destination.read_text(encoding="utf-8")):
                broken.append(target)
    return broken
