// Named shared memory segments: byte buffers of a fixed length that every
// thread of a runtime reaches by name.  They live in this process only
// (nothing is mapped from the operating system), each runtime has its own
// (Runtime::state), and they are never removed, resized or cleared while
// their runtime lives.
//
// One reader-writer lock guards the whole map, held from the look-up to the
// end of the copy, so a reader never sees half a write.
#include <cstdlib>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "runtime/builtin.hpp"
#include "runtime/runtime.hpp"
#include "stdlib/args.hpp"
#include "stdlib/registrar.hpp"

namespace tarvo {

namespace {

struct FreeBytes {
    void operator()(unsigned char* p) const noexcept { std::free(p); }
};

struct Segment {
    std::unique_ptr<unsigned char[], FreeBytes> bytes;  // null when size is 0
    size_t size = 0;
};

struct Regions {
    std::shared_mutex lock;
    std::unordered_map<std::string, Segment, TextHash, TextEqual> segments;
};

Regions& shared_memory_regions(const CallContext& cx) { return cx.runtime().state<Regions>(); }

// A handle names its segment by its entry "nama"; any other value by its own
// display text.
Result<std::string, ControlFlow> segment_name(const Value& v, Span span) {
    if (!v.is_map()) return value_to_display_checked(v, span);
    const ValueMap& m = v.as_map();
    auto it = m.find("nama");
    if (it == m.end()) return std::string();
    return value_to_display_checked(it->second, span);
}

ErrValue<ControlFlow> not_found(const std::string& name, Span span) {
    return runtime_err(fmt::format("Segmen memori bersama '{}' tidak ditemukan", name), span);
}

// Lenient UTF-8 decoding: each maximal ill-formed subsequence becomes one
// U+FFFD, as when a write cut a character in two.
std::string decode_lossy(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        if (b0 < 0x80) {
            out += static_cast<char>(b0);
            ++i;
            continue;
        }
        size_t length = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (b0 >= 0xC2 && b0 <= 0xDF) length = 2;
        else if (b0 == 0xE0) length = 3, lo = 0xA0;
        else if (b0 == 0xED) length = 3, hi = 0x9F;
        else if (b0 >= 0xE1 && b0 <= 0xEF) length = 3;
        else if (b0 == 0xF0) length = 4, lo = 0x90;
        else if (b0 == 0xF4) length = 4, hi = 0x8F;
        else if (b0 >= 0xF1 && b0 <= 0xF3) length = 4;
        size_t j = i + 1;
        bool whole = length > 0;
        for (size_t k = 1; whole && k < length; ++k, ++j) {
            if (j >= s.size()) {
                whole = false;
                break;
            }
            const auto b = static_cast<unsigned char>(s[j]);
            if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) whole = false;
            if (!whole) break;
        }
        if (whole) {
            out.append(s.substr(i, length));
            i += length;
        } else {
            utf8_append(out, kReplacementCharacter);
            i = j;
        }
    }
    return out;
}

EvalResult buka_memori_bersama(CallContext& cx, std::span<const Value> args) {
    std::string name = TRY(value_to_display_checked(args[0], cx.span));
    uint64_t size = args[1].is_number() ? to_address(args[1].as_number()) : 1024;
    {
        Regions& r = shared_memory_regions(cx);
        std::unique_lock lock(r.lock);
        if (r.segments.find(name) == r.segments.end()) {
            Segment segment;
            if (size > 0) {
                segment.bytes.reset(static_cast<unsigned char*>(std::calloc(size, 1)));
                if (!segment.bytes)
                    return runtime_err(
                        fmt::format("Tidak dapat menyediakan {} byte untuk segmen memori bersama '{}'", size, name),
                        cx.span);
            }
            segment.size = size;
            r.segments.emplace(name, std::move(segment));
        }
    }
    ValueMap m;
    m.reserve(3);
    m.insert_or_assign("_tipe", Value::text("MemoriBersama"));
    m.insert_or_assign("nama", Value::text(std::move(name)));
    m.insert_or_assign("ukuran", Value::number(static_cast<double>(size)));
    return Value::map(std::move(m));
}

EvalResult tulis_memori_bersama(CallContext& cx, std::span<const Value> args) {
    std::string name = TRY(segment_name(args[0], cx.span));
    std::string data = TRY(value_to_display_checked(args[1], cx.span));
    Regions& r = shared_memory_regions(cx);
    std::unique_lock lock(r.lock);
    auto it = r.segments.find(name);
    if (it == r.segments.end()) return not_found(name, cx.span);
    size_t n = std::min(data.size(), it->second.size);
    if (n > 0) std::copy_n(data.data(), n, it->second.bytes.get());
    return Value::number(static_cast<double>(n));
}

EvalResult baca_memori_bersama(CallContext& cx, std::span<const Value> args) {
    std::string name = TRY(segment_name(args[0], cx.span));
    std::string text;
    {
        Regions& r = shared_memory_regions(cx);
        std::shared_lock lock(r.lock);
        auto it = r.segments.find(name);
        if (it == r.segments.end()) return not_found(name, cx.span);
        const Segment& segment = it->second;
        std::string_view bytes(reinterpret_cast<const char*>(segment.bytes.get()), segment.size);
        text = decode_lossy(bytes.substr(0, bytes.find('\0')));
    }
    return Value::text(std::move(text));
}

constexpr BuiltinRow kSharedMemoryBuiltins[] = {
    {"buka_memori_bersama", 2, buka_memori_bersama},
    {"tulis_memori_bersama", 2, tulis_memori_bersama},
    {"baca_memori_bersama", 1, baca_memori_bersama},
};

}  // namespace

constexpr ModuleDef kSharedMemoryModule{.name = "shared_memory", .builtins = kSharedMemoryBuiltins};

}  // namespace tarvo
