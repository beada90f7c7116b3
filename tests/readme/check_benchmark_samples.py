#!/usr/bin/env python3
"""Runs each benchmark briefly and checks that the sample output of a page
under its heading has the same lines, numbers aside.

    check_benchmark_samples.py PAGE "HEADING=COMMAND [ARG]..."...

For each HEADING ("### HEADING" in the page) the second fenced block
below it is the sample (the first is the command line). Numbers, the
verdict ("met" or "MISSED") and runs of spaces are left out of the
comparison. Exit status 77 (skipped) when a tool cannot run here (no Xvfb,
or it exits with 77 itself, as one that needs a mount namespace does).
"""
import re
import shlex
import subprocess
import sys

# A sign belongs to the number: a difference may come out either way
# ("over -0.067 ms" beside "over 1.182 ms").
NUMBER = re.compile(r"-?\d+(\.\d+)?")


def normalize(line):
    line = NUMBER.sub("#", line)
    line = re.sub(r"\b(met|MISSED)\b", "VERDICT", line)
    # A number printed in a fixed width leaves blanks before it when short
    # ("( 2.8 %" beside "(10.6 %").
    line = re.sub(r"\(\s+", "(", line)
    return " ".join(line.split())


def sample(readme, heading):
    lines = readme.splitlines()
    try:
        start = lines.index(f"### {heading}")
    except ValueError:
        sys.exit(f"FAIL: the README has no heading '### {heading}'")
    blocks, inside, block = [], False, []
    for line in lines[start + 1:]:
        if line.startswith("#") and not inside:
            break
        if line.startswith("```"):
            if inside:
                blocks.append(block)
                block = []
            inside = not inside
        elif inside:
            block.append(line)
    if len(blocks) < 2:
        sys.exit(f"FAIL: under '### {heading}' the README shows no sample output")
    return blocks[1]


def main():
    readme = open(sys.argv[1], encoding="utf-8").read()
    failed = False
    skipped = False
    for sample_and_command in sys.argv[2:]:
        heading, command = sample_and_command.split("=", 1)
        run = subprocess.run(shlex.split(command), capture_output=True, text=True, timeout=150)
        if run.returncode == 77:
            # The others are still checked.
            print(f"skipped: {heading}: {run.stderr.strip()}")
            skipped = True
            continue
        if run.returncode != 0:
            if "Xvfb did not start" in run.stderr or "dbus-daemon did not start" in run.stderr:
                print(f"skipped: {heading}: {run.stderr.strip()}")
                sys.exit(77)
            sys.exit(f"FAIL: {command} ended with status {run.returncode}: {run.stderr}")
        printed = [normalize(l) for l in run.stdout.splitlines()]
        shown = [normalize(l) for l in sample(readme, heading)]
        print(f"{heading}: the tool printed:\n{run.stdout}")
        if printed != shown:
            failed = True
            print(f"FAIL: the README's sample under '### {heading}' differs from what the tool "
                  f"prints (numbers aside):\n  README: {shown}\n  tool:   {printed}")
    sys.exit(1 if failed else 77 if skipped else 0)


if __name__ == "__main__":
    main()
