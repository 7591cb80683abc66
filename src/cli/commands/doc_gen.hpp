// `dok`: one Tarvo source file turned into a single static HTML page of API
// documentation (the module's doc-comment lines, a card per top-level struct
// and per top-level function).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "runtime/control_flow.hpp"

namespace tarvo {

struct FunctionDoc {
    std::string name;
    std::vector<std::string> params;
    std::string description;
};

struct StructDoc {
    std::string name;
    std::vector<std::string> fields;
    std::string description;
};

struct ModuleDoc {
    std::string module_name;
    std::vector<FunctionDoc> functions;
    std::vector<StructDoc> structs;
    std::string description;
};

// The module's description comes from every "///" and "//!" line of the file;
// the items are the top-level functions and structs in source order.  A
// lexical or syntax error is returned unchanged.
Result<ModuleDoc, ControlFlow> extract_module_docs(std::string_view source, std::string_view module_name);

// The page; every text taken from the source is HTML-escaped.
std::string render_docs_html(const ModuleDoc& doc);

// Reads, extracts, renders and writes "<stem>.html" into `output` (default
// "dokumen_tarvo"); gives the written page's path.
Result<std::string, ControlFlow> generate_docs(const std::string& path, const std::optional<std::string>& output);

// The command: prints the outcome; a failure is reported on stderr and the
// status stays 0.
int run_docgen_command(const std::string& path, const std::optional<std::string>& output);

}  // namespace tarvo
