#!/usr/bin/env python3
"""Runs one golden program through the real binary and compares what it shows.

NAME.trv      the program
NAME.out      expected stdout (required)
NAME.err      expected stderr (optional; when absent stderr is not checked)
NAME.code     expected exit status (optional; default 0)
NAME.args     arguments instead of the file itself; {file} stands for NAME.trv,
              {dir} for its folder and {tmp} for a fresh temporary folder
NAME.in       text given on stdin (optional)

The program runs in a fresh temporary folder so that files it writes stay hermetic.
"""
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


def main():
    binary, script = sys.argv[1], os.path.abspath(sys.argv[2])
    base = script[:-4]
    with tempfile.TemporaryDirectory(prefix="tarvo-golden-") as tmp:
        args_text = read(base + ".args")
        if args_text is None:
            args = [script]
        else:
            text = args_text.decode().strip()
            text = text.replace("{file}", script).replace("{dir}", os.path.dirname(script)).replace("{tmp}", tmp)
            args = shlex.split(text)
        stdin = read(base + ".in", b"")
        env = dict(os.environ)
        env["NO_COLOR"] = "1"
        env.pop("CLICOLOR_FORCE", None)
        env["TARVO_TMP"] = tmp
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
