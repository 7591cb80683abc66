"""What the end-to-end check scripts share: the skip status CTest expects, the
failure they raise and the check that the outside tools are installed."""
import shutil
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
