#!/usr/bin/python3
"""End-to-end checks of the code-generating commands: tarvo writes the file,
the independent tool that the target is meant for reads it back (llvm-as and
lli, rustc and the built program, clang -target bpf, node's WebAssembly).  A
check whose tool is not installed skips (77).

usage: check_emit.py TARVO CHECK
"""
import os
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from e2e_support import SKIP, Failure, expect, need  # noqa: E402


def run(args, cwd, ok=True, env=None):
    proc = subprocess.run(args, capture_output=True, cwd=cwd, env=env, timeout=300)
    if ok and proc.returncode != 0:
        raise Failure(f"{args} keluar dengan {proc.returncode}:\n{proc.stdout.decode(errors='replace')}"
                      f"{proc.stderr.decode(errors='replace')}")
    return proc


def lines(proc):
    return proc.stdout.decode().splitlines()


def check_llvm(tarvo, tmp):
    need("llvm-as", "lli")
    (tmp / "d.trv").write_text("fungsi dua(a) { kembalikan a * 2 }\ncetak(dua(21))\n")
    out = lines(run([tarvo, "llvm", "d.trv", "-o", "d.ll"], tmp))
    expect(out == ["✅ LLVM IR Berhasil Dihasilkan!", "📄 Berkas LLVM IR: d.ll"], f"baris status: {out}")
    module = (tmp / "d.ll").read_bytes()
    expect(module.startswith(b"; ModuleID = 'tarvo_module'\n") and module[609:610] == b"\n"
           and module[:610].count(b"\n") == 18 and module[610:].startswith(b"define double @tarvo_fn_dua("),
           "kepala modul bukan 610 byte")
    run(["llvm-as", "d.ll", "-o", "d.bc"], tmp)
    expect(lines(run(["lli", "d.ll"], tmp)) == ["42.00"], "lli tidak mencetak 42.00")
    # Names LLVM does not allow bare, slots of parameters and repeated
    # declarations: the module is still one that LLVM accepts.
    (tmp / "u.trv").write_text("misal café = 1.5\nmisal café = café * 4\n"
                               "fungsi ganda(nilai, faktor) { kembalikan nilai * faktor }\n"
                               "cetak(ganda(café, 2), akar(16) - 1)\n")
    run([tarvo, "llvm", "u.trv", "-o", "u.ll"], tmp)
    run(["llvm-as", "u.ll", "-o", "u.bc"], tmp)
    expect(lines(run(["lli", "u.ll"], tmp)) == ["12.00", "3.00"], "lli pada nama Unicode")


def check_kompilasi(tarvo, tmp):
    need("rustc")
    (tmp / "fib.trv").write_text("fungsi fib(n) {\n    jika n < 2 { kembalikan n }\n"
                                 "    kembalikan fib(n - 1) + fib(n - 2)\n}\ncetak(fib(20))\n")
    # The source goes to the temporary folder and is gone afterwards.
    private = tmp / "sementara"
    private.mkdir()
    env = dict(os.environ, TMPDIR=str(private))
    out = lines(run([tarvo, "kompilasi", "fib.trv", "-o", "fibbin"], tmp, env=env))
    expect(out == ["⚙️  Mengompilasi Tarvo ke Binary Executable Mandiri...", "   Kode Sumber : fib.trv",
                   "   Target Biner: fibbin", "✅ Kompilasi Mandiri Berhasil!",
                   "🚀 Executable mandiri siap dijalankan tanpa interpreter:", "   ./fibbin"], f"baris status: {out}")
    expect(lines(run(["./fibbin"], tmp)) == ["6765.0"], "fibbin tidak mencetak 6765.0")
    # A text ending in a backslash, with code after it: the code runs, the text
    # stays a text.  Texts are shown in their debug form without the quotes, so
    # the backslash and the quote come out escaped.
    (tmp / "teks.trv").write_text('misal t = "a\\\\"\ncetak(t)\ncetak("kutip \\" di \\\\ tengah")\ncetak(1 + 2)\n')
    run([tarvo, "kompilasi", "teks.trv", "-o", "teks bin"], tmp)
    expect(lines(run(["./teks bin"], tmp)) == ["a\\\\", 'kutip \\" di \\\\ tengah', "3.0"],
           "teks dengan garis miring")
    expect(list(private.iterdir()) == [], f"berkas sementara tertinggal: {list(private.iterdir())}")


def check_ebpf(tarvo, tmp):
    need("clang")
    multiarch = run(["gcc", "-print-multiarch"], tmp, ok=False).stdout.decode().strip() or "x86_64-linux-gnu"
    if not Path("/usr/include/bpf/bpf_helpers.h").exists():
        print("dilewati: libbpf-dev tidak terpasang")
        sys.exit(SKIP)
    (tmp / "p.trv").write_text("fungsi f() {}\n")
    run([tarvo, "ebpf", "p.trv"], tmp)
    expect(len((tmp / "p.bpf.c").read_bytes()) == 625, "p.bpf.c bukan 625 byte")
    run(["clang", "-target", "bpf", "-O2", "-I", f"/usr/include/{multiarch}", "-c", "p.bpf.c", "-o", "p.o"], tmp)
    sections = run(["llvm-objdump", "-h", "p.o"], tmp).stdout.decode().split()
    expect("kprobe/f" in sections, "objek tanpa seksi kprobe/f")


def check_wasm(tarvo, tmp):
    need("node")
    (tmp / "p.trv").write_text("fungsi f() {}\n")
    run([tarvo, "wasm", "p.trv", "-o", "m.wasm"], tmp)
    expect(len((tmp / "m.wasm").read_bytes()) == 67, "m.wasm bukan 67 byte")
    page = (tmp / "m.html").read_text()
    expect('fetch(modulWasm)' in page and 'const modulWasm = "m.wasm";' in page, "halaman tidak memuat m.wasm")
    script = ("const b = require('fs').readFileSync('m.wasm');"
              "console.log(WebAssembly.validate(b));"
              "WebAssembly.instantiate(b).then(({instance}) => "
              "console.log(instance.exports.main(), instance.exports.tambah(2, 3)));")
    expect(lines(run(["node", "-e", script], tmp)) == ["true", "42 5"], "node: validate/main/tambah")


CHECKS = {"llvm": check_llvm, "kompilasi": check_kompilasi, "ebpf": check_ebpf, "wasm": check_wasm}


def main():
    tarvo, check = os.path.abspath(sys.argv[1]), sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="tarvo-emit-") as tmp:
        try:
            CHECKS[check](tarvo, Path(tmp))
        except Failure as failure:
            print(f"GAGAL {check}: {failure}")
            sys.exit(1)
    print(f"ok {check}")


if __name__ == "__main__":
    main()
