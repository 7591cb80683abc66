// Notebooks: the document of ordered cells (code, Markdown, SQL, chart) with the
// outputs of their last run, its JSON form (the .tvnb file), and the simulated
// kernel that executes cells in memory.  Nothing here touches a file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace tarvo {

enum class NotebookCellType : uint8_t { Code, Markdown, Sql, Chart };
enum class NotebookCellStatus : uint8_t { Idle, Running, Success, Error };

std::string_view notebook_cell_type_name(NotebookCellType type);
std::string_view notebook_cell_status_name(NotebookCellStatus status);

struct ChartDataConfig {
    std::string chart_type;
    std::string x_label;
    std::string y_label;
    std::vector<std::string> series_labels;
    std::vector<std::pair<double, double>> data_points;
};

struct NotebookCell {
    std::string cell_id;
    NotebookCellType cell_type = NotebookCellType::Code;
    std::string source;
    std::optional<uint32_t> execution_count;
    NotebookCellStatus status = NotebookCellStatus::Idle;
    std::optional<std::string> output_text;
    std::optional<std::string> output_html;
    std::optional<std::vector<std::vector<std::string>>> output_table;
    std::optional<ChartDataConfig> output_chart;
    uint64_t execution_duration_ms = 0;
};

struct NotebookMetadata {
    std::string title;
    std::string author;
    std::string kernel_name;
    uint64_t created_at_ms = 0;
    std::vector<std::string> tags;
};

struct TarvoNotebook {
    NotebookMetadata metadata;
    std::vector<NotebookCell> cells;
};

// The .tvnb text: two-space indentation, every field written (null for an
// absent optional one), no line break after the last brace.
Result<std::string, std::string> notebook_to_json(const TarvoNotebook& notebook);
// The notebook a .tvnb text holds, or "Gagal memuat dokumen .tvnb: {} at line
// {} column {}".
Result<TarvoNotebook, std::string> notebook_load(std::string_view text);

// --- building and the kernel ---------------------------------------------------

// The execution counter shared by every cell a kernel executes.
struct NotebookKernel {
    uint32_t execution_counter = 0;
};

TarvoNotebook notebook_new(std::string_view title, std::string_view author);
void notebook_add_code_cell(TarvoNotebook& notebook, std::string_view cell_id, std::string_view source);
void notebook_add_sql_cell(TarvoNotebook& notebook, std::string_view cell_id, std::string_view source);
void notebook_add_markdown_cell(TarvoNotebook& notebook, std::string_view cell_id, std::string_view text);
void notebook_add_chart_cell(TarvoNotebook& notebook, std::string_view cell_id, std::string_view chart_type,
                             std::vector<std::pair<double, double>> points);

NotebookKernel notebook_kernel_new();
void notebook_execute_cell(NotebookKernel& kernel, NotebookCell& cell);
void notebook_run_all_cells(NotebookKernel& kernel, TarvoNotebook& notebook);

}  // namespace tarvo
