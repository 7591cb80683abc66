// The input and output module: printing, reading a console line, whole-file
// text and byte reads and writes, file tests and removal, environment
// variables, running a shell command, and the raw buffer descriptor.
//
// Printing goes through the thread's output routing (runtime/output_capture);
// the prompt of `baca` goes straight to standard output.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/file_io.hpp"
#include "base/utf8.hpp"
#include "runtime/operators.hpp"
#include "runtime/output_capture.hpp"
#include "stdlib/args.hpp"
#include "stdlib/memory.hpp"
#include "stdlib/registrar.hpp"

// Gives posix_spawn the current environment to hand to the child unchanged.
extern char** environ;

namespace tarvo {

namespace {


// The display texts of all arguments joined by one space.
Result<std::string, ControlFlow> joined_display(std::span<const Value> args, Span span) {
    // With no arguments the result is the empty text. Each argument's display text is appended
    // after a single space.
    std::string text;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) text += ' ';
        TRY(append_display_checked(text, args[i], span));
    }
    return text;
}

// cetak ends the text with a line end; tulis below emits it as is. Both return nihil.
EvalResult cetak(CallContext& cx, std::span<const Value> args) {
    emit_output_line(TRY(joined_display(args, cx.span)));
    return Value::nihil();
}

EvalResult tulis(CallContext& cx, std::span<const Value> args) {
    emit_output_text(TRY(joined_display(args, cx.span)));
    return Value::nihil();
}

EvalResult baca(CallContext& cx, std::span<const Value> args) {
    // The prompt bypasses output routing and is flushed before the read blocks, so it shows even
    // without a trailing line end.
    if (!args.empty()) write_stdout(TRY(value_to_display_checked(args[0], cx.span)));
    flush_stdout();
    // One line, up to and including its line end; a line longer than any text
    // may be (input that never ends a line) is refused once it passes that.
    std::string text;
    bool too_long = false;
    // errno is cleared so that the value saved after the loop belongs to this read alone.
    errno = 0;
    // Locks stdin once for the whole line, so concurrent baca calls cannot interleave characters
    // and the unlocked getc is allowed.
    flockfile(stdin);
    for (int c; (c = getc_unlocked(stdin)) != EOF;) {
        // The limit is checked before appending, so a line end arriving exactly at kMaxTextBytes
        // is still accepted.
        if (text.size() == kMaxTextBytes && c != '\n') {
            too_long = true;
            break;
        }
        text += static_cast<char>(c);
        if (c == '\n') break;
    }
    const int err = errno;
    const bool failed = ferror_unlocked(stdin) != 0;
    // Clears the EOF and error flags so the next baca tries to read again instead of failing at
    // once.
    clearerr_unlocked(stdin);
    funlockfile(stdin);
    // Too-long input is reported as EFBIG, ahead of any stream error.
    if (too_long) return runtime_err("Gagal membaca input: " + os_error_text(EFBIG), cx.span);
    if (failed) return runtime_err("Gagal membaca input: " + os_error_text(err), cx.span);
    // Texts are UTF-8 everywhere; a line that is not cannot become one.
    if (!utf8_is_valid(text)) return runtime_err("Gagal membaca input: masukan bukan UTF-8 yang valid", cx.span);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // Every trailing '\n' and '\r' is stripped, so "abc\r\n" gives "abc". End of input with
    // nothing read returns "" rather than an error.
    return Value::text(std::move(text));
}

// A text holding NUL cannot reach the operating system intact (it would be cut
// at the NUL), so such paths and commands are refused instead.
bool has_nul(const std::string& s) { return s.find('\0') != std::string::npos; }

EvalResult baca_berkas(CallContext& cx, std::span<const Value> args) {
    if (!args[0].is_text()) return runtime_err("Fungsi 'baca_berkas' memerlukan path berkas berupa teks", cx.span);
    const std::string path(args[0].as_text());
    std::string content;
    // At most kMaxTextBytes are read. On failure, err carries the system error code for the
    // message.
    if (int err = 0; !read_file_bytes(path, content, err, kMaxTextBytes))
        return runtime_err(fmt::format("Gagal membaca berkas '{}': {}", path, os_error_text(err)), cx.span);
    if (!utf8_is_valid(content))
        return runtime_err(fmt::format("Gagal membaca berkas '{}': isi berkas bukan UTF-8 yang valid", path), cx.span);
    return Value::text(std::move(content));
}

EvalResult tulis_berkas(CallContext& cx, std::span<const Value> args) {
    if (!args[0].is_text() || !args[1].is_text())
        return runtime_err("Fungsi 'tulis_berkas' memerlukan (path_teks, isi_teks)", cx.span);
    const std::string path(args[0].as_text());
    // The text is written byte for byte. The result is true on success and a runtime error
    // otherwise.
    if (int err = 0; !write_file_bytes(path, args[1].as_text(), err))
        return runtime_err(fmt::format("Gagal menulis berkas '{}': {}", path, os_error_text(err)), cx.span);
    return Value::boolean(true);
}

// An element of a byte list: clamped to 0..255, fraction cut toward zero, NaN as 0.
char byte_of(double x) {
    // The negated comparison also sends NaN to 0. Examples: 3.9 gives 3, -2 gives 0, 300 gives
    // 255.
    if (!(x > 0.0)) return 0;
    if (x >= 255.0) return static_cast<char>(255);
    return static_cast<char>(static_cast<unsigned char>(x));
}

EvalResult tulis_biner(CallContext& cx, std::span<const Value> args) {
    if (!args[0].is_text() || !args[1].is_list())
        return runtime_err("Fungsi 'tulis_biner' memerlukan (path_teks, daftar_byte)", cx.span);
    const std::string path(args[0].as_text());
    const std::vector<Value>& items = args[1].as_list();
    std::string bytes;
    bytes.reserve(items.size());
    for (const Value& item : items) {
        // A non-number element fails the whole call before the file is touched.
        if (!item.is_number()) return runtime_err("Array byte harus berisi angka (0-255)", cx.span);
        bytes += byte_of(item.as_number());
    }
    if (int err = 0; !write_file_bytes(path, bytes, err))
        return runtime_err(fmt::format("Gagal menulis berkas biner '{}': {}", path, os_error_text(err)), cx.span);
    return Value::boolean(true);
}

EvalResult baca_biner(CallContext& cx, std::span<const Value> args) {
    if (!args[0].is_text()) return runtime_err("Fungsi 'baca_biner' memerlukan path berkas berupa teks", cx.span);
    const std::string path(args[0].as_text());
    // One list element per byte: no larger than any other list may grow.
    std::string content;
    // Limited to kMaxListElements, because each byte becomes one list element.
    if (int err = 0; !read_file_bytes(path, content, err, kMaxListElements))
        return runtime_err(fmt::format("Gagal membaca berkas biner '{}': {}", path, os_error_text(err)), cx.span);
    std::vector<Value> bytes;
    bytes.reserve(content.size());
    for (unsigned char b : content) bytes.push_back(Value::number(b));
    return Value::list(std::move(bytes));
}

// Reads both pipes to their end at once, so a child that fills one of them
// cannot block while we wait on the other.  False when one of them brings
// more than a text may hold (a command whose output never ends).
bool drain_pipes(int out_fd, int err_fd, std::string& out, std::string& err) {
    struct pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open_count = 2;
    char buf[65536];
    while (open_count > 0) {
        // A poll failure other than EINTR ends the loop and returns true with whatever was read so
        // far.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            // An interrupted read skips this slot for one round; poll reports it again on the next
            // pass.
            if (n < 0 && errno == EINTR) continue;
            // End of data or a read error retires the slot. A negative fd makes poll ignore it,
            // but the caller still closes the descriptor.
            if (n <= 0) {
                fds[i].fd = -1;
                --open_count;
                continue;
            }
            // Written as a subtraction so the size check cannot overflow. No sink ever grows past
            // kMaxTextBytes.
            if (static_cast<size_t>(n) > kMaxTextBytes - sinks[i]->size()) return false;
            sinks[i]->append(buf, static_cast<size_t>(n));
        }
    }
    return true;
}

// getenv, setenv and the spawn of a child (which reads the whole environment)
// race with each other; the module's own calls take this lock.
std::mutex& environment_mutex() {
    // A function-local static, created on first use and shared by every caller.
    static std::mutex m;
    return m;
}

EvalResult eksekusi(CallContext& cx, std::span<const Value> args) {
    if (!args[0].is_text()) return runtime_err("Fungsi 'eksekusi' memerlukan teks perintah shell", cx.span);
    const std::string command(args[0].as_text());
    auto failure = [&](int err) {
        return runtime_err(fmt::format("Gagal mengeksekusi perintah '{}': {}", command, os_error_text(err)), cx.span);
    };
    if (has_nul(command)) return failure(EINVAL);
    int out_pipe[2];
    int err_pipe[2];
    // O_CLOEXEC keeps these pipes out of any other child spawned meanwhile. The child's own dup2
    // copies on fds 1 and 2 do not carry the flag.
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) return failure(errno);
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
        int e = errno;
        ::close(out_pipe[0]);
        ::close(out_pipe[1]);
        return failure(e);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdin is /dev/null, so the command cannot consume the program's own input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    std::string shell = "/bin/sh";
    std::string flag = "-c";
    // Mutable copies are made because argv needs non-const char pointers.
    std::string text = command;
    char* argv[] = {shell.data(), flag.data(), text.data(), nullptr};
    pid_t pid;
    int rc;
    {
        std::lock_guard<std::mutex> lock(environment_mutex());
        // posix_spawn returns its error number instead of setting errno, so rc itself is passed to
        // failure.
        rc = posix_spawn(&pid, shell.c_str(), &actions, nullptr, argv, environ);
    }
    // The parent must close its write ends; otherwise the read ends never reach end of data and
    // drain_pipes would wait forever.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    if (rc != 0) {
        ::close(out_pipe[0]);
        ::close(err_pipe[0]);
        return failure(rc);
    }
    std::string out;
    std::string err;
    const bool drained = drain_pipes(out_pipe[0], err_pipe[0], out, err);
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    // An overlong command is killed, but it is still reaped below so no zombie is left.
    if (!drained) ::kill(pid, SIGKILL);
    int status = 0;
    // waitpid is retried while interrupted by a signal.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!drained) return failure(EFBIG);
    // A child ended by a signal reports 128 plus the signal number, as shells do.
    int32_t code = WIFEXITED(status) ? static_cast<int32_t>(WEXITSTATUS(status))
                                     : 128 + static_cast<int32_t>(WTERMSIG(status));
    ValueMap result;
    result.insert_or_assign("sukses", Value::boolean(code == 0));
    result.insert_or_assign("kode_keluar", Value::number(code));
    // Output that is not valid UTF-8 is still returned as text, through utf8_lossy.
    result.insert_or_assign("stdout", Value::text(utf8_lossy(out)));
    result.insert_or_assign("stderr", Value::text(utf8_lossy(err)));
    return Value::map(std::move(result));
}

EvalResult baca_env(CallContext& cx, std::span<const Value> args) {
    if (!args[0].is_text()) return runtime_err("Fungsi 'baca_env' memerlukan nama variabel berupa teks", cx.span);
    const std::string name(args[0].as_text());
    // A name containing NUL is treated as unset.
    if (has_nul(name)) return Value::nihil();
    std::string value;
    {
        std::lock_guard<std::mutex> lock(environment_mutex());
        const char* raw = std::getenv(name.c_str());
        if (!raw) return Value::nihil();
        // The value is copied while the lock is held, since a later setenv may invalidate the
        // pointer getenv returned.
        value = raw;
    }
    // A value that is not valid UTF-8 reads as unset, just like a missing variable.
    if (!utf8_is_valid(value)) return Value::nihil();
    return Value::text(std::move(value));
}

EvalResult tulis_env(CallContext& cx, std::span<const Value> args) {
    if (!args[0].is_text()) return runtime_err("Fungsi 'tulis_env' memerlukan (nama_variabel, nilai)", cx.span);
    const std::string name(args[0].as_text());
    // A non-text value is stored as its display text.
    std::string value = args[1].is_text() ? std::string(args[1].as_text()) : TRY(value_to_display_checked(args[1], cx.span));
    // The name and value are checked before taking the lock. A failing setenv is reported with the
    // same message.
    bool refused = name.empty() || name.find('=') != std::string::npos || has_nul(name) || has_nul(value);
    if (!refused) {
        std::lock_guard<std::mutex> lock(environment_mutex());
        refused = ::setenv(name.c_str(), value.c_str(), 1) != 0;
    }
    if (refused)
        return runtime_err(fmt::format("Fungsi 'tulis_env' tidak dapat menetapkan variabel '{}': nama tidak boleh "
                                       "kosong atau memuat '=', dan nama maupun nilai tidak boleh memuat karakter NUL",
                                       name),
                           cx.span);
    return Value::boolean(true);
}

EvalResult berkas_ada(CallContext& cx, std::span<const Value> args) {
    if (!args[0].is_text()) return runtime_err("Fungsi 'berkas_ada' memerlukan path berkas berupa teks", cx.span);
    const std::string path(args[0].as_text());
    struct stat st;
    // stat follows symbolic links, so a dangling link gives false. A directory gives true.
    return Value::boolean(!has_nul(path) && ::stat(path.c_str(), &st) == 0);
}

EvalResult hapus_berkas(CallContext& cx, std::span<const Value> args) {
    if (!args[0].is_text()) return runtime_err("Fungsi 'hapus_berkas' memerlukan path berkas berupa teks", cx.span);
    const std::string path(args[0].as_text());
    // unlink fails on a directory, so removing one gives false.
    return Value::boolean(!has_nul(path) && ::unlink(path.c_str()) == 0);
}

EvalResult alokasi_buffer_mentah(CallContext& cx, std::span<const Value> args) {
    if (!args[0].is_number()) return runtime_err("Ukuran buffer harus berupa angka", cx.span);
    uint64_t size = to_address(args[0].as_number());
    uint64_t address = 0x20000000ull + size * 4u;  // wraps, as unsigned arithmetic does
    // The map holds the address and the size, each under two keys.
    ValueMap m;
    m.insert_or_assign("_tipe", Value::text("PenunjukMentah"));
    m.insert_or_assign("alamat", Value::number(static_cast<double>(address)));
    m.insert_or_assign("ukuran_byte", Value::number(static_cast<double>(size)));
    m.insert_or_assign("alamat_basis", Value::number(static_cast<double>(address)));
    m.insert_or_assign("panjang_bytes", Value::number(static_cast<double>(size)));
    m.insert_or_assign("jenis_memori", Value::text("SRAM_NO_GC_DIRECT_MMIO"));
    return Value::map(std::move(m));
}

// Each row gives a name, an arity and a function; kAnyArity rows take any number of arguments. The
// volatile entries come from stdlib/memory.hpp.
constexpr BuiltinRow kIoBuiltins[] = {
    {"cetak", kAnyArity, cetak},
    {"tulis", kAnyArity, tulis},
    {"baca", kAnyArity, baca},
    {"baca_berkas", 1, baca_berkas},
    {"tulis_berkas", 2, tulis_berkas},
    {"tulis_biner", 2, tulis_biner},
    {"baca_biner", 1, baca_biner},
    {"eksekusi", 1, eksekusi},
    {"baca_env", 1, baca_env},
    {"tulis_env", 2, tulis_env},
    {"berkas_ada", 1, berkas_ada},
    {"hapus_berkas", 1, hapus_berkas},
    {"baca_volatil", 1, baca_volatil},
    {"tulis_volatil", 2, tulis_volatil},
    {"alokasi_buffer_mentah", 1, alokasi_buffer_mentah},
};

constexpr std::string_view kIoNames[] = {"io"};
constexpr std::string_view kIoMembers[] = {"apakah_berkas_ada", "baca_baris",       "baca_berkas", "buat_direktori",
                                           "cetak",             "cetak_baris",      "daftar_direktori",
                                           "hapus_berkas",      "tambah_berkas",    "tulis",       "tulis_berkas"};
// A single import entry pairing the module name "io" with the member names above.
constexpr ImportModule kIoImports[] = {{kIoNames, kIoMembers, {}, {}}};

}  // namespace

constexpr ModuleDef kIoModule{.name = "io", .builtins = kIoBuiltins, .imports = kIoImports};

}  // namespace tarvo
