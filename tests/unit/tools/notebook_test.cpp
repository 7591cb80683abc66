// Notebooks: the exact .tvnb text, what loading accepts and the messages of what
// it refuses, and the kernel's outputs and numbering.
#include "tools/notebook.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

using namespace tarvo;

namespace {

// Returns the load error text and records a test failure if the text unexpectedly loads.
std::string load_error(const std::string& text) {
    auto r = notebook_load(text);
    EXPECT_TRUE(r.is_err()) << text;
    return r.is_err() ? r.error() : "";
}

// Serialises the notebook, or records a failure and returns an empty string.
std::string to_json(const TarvoNotebook& notebook) {
    auto r = notebook_to_json(notebook);
    EXPECT_TRUE(r.is_ok());
    return r.is_ok() ? r.value() : "";
}

constexpr const char* kMetadata =
    R"("metadata": {"title": "T", "author": "A", "kernel_name": "k", "created_at_ms": 5, "tags": []})";

std::string with_cells(const std::string& cells) { return std::string("{") + kMetadata + ", \"cells\": [" + cells + "]}"; }

// Builds a cell in object form without execution_count or any outputs, so it loads with those left
// absent. Any extra text is placed before the last field and must end in ", ".
std::string cell(const std::string& type, const std::string& extra = "") {
    return R"({"cell_id": "c", "cell_type": )" + type + R"(, "source": "s", "status": "Idle", )" + extra +
           R"("execution_duration_ms": 0})";
}

}  // namespace

TEST(NotebookJson, WritesEveryFieldInTwoSpaceForm) {
    TarvoNotebook notebook;
    notebook.metadata = NotebookMetadata{"Judul", "Ani \"A\"", "tarvo-kernel-v1", 7, {"x"}};
    // A chart cell gets a fixed source line, the axis labels "Sumbu X" and "Nilai Y" and one
    // series label. It starts as Success with a null execution count.
    notebook_add_chart_cell(notebook, "g", "line", {{10.0, 0.25}});
    // The output uses two-space indentation and a fixed key order, writes absent values as null,
    // always writes a decimal point on doubles (10.0) and escapes embedded quotes.
    EXPECT_EQ(to_json(notebook), R"({
  "metadata": {
    "title": "Judul",
    "author": "Ani \"A\"",
    "kernel_name": "tarvo-kernel-v1",
    "created_at_ms": 7,
    "tags": [
      "x"
    ]
  },
  "cells": [
    {
      "cell_id": "g",
      "cell_type": "Chart",
      "source": "// Grafik visualisasi line",
      "execution_count": null,
      "status": "Success",
      "output_text": null,
      "output_html": null,
      "output_table": null,
      "output_chart": {
        "chart_type": "line",
        "x_label": "Sumbu X",
        "y_label": "Nilai Y",
        "series_labels": [
          "Deret 1"
        ],
        "data_points": [
          [
            10.0,
            0.25
          ]
        ]
      },
      "execution_duration_ms": 0
    }
  ]
})");
    // Empty arrays are written as [] on one line, and no newline follows the closing brace. The
    // load below shows that a trailing newline is accepted.
    notebook.cells.clear();
    notebook.metadata.tags.clear();
    const std::string empty = to_json(notebook);
    EXPECT_NE(empty.find("\"tags\": []\n"), std::string::npos);
    EXPECT_TRUE(empty.ends_with("\"cells\": []\n}")) << empty;
    auto back = notebook_load(empty + "\n");
    ASSERT_TRUE(back.is_ok()) << back.error();
    EXPECT_TRUE(back.value().cells.empty());
}

TEST(NotebookJson, RoundTripsAndAcceptedForms) {
    TarvoNotebook notebook = notebook_new("Laporan", "Budi");
    notebook_add_code_cell(notebook, "code_1", "misal x = 5;");
    notebook_add_sql_cell(notebook, "sql_1", "SELECT * FROM produk");
    notebook_add_markdown_cell(notebook, "md_1", "# Judul\tü");
    notebook_add_chart_cell(notebook, "chart_1", "bar", {{1, 2}, {3.5, -4}});
    NotebookKernel kernel = notebook_kernel_new();
    notebook_run_all_cells(kernel, notebook);
    const std::string text = to_json(notebook);
    auto back = notebook_load(text);
    ASSERT_TRUE(back.is_ok()) << back.error();
    // After running every cell, writing, loading and writing again gives the same text byte for
    // byte.
    EXPECT_EQ(to_json(back.value()), text);

    // A missing optional field, an enumeration as an object, an unknown key,
    // records as arrays, and integer coordinates.
    auto loaded = notebook_load(std::string("{\"extra\": {\"a\": [1, {}]}, ") + kMetadata + ", \"cells\": [" +
                                cell(R"({"Code": null})") + ", " +
                                R"(["id", "Chart", "s", 3, {"Success": null}, null, null, [["a"]], )" +
                                R"(["line", "x", "y", [], [[1, 2]]], 9]])" + "}");
    // The loaded text uses several accepted forms. The unknown top-level "extra" key, nested
    // content and all, is skipped. cell_type is given as {"Code": null} and status as {"Success":
    // null}. The second cell is an array of its ten fields in declaration order, and its chart is
    // an array of type, labels, series labels and points.
    ASSERT_TRUE(loaded.is_ok()) << loaded.error();
    const TarvoNotebook& n = loaded.value();
    ASSERT_EQ(n.cells.size(), 2u);
    EXPECT_EQ(n.cells[0].cell_type, NotebookCellType::Code);
    EXPECT_FALSE(n.cells[0].execution_count.has_value());
    EXPECT_EQ(n.cells[1].execution_count, 3u);
    EXPECT_EQ(n.cells[1].status, NotebookCellStatus::Success);
    ASSERT_TRUE(n.cells[1].output_chart.has_value());
    EXPECT_EQ(n.cells[1].output_chart->data_points, (std::vector<std::pair<double, double>>{{1.0, 2.0}}));
    const std::string again = to_json(n);
    // Unknown keys are not kept, so they do not appear when the notebook is written again.
    EXPECT_EQ(again.find("extra"), std::string::npos);
    EXPECT_NE(again.find("\"cell_type\": \"Code\",\n      \"source\": \"s\",\n      \"execution_count\": null,"),
              std::string::npos);
    // The integer coordinates read in are written back as doubles, 1.0 and 2.0.
    EXPECT_NE(again.find("[\n            1.0,\n            2.0\n          ]"), std::string::npos) << again;
}

TEST(NotebookJson, NanBecomesNullWhichDoesNotLoad) {
    TarvoNotebook notebook;
    notebook_add_chart_cell(notebook, "g", "line", {{std::nan(""), 1}});
    const std::string text = to_json(notebook);
    // A NaN coordinate is written as null, and loading rejects that null, so such a chart does not
    // survive a round trip.
    EXPECT_NE(text.find("[\n            null,\n            1.0\n          ]"), std::string::npos) << text;
    EXPECT_NE(load_error(text).find("invalid type: null, expected f64 at line "), std::string::npos);
}

TEST(NotebookJson, LoadFailures) {
    EXPECT_EQ(load_error(""), "Gagal memuat dokumen .tvnb: EOF while parsing a value at line 1 column 0");
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {"  \n", "EOF while parsing a value at line 2 column 0"},
        {"{} x", "trailing characters at line 1 column 4"},
        {"{\n\"metadata\" 1}", "expected `:` at line 2 column 12"},
        {"{\"cells\": []}", "missing field `metadata` at line 1 column 13"},
        {"{\"cells\": [], \"cells\": []}", "duplicate field `cells` at line 1 column 21"},
        {with_cells(cell("\"code\"")),
         "unknown variant `code`, expected one of `Code`, `Markdown`, `Sql`, `Chart` at line 1 column "},
        {with_cells(R"({"cell_id": "c", "cell_type": "Sql", "source": "s", "status": "Selesai", "execution_duration_ms": 0})"),
         "unknown variant `Selesai`, expected one of `Idle`, `Running`, `Success`, `Error` at line 1 column "},
        {with_cells(R"(["c", "Code"])"), "invalid length 2, expected struct NotebookCell with 10 elements at line "},
        {with_cells("5"), "invalid type: integer `5`, expected struct NotebookCell at line "},
        {with_cells(cell("\"Code\"", R"("execution_count": -1, )")), "invalid value: integer `-1`, expected u32 at line "},
        {with_cells(cell("\"Code\"", R"("execution_count": 4294967296, )")),
         "invalid value: integer `4294967296`, expected u32 at line "},
        {with_cells(cell("\"Code\"", R"("execution_count": 1.5, )")),
         "invalid type: floating point `1.5`, expected u32 at line "},
        {with_cells(cell("\"Chart\"", R"("output_chart": ["l", "x", "y", [], [[1, 2, 3]]], )")),
         "invalid length 3, expected fewer elements in array at line "},
        {with_cells(cell("\"Chart\"", R"("output_chart": ["l", "x", "y", [], [[1]]], )")),
         "invalid length 1, expected a tuple of size 2 at line "},
        {with_cells(cell("\"Code\"", R"("output_text": 7, )")), "invalid type: integer `7`, expected a string at line "},
        {"{\"metadata\": \"x\"}", "invalid type: string \"x\", expected struct NotebookMetadata at line 1 column 16"},
        {std::string(200, '[') + std::string(200, ']'), "recursion limit exceeded at line 1 column 129"},
        {"[\"a\\q\"]", "invalid escape at line 1 column 5"},
    };
    // Only the prefix is compared, since many expected messages stop at "line " and leave the
    // exact position unchecked.
    for (const auto& c : cases) {
        const std::string error = load_error(c.text);
        EXPECT_EQ(error.rfind(std::string("Gagal memuat dokumen .tvnb: ") + c.message, 0), 0u) << error;
    }
}

TEST(NotebookKernel, CountsAcrossNotebooksOfOneKernel) {
    TarvoNotebook notebook;
    // The cell source "x = 5" matches no special form, so each run gives the generic "Hasil
    // eksekusi: OK" output checked at the end.
    for (const char* id : {"a", "b", "c"}) notebook_add_code_cell(notebook, id, "x = 5");
    NotebookKernel kernel = notebook_kernel_new();
    auto counts = [&] {
        std::vector<uint32_t> out;
        // value_or(0) lets a cell that was never run show up as 0.
        for (const NotebookCell& c : notebook.cells) out.push_back(c.execution_count.value_or(0));
        return out;
    };
    // Execution counts come from the kernel and keep rising across runs, so the second run numbers
    // the cells 4 to 6. A new kernel starts again at 1.
    notebook_run_all_cells(kernel, notebook);
    EXPECT_EQ(counts(), (std::vector<uint32_t>{1, 2, 3}));
    notebook_run_all_cells(kernel, notebook);
    EXPECT_EQ(counts(), (std::vector<uint32_t>{4, 5, 6}));
    NotebookKernel fresh = notebook_kernel_new();
    notebook_run_all_cells(fresh, notebook);
    EXPECT_EQ(counts(), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(notebook.cells[0].status, NotebookCellStatus::Success);
    EXPECT_EQ(notebook.cells[0].output_text, "Hasil eksekusi: OK");
}

TEST(NotebookKernel, CodeCellShapes) {
    const struct {
        const char* source;
        std::optional<std::string> output;
    } cases[] = {
        {"misal y = 7 ;;", "Variabel 'y' disimpan = 7 "},
        {"misal x = 5;\ncetak(x);", "Variabel 'x' disimpan = 5;\ncetak(x)"},
        {"misal outlet = 3", "Variabel 'out' disimpan = 3"},
        {"misal = 5", "Variabel '' disimpan = 5"},
        {"let a = b == c", "sebelumnya"},
        {"misal a", "sebelumnya"},
        {"Misal a = 1", "Hasil eksekusi: OK"},
        {"cetak(1 + 2);", "1 + 2"},
        {"cetak(a(b));", "a(b"},
        {"x = 5", "Hasil eksekusi: OK"},
        {"", "Hasil eksekusi: OK"},
    };
    // One default-constructed kernel serves every case, while each case gets its own notebook.
    NotebookKernel kernel;
    for (const auto& c : cases) {
        TarvoNotebook notebook;
        notebook_add_code_cell(notebook, "c", c.source);
        // The output is preset so that cases which leave it unchanged can be told apart from those
        // that write it.
        notebook.cells[0].output_text = "sebelumnya";
        notebook_execute_cell(kernel, notebook.cells[0]);
        EXPECT_EQ(notebook.cells[0].output_text, c.output) << c.source;
        EXPECT_EQ(notebook.cells[0].status, NotebookCellStatus::Success);
    }
}

TEST(NotebookKernel, SqlMarkdownAndChartCells) {
    // SQL cells are matched on a leading "select", with leading spaces and in any case, and on
    // "pilih". Even "SELECTION" matches, and every match gets the same sample table. Any other
    // statement sets a message and leaves its table alone.
    TarvoNotebook notebook;
    notebook_add_sql_cell(notebook, "a", "  select * from t");
    notebook_add_sql_cell(notebook, "b", "SELECTION");
    notebook_add_sql_cell(notebook, "c", "pilih nama dari t");
    notebook_add_sql_cell(notebook, "d", "INSERT INTO t VALUES (1)");
    notebook_add_markdown_cell(notebook, "e", "Halo <script>alert('x')</script> & co");
    notebook_add_chart_cell(notebook, "f", "line", {{1, 2}});
    // A markdown cell is rendered with HTML escaping as soon as it is added, wrapped in class
    // md-cell and marked Success. An added SQL cell stays Idle until it is run.
    EXPECT_EQ(notebook.cells[4].output_html,
              "<div class='md-cell'>Halo &lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; co</div>");
    EXPECT_EQ(notebook.cells[4].status, NotebookCellStatus::Success);
    EXPECT_EQ(notebook.cells[0].status, NotebookCellStatus::Idle);
    // The INSERT cell is given a table beforehand to show that running it keeps that table.
    notebook.cells[3].output_table = std::vector<std::vector<std::string>>{{"lama"}};
    NotebookKernel kernel;
    notebook_run_all_cells(kernel, notebook);
    const std::vector<std::vector<std::string>> sample = {
        {"id", "nama_produk", "harga"}, {"1", "Beras Merah Organik", "45000"}, {"2", "Madu Hutan Sumbawa", "95000"}};
    for (int i : {0, 1, 2}) {
        EXPECT_EQ(notebook.cells[i].output_table, sample) << i;
        EXPECT_EQ(notebook.cells[i].output_text, "2 baris dikembalikan.") << i;
    }
    EXPECT_EQ(notebook.cells[3].output_text, "Perintah DDL/DML berhasil dieksekusi.");
    EXPECT_EQ(notebook.cells[3].output_table, (std::vector<std::vector<std::string>>{{"lama"}}));
    // Running the notebook renders markdown again, now wrapped in class "markdown" instead of
    // "md-cell".
    EXPECT_EQ(notebook.cells[4].output_html,
              "<div class='markdown'>Halo &lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; co</div>");
    EXPECT_EQ(notebook.cells[5].source, "// Grafik visualisasi line");
    EXPECT_EQ(notebook.cells[5].output_chart->series_labels, std::vector<std::string>{"Deret 1"});
    EXPECT_EQ(notebook.cells[5].status, NotebookCellStatus::Success);
}

TEST(NotebookKernel, NewNotebookMetadata) {
    using namespace std::chrono;
    // created_at_ms is taken in milliseconds from the system clock, so it must fall between the
    // two readings taken around notebook_new.
    const auto before = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const TarvoNotebook notebook = notebook_new("Judul", "Ani");
    const auto after = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    EXPECT_GE(notebook.metadata.created_at_ms, static_cast<uint64_t>(before));
    EXPECT_LE(notebook.metadata.created_at_ms, static_cast<uint64_t>(after));
    EXPECT_EQ(notebook.metadata.kernel_name, "tarvo-kernel-v1");
    // A new notebook gets the default kernel name, two default tags and no cells.
    EXPECT_EQ(notebook.metadata.tags, (std::vector<std::string>{"data-science", "kedaulatan-digital"}));
    EXPECT_TRUE(notebook.cells.empty());
}
