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
    run_golden.py --engine=vm --all BINARY

The engine decides how a program without NAME.args is started: `interp` (the
default) runs `BINARY NAME.trv` on the tree-walking interpreter, `vm` runs
`BINARY jit NAME.trv`.  A case with NAME.args names its own command and runs as
written.  tests/scripts/skip-ENGINE.txt lists cases that an engine does not run
yet, one path below tests/scripts per line (`#` starts a comment); such a case
exits with status 77, which CTest reports as skipped.

Under `vm` a program without NAME.args that ends with status 0 must print its
NAME.out between the screen's header and its report (stderr is not compared);
a case under jit/ must also report the Register-VM mode, not the interpreter
taking over.  Other cases without NAME.args are skipped there.  `--all` runs
every such case of the corpus, several at a time, and lists the failures.
"""
import concurrent.futures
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
JIT_HEADER_LINES = 4
JIT_REPORT = ("-" * 60 + "\n\u2699\ufe0f  Mode Eksekusi : ").encode()
JIT_VM_MODE = JIT_REPORT + "Register-VM".encode()


def skip_list(engine):
    text = read(os.path.join(SCRIPTS, f"skip-{engine}.txt"), b"").decode()
    entries = (line.split("#", 1)[0].strip() for line in text.splitlines())
    return {entry for entry in entries if entry}


def jit_output(stdout):
    """The program's own output inside the `jit` screen and whether the screen
    reports the register VM; nothing when the screen is not there."""
    header_end = 0
    for _ in range(JIT_HEADER_LINES):
        header_end = stdout.find(b"\n", header_end) + 1
        if header_end == 0:
            return None, False
    report = stdout.rfind(JIT_REPORT)
    if report < header_end:
        return None, False
    return stdout[header_end:report], stdout.startswith(JIT_VM_MODE, report)


def run_case(engine, binary, script):
    """(status, failure text): status 0 passed, 1 failed, SKIPPED skipped."""
    case = os.path.relpath(script, SCRIPTS)
    if case in skip_list(engine):
        return SKIPPED, f"skipped: {case} is in skip-{engine}.txt\n"
    base = script[:-4]
    args_text = read(base + ".args")
    code = read(base + ".code")
    expected_code = int(code.decode().strip()) if code is not None else 0
    screen = engine == "vm" and args_text is None
    if screen and expected_code != 0:
        return SKIPPED, f"skipped: {case} ends with status {expected_code}\n"
    with tempfile.TemporaryDirectory(prefix="tarvo-golden-") as tmp:
        if args_text is None:
            args = ENGINE_COMMAND[engine] + [script]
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

    if screen:
        output, on_vm = jit_output(proc.stdout)
        if output is None:
            failures.append("no jit screen in stdout:\n" + proc.stdout.decode(errors="replace") +
                            proc.stderr.decode(errors="replace"))
        else:
            compare("stdout", read(base + ".out", b""), output)
            if case.startswith("jit" + os.sep) and not on_vm:
                failures.append("the interpreter ran the program instead of the register VM\n")
    else:
        compare("stdout", read(base + ".out", b""), proc.stdout)
        compare("stderr", read(base + ".err"), proc.stderr)
    if proc.returncode != (0 if screen else expected_code):
        failures.append(f"exit status: expected {expected_code}, got {proc.returncode}\n"
                        f"stderr:\n{proc.stderr.decode(errors='replace')}\n")
    return (1, "".join(failures)) if failures else (0, "")


def run_all(engine, binary):
    scripts = sorted(os.path.join(root, name) for root, _, names in os.walk(SCRIPTS)
                     for name in names if name.endswith(".trv"))
    workers = max(1, min(8, os.cpu_count() or 1))
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        results = list(pool.map(lambda script: (script, run_case(engine, binary, script)), scripts))
    failed = [(script, text) for script, (status, text) in results if status == 1]
    passed = sum(1 for _, (status, _) in results if status == 0)
    for script, text in failed:
        sys.stdout.write(f"== {os.path.relpath(script, SCRIPTS)}\n{text}\n")
    print(f"{passed} lulus, {len(failed)} gagal, {len(results) - passed - len(failed)} dilewati")
    return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", choices=sorted(ENGINE_COMMAND), default="interp")
    parser.add_argument("--all", action="store_true")
    parser.add_argument("binary")
    parser.add_argument("script", nargs="?")
    options = parser.parse_args()
    binary = os.path.abspath(options.binary)
    if options.all:
        sys.exit(run_all(options.engine, binary))
    status, text = run_case(options.engine, binary, os.path.abspath(options.script))
    sys.stdout.write(text)
    sys.exit(status)


if __name__ == "__main__":
    main()
