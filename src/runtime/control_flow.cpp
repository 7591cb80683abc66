// The texts of a ControlFlow: the display text that users see when an error or
// a stray exit is printed, and the structural debug form.
#include "runtime/control_flow.hpp"

#include <fmt/format.h>

namespace tarvo {

namespace {

std::string debug_quoted(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7f) out += fmt::format("\\u{{{:x}}}", c);
                else out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

}  // namespace

std::string control_flow_display_fmt(const ControlFlow& cf) {
    switch (cf.kind()) {
        case ControlFlowKind::Sintaks:
        case ControlFlowKind::Runtime: {
            // The message is appended rather than formatted: a failure that a
            // thread's join reports again, level upon level, can be long.
            std::string out = fmt::format("Galat {} [baris {}, kolom {}]: ", cf.is_sintaks() ? "Sintaks" : "Runtime",
                                          cf.baris(), cf.kolom());
            out += cf.pesan();
            return out;
        }
        case ControlFlowKind::Kembalikan: return "Pernyataan 'kembalikan' di luar fungsi";
        case ControlFlowKind::Berhenti: return "Pernyataan 'berhenti' di luar perulangan";
        case ControlFlowKind::Lanjut: return "Pernyataan 'lanjut' di luar perulangan";
    }
    return {};
}

std::string control_flow_debug_fmt(const ControlFlow& cf) {
    switch (cf.kind()) {
        case ControlFlowKind::Sintaks:
        case ControlFlowKind::Runtime:
            return fmt::format("{} {{ pesan: {}, baris: {}, kolom: {} }}", cf.is_sintaks() ? "Sintaks" : "Runtime",
                               debug_quoted(cf.pesan()), cf.baris(), cf.kolom());
        case ControlFlowKind::Kembalikan: return "Kembalikan(" + value_debug_string(cf.returned_value()) + ")";
        case ControlFlowKind::Berhenti: return "Berhenti";
        case ControlFlowKind::Lanjut: return "Lanjut";
    }
    return {};
}

std::string control_flow_message(const ControlFlow& cf) {
    return cf.is_error() ? cf.pesan() : control_flow_display_fmt(cf);
}

}  // namespace tarvo
