// Gantt charts: tasks laid one after another in sections.  Start positions
// come from the order of the tasks alone; dates and dependencies are read
// past.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::office {

enum class TaskStatus { Done, Active, Critical, Normal };

struct GanttTask {
    std::string name;
    std::string section;
    float start = 0;     // days from the chart's start
    float duration = 5;  // days, at least 1
    TaskStatus status = TaskStatus::Normal;
};

struct GanttChart {
    std::vector<std::string> sections;
    std::vector<GanttTask> tasks;
    std::optional<std::string> title;
};

// A model when the text has a "gantt" header line and at least one task, so
// that an empty chart falls through to the next parser.
std::optional<GanttChart> diagram_parse_gantt(std::string_view text);

}  // namespace tarvo::office
