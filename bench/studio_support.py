"""What the Studio benchmarks share: a free loopback port and a Studio started
in a folder (with a stand-in `xdg-open`, so no browser opens), its session
token read from the banner, stopped by its pid."""
import contextlib
import os
import re
import socket
import subprocess


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@contextlib.contextmanager
def running_studio(binary, folder):
    """Yields (port, headers) where headers carry Host and the session token."""
    bin_dir = os.path.join(folder, "bin")
    os.makedirs(bin_dir, exist_ok=True)
    with open(os.path.join(bin_dir, "xdg-open"), "w") as f:
        f.write("#!/bin/sh\n")
    os.chmod(os.path.join(bin_dir, "xdg-open"), 0o755)
    env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"])
    port = free_port()
    proc = subprocess.Popen([binary, "studio", "-p", str(port)], cwd=folder, env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    try:
        banner = "".join(proc.stdout.readline() for _ in range(5))
        token = re.search(r"token=([0-9a-f]{64})", banner).group(1)
        yield port, {"Host": f"127.0.0.1:{port}", "X-Tarvo-Token": token}
    finally:
        proc.kill()
        proc.wait()
