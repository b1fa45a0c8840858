#!/usr/bin/env python3
"""Runs the examples of README.md and docs/*.md and compares what they print with the page.

A fenced block right after an HTML comment "<!-- checked ... -->" is an example: its lines that
begin with "$ " are commands (a line ending in a backslash goes on in the next), the lines after
a command are what it prints on stdout. "<!-- checked with stderr -->" takes stderr too, and
"<!-- checked under qm520-emu OPTIONS -->" runs the block's commands in one shell under
"qm520-emu OPTIONS --". The commands run in a fresh folder, which is also their HOME, in which
"build" names the build tree, with its bin/ first on PATH; a block after "<!-- file NAME -->"
is there as the file NAME for every example of its page. A block that shows a "$ " prompt must be checked or marked
"<!-- abridged: WHY -->"; a table must not run straight into a paragraph; a link must lead
to a file of the tree, and to a heading of that page when it names one.

  doc_examples.py --build DIR [--source DIR] [--show] [PAGE...]

Exit status 0 when every example printed what its page shows, 1 when one did not (each such
command is named with its page and line, and the difference shown), 2 for bad usage.
"""
import argparse
import difflib
import os
import pathlib
import re
import shlex
import subprocess
import sys
import tempfile

MARK = re.compile(r"^<!--\s*(checked|abridged|file)\b(.*?)-->\s*$")
SEPARATOR = "\x1edoc-example-separator"
BLOCK_TIMEOUT_S = 300


class Block:
    def __init__(self, page, line, mark, options, lines):
        self.page, self.line, self.mark, self.options, self.lines = page, line, mark, options, lines


class Command:
    def __init__(self, line, text):
        self.line, self.text, self.expected = line, text, []


def read_blocks(page, text, problems):
    """The fenced and indented code blocks of a page, each with the mark that stands before it."""
    blocks = []
    lines = text.split("\n")
    mark, mark_options = None, ""
    i = 0
    previous_blank = True
    while i < len(lines):
        line = lines[i]
        found = MARK.match(line.strip())
        if found:
            mark, mark_options = found.group(1), found.group(2).strip()
            i += 1
            continue
        if line.lstrip().startswith("```"):
            fence_indent = len(line) - len(line.lstrip())
            start = i + 1
            i += 1
            body = []
            while i < len(lines) and not lines[i].lstrip().startswith("```"):
                body.append(lines[i][fence_indent:] if lines[i][:fence_indent].strip() == "" else lines[i])
                i += 1
            blocks.append(Block(page, start + 1, mark, mark_options, body))
            mark, mark_options = None, ""
            i += 1
            previous_blank = False
            continue
        if previous_blank and re.match(r"^( {4,})\S", line):
            indent = len(line) - len(line.lstrip())
            start = i
            body = []
            while i < len(lines) and (lines[i].startswith(" " * indent) or lines[i].strip() == ""):
                body.append(lines[i][indent:])
                i += 1
            while body and body[-1].strip() == "":
                body.pop()
            blocks.append(Block(page, start + 1, mark, mark_options, body))
            mark, mark_options = None, ""
            previous_blank = True
            continue
        if line.strip():
            mark, mark_options = None, ""
        # A table ends at a blank line; a paragraph line right after one reads as part of it.
        if line.startswith("|") and i + 1 < len(lines):
            following = lines[i + 1]
            if following.strip() and not following.startswith("|"):
                problems.append(f"{page}:{i + 2}: the table above runs straight into this line; "
                                "put a blank line between them")
        previous_blank = line.strip() == ""
        i += 1
    return blocks


def anchors(text):
    """The anchors of a page's headings, as GitHub makes them."""
    found = set()
    inside = False
    for line in text.split("\n"):
        if line.lstrip().startswith("```"):
            inside = not inside
        heading = re.match(r"^#{1,6} (.*)$", line)
        if heading and not inside:
            slug = re.sub(r"[^\w\- ]", "", heading.group(1).strip().lower()).replace(" ", "-")
            found.add(slug)
    return found


def check_links(page_path, name, text, problems):
    """Links to files of the tree, and to headings of its pages, must lead somewhere."""
    for number, line in enumerate(text.split("\n"), 1):
        for target in re.findall(r"\]\(([^)\s]+)\)", line):
            if re.match(r"^[a-z]+:", target):
                continue
            path, _, anchor = target.partition("#")
            linked = (page_path.parent / path).resolve() if path else page_path.resolve()
            if not linked.exists():
                problems.append(f"{name}:{number}: the link {target} leads to no file")
            elif anchor and linked.suffix == ".md" and anchor not in anchors(linked.read_text(encoding="utf-8")):
                problems.append(f"{name}:{number}: the link {target} leads to no heading of {path or name}")


def read_commands(block):
    """The commands of a checked block and the lines each shows."""
    commands = []
    pending = None
    for offset, line in enumerate(block.lines):
        if pending is not None:
            pending.text += "\n" + line
            if not line.endswith("\\"):
                pending = None
            continue
        if line.startswith("$ "):
            command = Command(block.line + offset, line[2:])
            commands.append(command)
            if line.endswith("\\"):
                pending = command
        elif commands:
            commands[-1].expected.append(line.rstrip())
        elif line.strip():
            raise ValueError(f"{block.page}:{block.line + offset}: output before the first command")
    return commands


def run_block(block, commands, build, show, files):
    """Runs a checked block; returns what went wrong (empty when it printed what it shows)."""
    options = block.options
    with_stderr = False
    emulator = None
    if options.startswith("with stderr"):
        with_stderr, options = True, options[len("with stderr"):].strip()
    if options.startswith("under "):
        words = shlex.split(options[len("under "):])
        if not words or words[0] != "qm520-emu":
            return [f"{block.page}:{block.line}: \"under\" takes qm520-emu and its options"]
        emulator = words[1:]
    elif options:
        return [f"{block.page}:{block.line}: unknown checked option: {options}"]
    with tempfile.TemporaryDirectory(prefix="doc-example-") as work:
        os.symlink(build, os.path.join(work, "build"))
        for name, lines in files.items():
            pathlib.Path(work, name).write_text("\n".join(lines) + "\n")
        script = ["set +e"]
        if with_stderr:
            script.append("exec 2>&1")
        for number, command in enumerate(commands):
            script.append(f"printf '%s %d\\n' '{SEPARATOR}' {number}")
            script.append(command.text)
        script.append(f"printf '%s end\\n' '{SEPARATOR}'")
        script_path = os.path.join(work, ".example.sh")
        pathlib.Path(script_path).write_text("\n".join(script) + "\n")
        argv = ["bash", script_path]
        if emulator is not None:
            argv = [os.path.join(build, "bin", "qm520-emu")] + emulator + ["--"] + argv
        environment = dict(os.environ)
        for name in ("QM520_EMU_PID", "UMOCKDEV_DIR", "LD_PRELOAD", "QT_QPA_PLATFORM"):
            environment.pop(name, None)
        environment["PATH"] = os.path.join(build, "bin") + os.pathsep + environment.get("PATH", "")
        environment["LC_ALL"] = "C.UTF-8"
        environment["HOME"] = work
        try:
            done = subprocess.run(argv, cwd=work, env=environment, stdin=subprocess.DEVNULL,
                                  capture_output=True, text=True, errors="replace",
                                  timeout=BLOCK_TIMEOUT_S)
        except subprocess.TimeoutExpired:
            return [f"{block.page}:{block.line}: the block did not end within {BLOCK_TIMEOUT_S} s"]
    outputs = {}
    current = None
    for line in done.stdout.split("\n"):
        if line.startswith(SEPARATOR + " "):
            current = line[len(SEPARATOR) + 1:]
            outputs[current] = []
        elif current is not None and current != "end":
            outputs[current].append(line.rstrip())
    if "end" not in outputs:
        return [f"{block.page}:{block.line}: the block's shell did not run to its end "
                f"(exit status {done.returncode}):\n{done.stderr}"]
    problems = []
    for number, command in enumerate(commands):
        actual = outputs.get(str(number), [])
        if show:
            print(f"{block.page}:{command.line}: $ {command.text}")
            print("\n".join(actual))
        if actual != command.expected:
            diff = "\n".join(difflib.unified_diff(command.expected, actual, "the page shows",
                                                  "the command printed", lineterm=""))
            problems.append(f"{block.page}:{command.line}: $ {command.text}\n"
                            f"prints other lines than the page shows:\n{diff}")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", required=True, help="the build tree (its bin/ holds the programs)")
    parser.add_argument("--source", default=str(pathlib.Path(__file__).resolve().parents[2]),
                        help="the source tree (default: the one this script is in)")
    parser.add_argument("--show", action="store_true", help="print what each command printed")
    parser.add_argument("pages", nargs="*", help="pages to read (default: README.md and docs/*.md)")
    arguments = parser.parse_args()
    source = pathlib.Path(arguments.source)
    build = str(pathlib.Path(arguments.build).resolve())
    if not os.access(os.path.join(build, "bin", "qm520-emu"), os.X_OK):
        print(f"doc_examples.py: {build}/bin has no qm520-emu", file=sys.stderr)
        return 2
    pages = [pathlib.Path(page) for page in arguments.pages]
    if not pages:
        pages = [source / "README.md"] + sorted((source / "docs").glob("*.md"))
    problems = []
    checked = 0
    for page in pages:
        name = os.path.relpath(page, source) if page.is_absolute() else str(page)
        text = page.read_text(encoding="utf-8")
        check_links(page, name, text, problems)
        blocks = read_blocks(name, text, problems)
        files = {block.options: block.lines for block in blocks if block.mark == "file"}
        for block in blocks:
            if block.mark == "abridged" and not block.options.startswith(":"):
                problems.append(f"{name}:{block.line}: an abridged block without its reason "
                                "(<!-- abridged: WHY -->)")
            if block.mark in ("abridged", "file"):
                continue
            if block.mark != "checked":
                if any(line.startswith("$ ") for line in block.lines):
                    problems.append(f"{name}:{block.line}: a block with \"$ \" prompts is neither "
                                    "<!-- checked --> nor <!-- abridged: WHY -->")
                continue
            try:
                commands = read_commands(block)
            except ValueError as error:
                problems.append(str(error))
                continue
            if not commands:
                problems.append(f"{name}:{block.line}: a checked block without a \"$ \" command")
                continue
            problems += run_block(block, commands, build, arguments.show, files)
            checked += 1
    for problem in problems:
        print(problem + "\n")
    print(f"{checked} checked blocks, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
