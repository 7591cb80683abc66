// Interfaces of the WebAssembly component model in its interface language WIT:
// the type model with its text and canonical-ABI layout, a package of one
// interface with its exporting world, the built-in WASI HTTP handler package,
// and the simulated edge request that checks a component file's header and
// answers with a fixed JSON body.  Nothing here reads files or runs WebAssembly.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace tarvo {

enum class WitKind : uint8_t {
    Bool, U8, U16, U32, U64, S8, S16, S32, S64, F32, F64, Char, String,
    List, Record, Tuple, Option, Result,
};

struct WitField;

struct WitType {
    WitKind kind = WitKind::Bool;
    // List: the element; tuple: the elements; option: the inner type.
    std::vector<WitType> items;
    // Record only.
    std::vector<WitField> fields;
    // Result only; either may be absent.  Types are immutable once built, so a
    // shared inner type is as good as an owned one.
    std::shared_ptr<const WitType> ok;
    std::shared_ptr<const WitType> err;
};

struct WitField {
    std::string name;
    WitType type;
};

WitType wit_scalar(WitKind kind);  // bool to string
WitType wit_list(WitType element);
WitType wit_record(std::vector<WitField> fields);
WitType wit_tuple(std::vector<WitType> elements);
WitType wit_option(WitType inner);
WitType wit_result(std::optional<WitType> ok, std::optional<WitType> err);

std::string wit_type_to_text(const WitType& type);
uint64_t wit_type_size(const WitType& type);
uint64_t wit_type_alignment(const WitType& type);
// "name: type", one per field, in order.
std::vector<std::string> wit_format_named_fields(const std::vector<WitField>& fields);

struct WitFunction {
    std::string name;
    std::vector<WitField> params;
    std::optional<WitType> result;
};

struct WitPackage {
    std::string name;
    std::string interface;
    std::string version;
    std::vector<WitFunction> functions;
};

WitPackage wit_package_new(std::string name, std::string interface, std::string version);
std::string wit_render_world(const WitPackage& package);
// wasi:http@0.2.0, interface incoming-handler, one function `handle`.
WitPackage wit_default_http_package();

struct WasiHttpRequest {
    std::string method;
    std::string uri;
    std::vector<uint8_t> body;
    std::map<std::string, std::string> headers;
};

struct WasiHttpResponse {
    std::string body;
    std::map<std::string, std::string> headers;
    uint64_t elapsed_us = 0;
    uint16_t status = 0;
};

// Checks the eight header bytes of a component (magic, then version 13 of layer
// 1) and answers 200 with the JSON body; fails with one of two messages.
Result<WasiHttpResponse, std::string> wasi_component_handle_request(std::span<const uint8_t> component,
                                                                    WasiHttpRequest request);

}  // namespace tarvo
