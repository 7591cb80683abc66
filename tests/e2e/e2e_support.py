"""What the end-to-end check scripts share: the skip status CTest expects, the
failure they raise and the check that the outside tools are installed."""
import os
import shutil
import socket
import sys

SKIP = 77


class Failure(Exception):
    pass


def expect(cond, what):
    if not cond:
        raise Failure(what)


def need(*tools):
    missing = [t for t in tools if shutil.which(t) is None]
    if missing:
        print(f"dilewati: {', '.join(missing)} tidak terpasang")
        sys.exit(SKIP)


def need_browser():
    """The path of the installed chromium; skips the check without one."""
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    print("dilewati: chromium tidak terpasang")
    sys.exit(SKIP)


def _ephemeral_low():
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            return int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return 32768


_next_port = None


def free_port():
    """A loopback port nothing listens on, for a server the check starts.

    The ports the kernel gives outgoing connections are avoided: another check's
    client could take one between this test and the server's bind. Each check
    process starts in its own stretch of 16, picked by its pid, so checks running
    side by side do not hand out the same port."""
    global _next_port
    high = _ephemeral_low()
    low = max(1024, high - 12000)
    span = high - low
    if _next_port is None:
        _next_port = (os.getpid() * 16) % span
    for _ in range(span):
        port = low + _next_port
        _next_port = (_next_port + 1) % span
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
            except OSError:
                continue
            return port
    raise Failure("tidak ada port bebas")
