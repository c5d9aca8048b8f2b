#!/usr/bin/env python3
"""Runs an example program of the standard library the three ways a user
can: built by `kelvo build` and started, run by `kelvo FILE`, and piped into
the line REPL cell by cell. Each way's standard output must be exactly the
program's expected output, the lines of its `# OUT:` comments (a bare
`# OUT:` is an empty line).

    three_ways.py PROGRAM WORKDIR

The program defines `main`; the interactive ways call it after the
definitions, the REPL with one cell per top-level statement."""

import os
import re
import subprocess
import sys

# Prompts are written without a line break, so the output of a cell follows
# the prompts of the lines it was read from.
PROMPT = re.compile(r"^(?:\d+> |\.\. )*")


def expected_output(source):
    lines = []
    for line in source.splitlines():
        match = re.match(r"^# OUT:(?: (.*))?$", line)
        if match:
            lines.append(match.group(1) or "")
    return "".join(line + "\n" for line in lines)


def repl_cells(source):
    """One cell per top-level statement: a blank line ends a cell in the
    REPL, so blank lines inside a definition are dropped and one goes before
    each statement that starts at the margin (decorators stay with what they
    decorate)."""
    out = []
    previous_decorator = False
    for line in source.splitlines():
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        at_margin = not line[0].isspace()
        if at_margin and not previous_decorator and out:
            out.append("")
        out.append(line)
        if at_margin:
            previous_decorator = line.startswith("@")
    return "\n".join(out + ["", "main()", "", ""])


def repl_output(text):
    """The REPL's standard output without its banner and prompts."""
    lines = text.split("\n")
    while lines and not re.match(r"^\d+> ", lines[0]):
        lines.pop(0)
    cleaned = [PROMPT.sub("", line, count=1) for line in lines]
    # The last prompt, waiting for input that never comes, ends the text.
    if cleaned and cleaned[-1] == "":
        cleaned.pop()
    return "".join(line + "\n" for line in cleaned)


def run(argv, workdir, stdin=None):
    result = subprocess.run(argv, cwd=workdir, input=stdin, text=True,
                            capture_output=True)
    return result


def main():
    program, workdir = sys.argv[1], sys.argv[2]
    os.makedirs(workdir, exist_ok=True)
    with open(program) as f:
        source = f.read()
    expected = expected_output(source)
    name = os.path.splitext(os.path.basename(program))[0]
    failures = []

    def check(way, result, output):
        if result.returncode != 0 or output != expected:
            failures.append(
                f"--- {way}: exit {result.returncode}\n"
                f"expected:\n{expected}got:\n{output}"
                f"standard error:\n{result.stderr}")

    built = os.path.join(workdir, name + ".zarn")
    with open(built, "w") as f:
        f.write(source)
    result = run(["kelvo", "build", "-o", name, built], workdir)
    if result.returncode != 0:
        failures.append(f"--- kelvo build: exit {result.returncode}\n"
                        f"{result.stdout}{result.stderr}")
    else:
        result = run([os.path.join(workdir, name)], workdir)
        check("built program", result, result.stdout)

    script = os.path.join(workdir, name + "-file.zarn")
    with open(script, "w") as f:
        f.write(source + "\nmain()\n")
    result = run(["kelvo", script], workdir)
    check("kelvo FILE", result, result.stdout)

    result = run(["kelvo"], workdir, stdin=repl_cells(source))
    check("REPL cells", result, repl_output(result.stdout))

    if failures:
        sys.stderr.write("\n".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
