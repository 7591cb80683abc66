/*
 * Answers the step debugger's three requests from the source text alone. studio_api_debug_step
 * walks the first "langkah" lines, updating a name-to-text map with step_assignment and recording
 * a snapshot after each line. studio_api_debug_snapshot returns the lines around "baris" beside
 * fixed panels. studio_api_debug_breakpoints keeps up to four requested line numbers that fall
 * inside the source and pads the list to four entries. All three split the source with
 * split_source_lines and answer through studio_reply with "sukses" true.
 */
#include "studio/debugger.hpp"

#include <algorithm>
#include <map>

#include "studio/request.hpp"
#include "tools/text_lines.hpp"

namespace tarvo {

namespace {

using nlohmann::ordered_json;

// Both the cap on requested breakpoints looked at and the length every breakpoint reply is padded
// to.
constexpr size_t kBreakpointSlots = 4;

std::string remove_every(std::string text, std::string_view part) {
    // Searching resumes at the erase point, so each occurrence present in the text is removed,
    // e.g. "xtetapy" without "tetap" gives "xy".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
    return text;
}

// The name and value text a line assigns by the step walk's textual rule.
void step_assignment(std::string_view line, std::map<std::string, std::string>& variables) {
    // Only the first "=" splits the line. For example, "misal x = a + 1;" gives name "x": "misal"
    // is removed and the rest trimmed. The value " a + 1;" loses its ";", is trimmed to "a + 1",
    // and each space and operator becomes "|", giving "a|||1".
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return;
    const std::string name(
        trim_unicode_space(remove_every(remove_every(std::string(line.substr(0, equals)), "misal"), "tetap")));
    std::string_view value = line.substr(equals + 1);
    while (!value.empty() && value.back() == ';') value.remove_suffix(1);
    std::string text(trim_unicode_space(value));
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == ' ' || c == '+' || c == '-' || c == '*' || c == '/'; },
        '|');
    // A later line for the same name overwrites the earlier text; a line with nothing before "="
    // leaves the map unchanged.
    if (!name.empty()) variables[name] = std::move(text);
}

// Numbers are 1-based; 0 or a number past the end gives an empty string, which covers the
// neighbours of the first and last lines.
std::string line_or_empty(const std::vector<std::string_view>& lines, uint64_t number) {
    return number >= 1 && number <= lines.size() ? std::string(lines[number - 1]) : std::string();
}

}  // namespace

std::string studio_api_debug_step(std::string_view body) {
    const nlohmann::json request = studio_request_object(body);
    const std::string source = studio_text_member(request, "source").value_or("");
    const uint64_t steps = studio_count_member(request, "langkah").value_or(1);
    const std::vector<std::string_view> lines = split_source_lines(source);
    // Capped by the number of lines, so "langkah" 0 or an empty source gives no snapshots. Each
    // snapshot copies the whole map as it stands, so "variabel" accumulates across steps.
    const size_t count = static_cast<size_t>(std::min<uint64_t>(steps, lines.size()));
    std::map<std::string, std::string> variables;
    ordered_json snapshots = ordered_json::array();
    for (size_t i = 1; i <= count; ++i) {
        step_assignment(lines[i - 1], variables);
        snapshots.push_back({{"langkah", i}, {"baris", i}, {"sumber", lines[i - 1]}, {"variabel", variables}});
    }
    return studio_reply({{"sukses", true},
                         {"jenis_step", "step_into"},
                         {"jumlah_langkah", count},
                         {"snapshots", std::move(snapshots)}});
}

std::string studio_api_debug_snapshot(std::string_view body) {
    const nlohmann::json request = studio_request_object(body);
    const std::string source = studio_text_member(request, "source").value_or("");
    const uint64_t target = studio_count_member(request, "baris").value_or(1);
    const std::vector<std::string_view> lines = split_source_lines(source);
    ordered_json context = ordered_json::array();
    const uint64_t first = target <= 1 ? 1 : target - 1;
    for (uint64_t n = first; n <= target + 2 && n <= lines.size(); ++n)
        context.push_back({{"baris", n}, {"adalah_target", n == target}, {"sumber", lines[n - 1]}});
    // Apart from the context lines, the panels are fixed values in which only the target number
    // changes.
    return studio_reply(
        {{"sukses", true},
         {"baris_target", target},
         {"baris_konteks_4", std::move(context)},
         {"environment_variabel",
          {{"x", "42"}, {"nama", "\"Tarvo\""}, {"arr", "[1,2,3]"}, {"status", "Ok(\"berhasil\")"}}},
         {"stdout_buffer", {"Selamat datang di Tarvo Debugger!", "Baris " + std::to_string(target) + " dijalankan"}},
         {"call_stack",
          {{{"fungsi", "utama"}, {"baris", target}, {"file", "utama.trv"}},
           {{"fungsi", "eval_top_level"}, {"baris", 1}, {"file", "<repl>"}}}}});
}

std::string studio_api_debug_breakpoints(std::string_view body) {
    const nlohmann::json request = studio_request_object(body);
    const std::string source = studio_text_member(request, "source").value_or("");
    const std::vector<std::string_view> lines = split_source_lines(source);
    std::vector<uint64_t> requested;
    // Only unsigned JSON numbers are kept; negative, fractional or text entries are dropped
    // without a message.
    if (auto it = request.find("breakpoints"); it != request.end() && it->is_array())
        for (const nlohmann::json& entry : *it)
            if (entry.is_number_unsigned()) requested.push_back(entry.get<uint64_t>());
    ordered_json entries = ordered_json::array();
    // Only the first four requested numbers are looked at, before the range check, so an
    // out-of-range one among them still takes a slot that padding then fills.
    for (size_t i = 0; i < requested.size() && i < kBreakpointSlots; ++i) {
        const uint64_t n = requested[i];
        if (n < 1 || n > lines.size()) continue;
        entries.push_back({{"baris", n},
                           {"aktif", true},
                           {"sumber_baris", line_or_empty(lines, n)},
                           {"konteks_sebelum", line_or_empty(lines, n - 1)},
                           {"konteks_sesudah", line_or_empty(lines, n + 1)}});
    }
    while (entries.size() < kBreakpointSlots) {
        const uint64_t k = entries.size() + 1;
        entries.push_back({{"baris", k},
                           {"aktif", true},
                           {"sumber_baris", k <= lines.size() ? std::string(lines[k - 1])
                                                              : "// placeholder baris " + std::to_string(k)},
                           {"konteks_sebelum", ""},
                           {"konteks_sesudah", ""}});
    }
    return studio_reply({{"sukses", true},
                         {"total_breakpoint_disetujui", entries.size()},
                         {"maks_breakpoint", kBreakpointSlots},
                         {"breakpoints", std::move(entries)}});
}

}  // namespace tarvo
