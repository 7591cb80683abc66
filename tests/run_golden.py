#!/usr/bin/env python3
"""Runs one golden program through the real binary and compares what it shows.

NAME.trv      the program
NAME.out      expected stdout (required)
NAME.err      expected stderr (optional; when absent stderr is not checked)
NAME.code     expected exit status (optional; default 0)
NAME.args     arguments instead of the file itself; {file} stands for NAME.trv,
              {dir} for its folder and {tmp} for a fresh temporary folder
NAME.in       text given on stdin (optional)
NAME.env      environment variables for the program, one NAME=VALUE per line
              (optional; TARVO_WAKTU_LOMPAT=1 lets a bound of several seconds
              pass without waiting)

The program runs in a fresh temporary folder so that files it writes stay hermetic.

    run_golden.py [--engine=interp|vm] BINARY SCRIPT

The engine decides how a program without NAME.args is started: `interp` (the
default) runs `BINARY NAME.trv` on the tree-walking interpreter, `vm` runs
`BINARY jit NAME.trv`.  A case with NAME.args names its own command and runs as
written.  tests/scripts/skip-ENGINE.txt lists cases that an engine does not run
yet, one path below tests/scripts per line (`#` starts a comment); such a case
exits with status 77, which CTest reports as skipped.
"""
import argparse
import difflib
import os
import shlex
import subprocess
import sys
import tempfile


def read(path, default=None):
    if not os.path.exists(path):
        return default
    with open(path, "rb") as f:
        return f.read()


SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "scripts")
ENGINE_COMMAND = {"interp": [], "vm": ["jit"]}
SKIPPED = 77


def skip_list(engine):
    text = read(os.path.join(SCRIPTS, f"skip-{engine}.txt"), b"").decode()
    entries = (line.split("#", 1)[0].strip() for line in text.splitlines())
    return {entry for entry in entries if entry}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", choices=sorted(ENGINE_COMMAND), default="interp")
    parser.add_argument("binary")
    parser.add_argument("script")
    options = parser.parse_args()
    binary, script = os.path.abspath(options.binary), os.path.abspath(options.script)
    case = os.path.relpath(script, SCRIPTS)
    if case in skip_list(options.engine):
        print(f"skipped: {case} is in skip-{options.engine}.txt")
        sys.exit(SKIPPED)
    base = script[:-4]
    with tempfile.TemporaryDirectory(prefix="tarvo-golden-") as tmp:
        args_text = read(base + ".args")
        if args_text is None:
            args = ENGINE_COMMAND[options.engine] + [script]
        else:
            text = args_text.decode().strip()
            text = text.replace("{file}", script).replace("{dir}", os.path.dirname(script)).replace("{tmp}", tmp)
            args = shlex.split(text)
        stdin = read(base + ".in", b"")
        env = dict(os.environ)
        env["NO_COLOR"] = "1"
        env.pop("CLICOLOR_FORCE", None)
        env["TARVO_TMP"] = tmp
        for line in read(base + ".env", b"").decode().splitlines():
            if line.strip():
                name, value = line.split("=", 1)
                env[name.strip()] = value.strip()
        proc = subprocess.run([binary] + args, input=stdin, capture_output=True, cwd=tmp, env=env, timeout=120)

    failures = []

    def compare(label, expected, actual):
        if expected is None or expected == actual:
            return
        diff = difflib.unified_diff(
            expected.decode(errors="replace").splitlines(True),
            actual.decode(errors="replace").splitlines(True),
            f"expected {label}", f"actual {label}")
        failures.append("".join(diff) or f"{label} differs (whitespace at the end?)\n")

    compare("stdout", read(base + ".out", b""), proc.stdout)
    compare("stderr", read(base + ".err"), proc.stderr)
    code = read(base + ".code")
    expected_code = int(code.decode().strip()) if code is not None else 0
    if proc.returncode != expected_code:
        failures.append(f"exit status: expected {expected_code}, got {proc.returncode}\n"
                        f"stderr:\n{proc.stderr.decode(errors='replace')}\n")
    if failures:
        sys.stdout.write("".join(failures))
        sys.exit(1)


if __name__ == "__main__":
    main()
