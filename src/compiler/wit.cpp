// WIT types, their canonical-ABI layout, world text and the simulated edge run.
#include "compiler/wit.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace tarvo {

namespace {

// Indexed by WitKind's numeric value; the order must match the enum's first thirteen members, Bool
// to String, for the default case of wit_type_to_text.
constexpr std::string_view kWitScalarNames[] = {"bool", "u8",  "u16", "u32", "u64",  "s8",    "s16",
                                                "s32",  "s64", "f32", "f64", "char", "string"};

// Rounds x up to the next multiple of a; e.g. x = 5, a = 4 gives 8, while x = 8 stays 8.
uint64_t wit_round_up(uint64_t x, uint64_t a) { return (x + a - 1) / a * a; }

// The running offset of members laid out in order, each at its alignment.
template <typename Members, typename TypeOf>
uint64_t wit_running_offset(const Members& members, TypeOf type_of) {
    // Each member is placed at the next multiple of its alignment and its size is added, with no
    // padding after the last; e.g. u8 then u32 gives 1, rounded to 4, plus 4 = 8.
    uint64_t offset = 0;
    for (const auto& member : members) {
        const WitType& t = type_of(member);
        offset = wit_round_up(offset, wit_type_alignment(t)) + wit_type_size(t);
    }
    return offset;
}

template <typename Members, typename TypeOf>
uint64_t wit_largest_alignment(const Members& members, TypeOf type_of) {
    // Starts at 1, so an empty member list aligns to 1.
    uint64_t align = 1;
    for (const auto& member : members) align = std::max(align, wit_type_alignment(type_of(member)));
    return align;
}

// These two adapters let the same templates walk both tuple items and record fields.
const WitType& wit_item(const WitType& t) { return t; }
const WitType& wit_field_type(const WitField& f) { return f.type; }

}  // namespace

WitType wit_scalar(WitKind kind) { return WitType{kind, {}, {}, nullptr, nullptr}; }

// The element is the single entry in items; text, size and alignment read items.front(), so these
// kinds need a non-empty items.
WitType wit_list(WitType element) {
    WitType t{WitKind::List, {}, {}, nullptr, nullptr};
    t.items.push_back(std::move(element));
    return t;
}

WitType wit_record(std::vector<WitField> fields) { return WitType{WitKind::Record, {}, std::move(fields), nullptr, nullptr}; }

WitType wit_tuple(std::vector<WitType> elements) { return WitType{WitKind::Tuple, std::move(elements), {}, nullptr, nullptr}; }

WitType wit_option(WitType inner) {
    WitType t{WitKind::Option, {}, {}, nullptr, nullptr};
    t.items.push_back(std::move(inner));
    return t;
}

// A missing arm stays a null pointer, which the text writes as "_" or leaves out.
WitType wit_result(std::optional<WitType> ok, std::optional<WitType> err) {
    WitType t{WitKind::Result, {}, {}, nullptr, nullptr};
    if (ok) t.ok = std::make_shared<const WitType>(std::move(*ok));
    if (err) t.err = std::make_shared<const WitType>(std::move(*err));
    return t;
}

std::vector<std::string> wit_format_named_fields(const std::vector<WitField>& fields) {
    std::vector<std::string> out;
    out.reserve(fields.size());
    for (const WitField& f : fields) out.push_back(fmt::format("{}: {}", f.name, wit_type_to_text(f.type)));
    return out;
}

std::string wit_type_to_text(const WitType& type) {
    switch (type.kind) {
        case WitKind::List: return fmt::format("list<{}>", wit_type_to_text(type.items.front()));
        case WitKind::Record: return fmt::format("record {{ {} }}", fmt::join(wit_format_named_fields(type.fields), ", "));
        case WitKind::Tuple: {
            std::vector<std::string> parts;
            for (const WitType& t : type.items) parts.push_back(wit_type_to_text(t));
            return fmt::format("tuple<{}>", fmt::join(parts, ", "));
        }
        case WitKind::Option: return fmt::format("option<{}>", wit_type_to_text(type.items.front()));
        case WitKind::Result:
            // E.g. ok u16 and err string give "result<u16, string>"; ok alone gives "result<u16>";
            // with neither arm the text is the bare "result".
            if (type.ok && type.err) return fmt::format("result<{}, {}>", wit_type_to_text(*type.ok), wit_type_to_text(*type.err));
            if (type.ok) return fmt::format("result<{}>", wit_type_to_text(*type.ok));
            if (type.err) return fmt::format("result<_, {}>", wit_type_to_text(*type.err));
            return "result";
        default: return std::string(kWitScalarNames[static_cast<size_t>(type.kind)]);
    }
}

uint64_t wit_type_size(const WitType& type) {
    switch (type.kind) {
        case WitKind::Bool: case WitKind::U8: case WitKind::S8: return 1;
        case WitKind::U16: case WitKind::S16: return 2;
        case WitKind::U32: case WitKind::S32: case WitKind::F32: case WitKind::Char: return 4;
        case WitKind::U64: case WitKind::S64: case WitKind::F64: return 8;
        // A string or list counts as two 4-byte words, an address and a length, hence 8 bytes at
        // alignment 4.
        case WitKind::String: case WitKind::List: return 8;
        case WitKind::Record:
            // An empty record is 0 bytes but still aligns to 1.
            if (type.fields.empty()) return 0;
            // Unlike a tuple, a record's size is rounded up to its alignment: record {a: u32, b:
            // u8} is 8, while tuple<u32, u8> is 5.
            return wit_round_up(wit_running_offset(type.fields, wit_field_type), wit_type_alignment(type));
        case WitKind::Tuple: return wit_running_offset(type.items, wit_item);
        // The payload size plus one alignment unit for the tag: option<u32> is 4 + 4 = 8,
        // option<u8> is 1 + 1 = 2.
        case WitKind::Option: return wit_type_size(type.items.front()) + wit_type_alignment(type.items.front());
        case WitKind::Result: {
            const uint64_t ok = type.ok ? wit_type_size(*type.ok) : 0;
            const uint64_t err = type.err ? wit_type_size(*type.err) : 0;
            // The larger arm plus 4: result<u16, string> is max(2, 8) + 4 = 12; with no arms it is
            // 4.
            return std::max(ok, err) + 4;
        }
    }
    // Reached only for a kind value outside the enumeration.
    return 0;
}

uint64_t wit_type_alignment(const WitType& type) {
    switch (type.kind) {
        case WitKind::Bool: case WitKind::U8: case WitKind::S8: return 1;
        case WitKind::U16: case WitKind::S16: return 2;
        case WitKind::U32: case WitKind::S32: case WitKind::F32: case WitKind::Char: return 4;
        case WitKind::U64: case WitKind::S64: case WitKind::F64: return 8;
        case WitKind::String: case WitKind::List: return 4;
        case WitKind::Record: return wit_largest_alignment(type.fields, wit_field_type);
        case WitKind::Tuple: return wit_largest_alignment(type.items, wit_item);
        case WitKind::Option: return wit_type_alignment(type.items.front());
        case WitKind::Result: {
            uint64_t align = type.ok ? wit_type_alignment(*type.ok) : 1;
            if (type.err) align = std::max(align, wit_type_alignment(*type.err));
            // At least 4 even when both arms are narrower, e.g. result<u8> aligns to 4.
            return std::max<uint64_t>(align, 4);
        }
    }
    return 1;
}

WitPackage wit_package_new(std::string name, std::string interface, std::string version) {
    // The package starts with no functions; callers push them afterwards.
    return WitPackage{std::move(name), std::move(interface), std::move(version), {}};
}

std::string wit_render_world(const WitPackage& package) {
    std::string out = fmt::format("package {}@{};\n\ninterface {} {{\n", package.name, package.version, package.interface);
    for (const WitFunction& f : package.functions) {
        // A function without a result gets no arrow at all.
        std::string result = f.result ? fmt::format(" -> {}", wit_type_to_text(*f.result)) : std::string();
        fmt::format_to(std::back_inserter(out), "    {}: func({}){};\n", f.name,
                       fmt::join(wit_format_named_fields(f.params), ", "), result);
    }
    // The world exports the package's one interface by name; the doubled braces are fmt escapes
    // for literal ones.
    fmt::format_to(std::back_inserter(out), "}}\n\nworld edge-component {{\n    export {};\n}}\n", package.interface);
    return out;
}

WitPackage wit_default_http_package() {
    // The lambdas give each record field its own copy, since a field holds its type by value.
    const auto headers = [] {
        return wit_list(wit_tuple({wit_scalar(WitKind::String), wit_scalar(WitKind::String)}));
    };
    const auto bytes = [] { return wit_list(wit_scalar(WitKind::U8)); };
    std::vector<WitField> request_fields;
    request_fields.push_back({"method", wit_scalar(WitKind::String)});
    request_fields.push_back({"uri", wit_scalar(WitKind::String)});
    request_fields.push_back({"headers", headers()});
    request_fields.push_back({"body", bytes()});
    std::vector<WitField> response_fields;
    response_fields.push_back({"status", wit_scalar(WitKind::U16)});
    response_fields.push_back({"headers", headers()});
    response_fields.push_back({"body", bytes()});

    WitFunction handle;
    handle.name = "handle";
    handle.params.push_back({"request", wit_record(std::move(request_fields))});
    handle.result = wit_result(wit_record(std::move(response_fields)), wit_scalar(WitKind::String));

    WitPackage package = wit_package_new("wasi:http", "incoming-handler", "0.2.0");
    package.functions.push_back(std::move(handle));
    return package;
}

Result<WasiHttpResponse, std::string> wasi_component_handle_request(std::span<const uint8_t> component,
                                                                    WasiHttpRequest request) {
    // The check below compares the first eight bytes, so anything of seven bytes or fewer is
    // refused first.
    if (component.size() <= 7) return Err(std::string("Ukuran biner Wasm Component tidak valid"));
    static constexpr uint8_t kMagic[] = {0x00, 0x61, 0x73, 0x6D};
    static constexpr uint8_t kComponentVersion[] = {0x0D, 0x00, 0x01, 0x00};
    // Both the magic and the component version must match; bytes after the header are never read.
    if (!std::equal(component.begin(), component.begin() + 4, kMagic) ||
        !std::equal(component.begin() + 4, component.begin() + 8, kComponentVersion))
        return Err(std::string("Bukan berkas WebAssembly Component Model yang valid"));

    // The timer covers only building the answer, so elapsed_us measures the JSON work.
    const auto started = std::chrono::steady_clock::now();
    WasiHttpResponse response;
    response.headers["Content-Type"] = "application/json";
    response.headers["X-Powered-By"] = "Tarvo-Lang WASI Component Model";
    nlohmann::ordered_json body;
    body["status"] = "success";
    body["runtime"] = "Tarvo WASI Preview 2";
    // Method and uri are moved out of the by-value request and echoed back; its body and headers
    // are not used.
    body["method"] = std::move(request.method);
    body["uri"] = std::move(request.uri);
    body["message"] = "Permintaan berhasil diproses oleh serverless edge worker berdaulat";
    // Request texts come from outside: bytes that are not UTF-8 are replaced
    // rather than aborting the answer.
    response.body = body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started);
    // Integer division truncates to whole microseconds, e.g. 1999 ns gives 1.
    response.elapsed_us = static_cast<uint64_t>(elapsed.count()) / 1000;
    response.status = 200;
    return response;
}

}  // namespace tarvo
