// Building notebooks and the simulated kernel.  The kernel runs no program: it
// recognises a few shapes of cell text and derives its outputs from the text.
// Markdown is put into HTML escaped, so a notebook from elsewhere cannot carry
// script into an exported page.
#include "tools/notebook.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "base/markup_escape.hpp"
#include "base/unicode_case.hpp"
#include "tools/text_lines.hpp"

namespace tarvo {

namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string remove_all(std::string text, std::string_view part) {
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
    return text;
}

NotebookCell new_cell(std::string_view cell_id, NotebookCellType type, std::string source, NotebookCellStatus status) {
    NotebookCell cell;
    cell.cell_id = std::string(cell_id);
    cell.cell_type = type;
    cell.source = std::move(source);
    cell.status = status;
    return cell;
}

void execute_code(NotebookCell& cell) {
    const std::string& source = cell.source;
    if (contains(source, "misal ") || contains(source, "let ")) {
        const size_t equals = std::count(source.begin(), source.end(), '=');
        if (equals != 1) return;
        const size_t at = source.find('=');
        const std::string name(trim_unicode_space(remove_all(remove_all(source.substr(0, at), "misal"), "let")));
        std::string_view value = trim_unicode_space(std::string_view(source).substr(at + 1));
        while (!value.empty() && value.back() == ';') value.remove_suffix(1);
        cell.output_text = fmt::format("Variabel '{}' disimpan = {}", name, value);
        return;
    }
    if (contains(source, "cetak") || contains(source, "print")) {
        std::string text = source;
        for (std::string_view part : {"cetak(", "print(", ")", ";"}) text = remove_all(std::move(text), part);
        cell.output_text = std::string(trim_unicode_space(text));
        return;
    }
    cell.output_text = "Hasil eksekusi: OK";
}

void execute_sql(NotebookCell& cell) {
    const std::string upper = utf8_to_upper(trim_unicode_space(cell.source));
    if (upper.starts_with("SELECT") || upper.starts_with("PILIH")) {
        cell.output_table = std::vector<std::vector<std::string>>{
            {"id", "nama_produk", "harga"}, {"1", "Beras Merah Organik", "45000"}, {"2", "Madu Hutan Sumbawa", "95000"}};
        cell.output_text = "2 baris dikembalikan.";
        return;
    }
    cell.output_text = "Perintah DDL/DML berhasil dieksekusi.";
}

}  // namespace

TarvoNotebook notebook_new(std::string_view title, std::string_view author) {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
    TarvoNotebook notebook;
    notebook.metadata = NotebookMetadata{std::string(title), std::string(author), "tarvo-kernel-v1",
                                         ms > 0 ? static_cast<uint64_t>(ms) : 0, {"data-science", "kedaulatan-digital"}};
    return notebook;
}

void notebook_add_code_cell(TarvoNotebook& notebook, std::string_view cell_id, std::string_view source) {
    notebook.cells.push_back(new_cell(cell_id, NotebookCellType::Code, std::string(source), NotebookCellStatus::Idle));
}

void notebook_add_sql_cell(TarvoNotebook& notebook, std::string_view cell_id, std::string_view source) {
    notebook.cells.push_back(new_cell(cell_id, NotebookCellType::Sql, std::string(source), NotebookCellStatus::Idle));
}

void notebook_add_markdown_cell(TarvoNotebook& notebook, std::string_view cell_id, std::string_view text) {
    NotebookCell cell = new_cell(cell_id, NotebookCellType::Markdown, std::string(text), NotebookCellStatus::Success);
    cell.output_html = fmt::format("<div class='md-cell'>{}</div>", html_escape(text));
    notebook.cells.push_back(std::move(cell));
}

void notebook_add_chart_cell(TarvoNotebook& notebook, std::string_view cell_id, std::string_view chart_type,
                             std::vector<std::pair<double, double>> points) {
    NotebookCell cell = new_cell(cell_id, NotebookCellType::Chart, fmt::format("// Grafik visualisasi {}", chart_type),
                                 NotebookCellStatus::Success);
    cell.output_chart = ChartDataConfig{std::string(chart_type), "Sumbu X", "Nilai Y", {"Deret 1"}, std::move(points)};
    notebook.cells.push_back(std::move(cell));
}

NotebookKernel notebook_kernel_new() { return NotebookKernel{}; }

void notebook_execute_cell(NotebookKernel& kernel, NotebookCell& cell) {
    const auto start = std::chrono::steady_clock::now();
    ++kernel.execution_counter;
    cell.execution_count = kernel.execution_counter;
    cell.status = NotebookCellStatus::Running;
    switch (cell.cell_type) {
        case NotebookCellType::Markdown:
            cell.output_html = fmt::format("<div class='markdown'>{}</div>", html_escape(cell.source));
            break;
        case NotebookCellType::Sql: execute_sql(cell); break;
        case NotebookCellType::Chart: break;
        case NotebookCellType::Code: execute_code(cell); break;
    }
    cell.status = NotebookCellStatus::Success;
    const auto elapsed = std::chrono::steady_clock::now() - start;
    cell.execution_duration_ms =
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void notebook_run_all_cells(NotebookKernel& kernel, TarvoNotebook& notebook) {
    for (NotebookCell& cell : notebook.cells) notebook_execute_cell(kernel, cell);
}

}  // namespace tarvo
