// The Gantt chart parser.  A task starts where the one before it started
// plus that one's duration, capped at 10 days, whatever its real length.  A
// duration that would not be finite is not taken: the drawing turns spans
// into segment counts, which an infinity or NaN cannot give.
#include "office/diagram/gantt.hpp"

#include <cmath>

#include "base/unicode_case.hpp"
#include "office/diagram/diagram_lines.hpp"
#include "office/office_text.hpp"

namespace tarvo::office {

namespace {

constexpr float kStartStepCap = 10;

// The duration a number of days (or weeks) gives: at least one day.
std::optional<float> days_of(std::string_view number, float unit) {
    const auto x = read_decimal_f32(number);
    if (!x) return std::nullopt;
    const float days = unit * *x;
    return days > 1 ? days : 1.0f;
}

// One comma-separated item of a task line: a status word, a duration
// ("3d", "1w", "2"), or anything else (ids, dates, "after x"), which is
// passed over.
void read_task_item(GanttTask& task, std::string_view item) {
    std::string lower = utf8_to_lower(item);
    if (lower == "active") {
        task.status = TaskStatus::Active;
    } else if (lower == "done") {
        task.status = TaskStatus::Done;
    } else if (lower == "crit") {
        task.status = TaskStatus::Critical;
    } else {
        std::optional<float> days;
        if (lower.ends_with('w')) {
            while (lower.ends_with('w')) lower.pop_back();
            days = days_of(lower, 7);
        } else if (lower.ends_with('d')) {
            while (lower.ends_with('d')) lower.pop_back();
            days = days_of(lower, 1);
        } else {
            days = days_of(item, 1);
        }
        if (days && std::isfinite(*days)) task.duration = *days;
    }
}

struct GanttParse {
    GanttChart chart;
    UniqueNames sections;
    std::string section = "Tugas";
    float next_start = 0;

    // NAME : ITEM, ITEM, ...
    void read_task(std::string_view line) {
        const auto colon = split_first(line, ":");
        if (!colon) return;
        GanttTask task;
        task.name = trim_white_space(colon->first);
        std::string_view rest = trim_white_space(colon->second);
        while (true) {
            const auto comma = split_first(rest, ",");
            read_task_item(task, trim_white_space(comma ? comma->first : rest));
            if (!comma) break;
            rest = comma->second;
        }
        sections.add(section);
        task.section = section;
        task.start = next_start;
        next_start += task.duration < kStartStepCap ? task.duration : kStartStepCap;
        chart.tasks.push_back(std::move(task));
    }
};

}  // namespace

std::optional<GanttChart> diagram_parse_gantt(std::string_view text) {
    const auto lines = diagram_body_lines(text, "gantt");
    if (!lines) return std::nullopt;
    GanttParse state;
    for (std::string_view line : *lines) {
        if (auto title = diagram_title(line, true)) {
            state.chart.title = std::move(title);
        } else if (line.starts_with("dateFormat") || line.starts_with("axisFormat") || line.starts_with("excludes")) {
            continue;
        } else if (line.starts_with("section ") || line.starts_with("section:")) {
            state.section = trim_white_space(strip_leading_repeats(strip_leading_repeats(line, "section:"), "section"));
            state.sections.add(state.section);
        } else {
            state.read_task(line);
        }
    }
    if (state.chart.tasks.empty()) return std::nullopt;
    state.chart.sections = state.sections.take();
    return std::move(state.chart);
}

}  // namespace tarvo::office
