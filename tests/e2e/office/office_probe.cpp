// office_probe: a test-only program that drives the office library, so the
// end-to-end checks can hand its files to outside readers.  Not installed.
//
//   office_probe pdf-new TITLE OUT
//   office_probe pdf-text TITLE TEXT OUT
//   office_probe pdf-table OUT
//   office_probe qr | qr-svg DATA OUT prints "{version} {size}"; the symbol drawn in a PDF or an SVG image
//   office_probe pdf-extract FILE     prints the text
//   office_probe formula FORMULA CSVTEXT   prints the value over a sheet of the CSV text
//   office_probe csv-xlsx TITLE CSVFILE OUT
//   office_probe zip-pack OUT NAME...      the files stored under their names
//   office_probe zip-list FILE             prints "{path}\t{byte count}" per entry
//   office_probe md-html MD                prints the HTML page of the Markdown file
//   office_probe md-docx MD OUT            the Markdown file as a document, as DOCX
//   office_probe md-print MD OUT           the same document as a printable HTML page
//   office_probe crdt BASE POS_A TEXT_A POS_B TEXT_B   prints the convergence report
//   office_probe record TYPE < JSON        the record read and written back, or the failure on stderr (1)
//   office_probe collab-new ROOM DOC CLIENT USER   prints the new collaboration session
//   office_probe latex-new TITLE AUTHOR    prints the new LaTeX document
//   office_probe doc-html | doc-md-html [TITLE] | calc-json | calc-svg INDEX | calc-xlsx OUT |
//                deck-json | deck-md-json [TITLE] | pdfdsl-json
//                the editor languages' views of the text on stdin; a failure on stderr, exit 1
//   office_probe pptx OUT | deck-viewer OUT   the deck record on stdin (JSON) as a PPTX package or viewer page
//   office_probe deck-dsl | deck-svg INDEX     the slide language on stdin as canonical text or one slide's SVG
#include <charconv>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/file_io.hpp"
#include "office/crdt.hpp"
#include "office/crdt_json.hpp"
#include "office/diagram/er.hpp"
#include "office/diagram/flowchart.hpp"
#include "office/diagram/gantt.hpp"
#include "office/diagram/pie.hpp"
#include "office/diagram/sequence.hpp"
#include "office/diagram/state.hpp"
#include "office/document_json.hpp"
#include "office/calc_dsl/calc_chart.hpp"
#include "office/calc_dsl/calc_convert.hpp"
#include "office/docx.hpp"
#include "office/dsl/doc_dsl_html.hpp"
#include "office/dsl/doc_dsl_markdown.hpp"
#include "office/impress_dsl/impress_svg.hpp"
#include "office/impress_dsl/impress_views.hpp"
#include "office/impress_dsl/impress_writer.hpp"
#include "office/pptx/pptx_writer.hpp"
#include "office/pptx/slide_viewer.hpp"
#include "office/pdf_dsl/pdf_dsl_json.hpp"
#include "office/formula.hpp"
#include "office/markdown.hpp"
#include "office/markdown_to_document.hpp"
#include "office/pdf_extract.hpp"
#include "office/pdf_json.hpp"
#include "office/pdf_table.hpp"
#include "office/pdf_writer.hpp"
#include "office/document_pdf.hpp"
#include "office/printable_html.hpp"
#include "office/qr_render.hpp"
#include "office/qrcode.hpp"
#include "office/records/collab_records.hpp"
#include "office/records/drive_records.hpp"
#include "office/records/latex_records.hpp"
#include "office/records/presentation_records.hpp"
#include "office/sheet.hpp"
#include "office/sheet_json.hpp"
#include "office/xlsx.hpp"
#include "office/zip.hpp"

using namespace tarvo;
using namespace tarvo::office;

namespace {

// Prints the message and a newline on stderr and returns 1, so that a verb can end with `return
// fail(...)` and the process exits with status 1; a usage error from the diagram verb is the one
// path that exits with 2 instead.
int fail(const std::string& message) {
    fmt::print(stderr, "{}\n", message);
    return 1;
}

// Turns the document into bytes with pdf_write_bytes and writes them to `path`. It returns 0, or 1
// after printing the path and the system's text for the errno that write_file_bytes set.
int write_pdf(const PdfDocument& doc, const std::string& path) {
    int err = 0;
    if (!write_file_bytes(path, pdf_write_bytes(doc), err)) return fail(path + ": " + os_error_text(err));
    return 0;
}

// Builds a one-table document with a watermark and two bookmarks. The table's left edge sits at x
// 50 and its top at y 760, and the three columns are 40, 200 and 200 points wide, 440 in all.
int table_document(const std::string& out) {
    PdfDocument doc = pdf_document_new("Laporan Uji Tabel");
    pdf_set_watermark_text(doc, "RAHASIA");
    std::vector<std::vector<std::string>> rows;
    // The loop runs i = 1 through 60, making 60 rows. For i = 7 the row reads "7", "Pelanggan
    // **7**" and a bracketed text whose target ends in "/7". The markers are passed through as
    // written.
    for (int i = 1; i <= 60; ++i)
        rows.push_back({std::to_string(i), fmt::format("Pelanggan **{}**", i),
                        fmt::format("[Bandung](https://contoh.id/{})", i)});
    // The header cells are given here and the 60 rows are added in one call. The last three
    // arguments are the position and the column widths described above.
    pdf_add_table_default_alignment(doc, {"No", "Nama", "Kota"}, rows, 50, 760, {40, 200, 200});
    // The bookmarks are added after the table. Their numeric arguments go to pdf_add_bookmark
    // exactly as written.
    pdf_add_bookmark(doc, "Awal", 0, 760, 0);
    pdf_add_bookmark(doc, "Akhir", 1, 771.89f, 0);
    return write_pdf(doc, out);
}

// The symbol as the office suite draws it: on an A4 page with its top-left
// corner at (50, 700) and a side of 200 points, or as an SVG image of 4
// units per module behind a quiet zone of 2.
int qr_document(const std::string& data, const std::string& out, bool svg) {
    // qr_encode_bytes returns a result. An encoding failure ends the verb with its error text
    // before anything is printed or written.
    auto symbol = qr_encode_bytes(data);
    if (!symbol) return fail(symbol.error());
    const QrSymbol& qr = symbol.value();
    // The version and size line is printed before the file is written. A failed write therefore
    // still leaves this line on stdout, followed by the error on stderr.
    fmt::print("{} {}\n", qr.version, qr.size);
    if (svg) {
        int err = 0;
        if (!write_file_bytes(out, qr_render_svg(qr, 4, 2), err)) return fail(out + ": " + os_error_text(err));
        return 0;
    }
    PdfDocument doc = pdf_document_new("QR");
    // Only the qr verb clears this flag before drawing. The pdf-new and pdf-text verbs keep
    // whatever pdf_document_new set.
    doc.enable_auto_header_footer = false;
    qr_draw_on_pdf(qr, doc, 50, 700, 200);
    return write_pdf(doc, out);
}

// Reads the whole file at `path` into `bytes`. A nonzero return means the failure has already been
// printed, so callers write `if (int rc = read_input(...)) return rc;`.
int read_input(const std::string& path, std::string& bytes) {
    int err = 0;
    if (!read_file_bytes(path, bytes, err)) return fail(path + ": " + os_error_text(err));
    return 0;
}

// Extracts text from the raw bytes of the file and prints it with one trailing newline. An
// extraction error becomes exit status 1.
int extract(const std::string& path) {
    std::string bytes;
    if (int rc = read_input(path, bytes)) return rc;
    auto text = pdf_extract_text(bytes);
    if (!text) return fail(text.error());
    fmt::print("{}\n", text.value());
    return 0;
}

// Here CSVTEXT is the CSV itself, not a path. csv-xlsx, by contrast, reads its CSV from a file.
// The text is imported into the first sheet of a new workbook, and the formula is evaluated
// against that sheet.
int formula(const std::string& text, const std::string& csv) {
    XlsxWorkbook workbook = xlsx_workbook_new("Rumus");
    worksheet_import_csv(workbook.sheets[0], csv);
    auto value = xlsx_evaluate_formula(workbook.sheets[0], text);
    if (!value) return fail(value.error());
    // The value is printed through cell_value_to_string, so every kind of cell value comes out as
    // one line of text.
    fmt::print("{}\n", cell_value_to_string(value.value()));
    return 0;
}

// Reads the CSV from `csv_path`, imports it into the first sheet of a workbook named `title`, and
// writes the XLSX package to `out`.
int csv_xlsx(const std::string& title, const std::string& csv_path, const std::string& out) {
    std::string csv;
    if (int rc = read_input(csv_path, csv)) return rc;
    XlsxWorkbook workbook = xlsx_workbook_new(title);
    worksheet_import_csv(workbook.sheets[0], csv);
    int err = 0;
    if (!write_file_bytes(out, xlsx_write_package(workbook), err)) return fail(out + ": " + os_error_text(err));
    return 0;
}

// Each NAME is used both as the file that is read and as the entry's path in the archive. The
// first file that cannot be read ends the verb before `out` is written, so no partial archive is
// left behind.
int zip_pack(const std::string& out, const std::vector<std::string>& names) {
    ZipArchiveWriter writer;
    for (const std::string& name : names) {
        std::string bytes;
        if (int rc = read_input(name, bytes)) return rc;
        zip_writer_add_file(writer, name, bytes);
    }
    int err = 0;
    // zip_write_stored builds the whole archive in memory, and the bytes are written in a single
    // call.
    if (!write_file_bytes(out, zip_write_stored(writer), err)) return fail(out + ": " + os_error_text(err));
    return 0;
}

// Lists an archive's entries as "path, tab, size", where size is the byte count of each entry's
// bytes as zip_list_entries returns them. A malformed archive ends the verb with that function's
// error text.
int zip_list(const std::string& path) {
    std::string bytes;
    if (int rc = read_input(path, bytes)) return rc;
    auto entries = zip_list_entries(bytes);
    if (!entries) return fail(entries.error());
    for (const ZipEntry& e : entries.value()) fmt::print("{}\t{}\n", e.path, e.bytes.size());
    return 0;
}

// The spreadsheet and archive verbs; -1 when the verb is none of them.
int sheet_and_zip_verbs(const std::vector<std::string>& args) {
    // The caller guarantees that `args` is not empty. The arity is checked together with the verb,
    // so a known verb with the wrong number of arguments returns -1 and main ends with the usage
    // text. zip-pack accepts a size of exactly 2, which writes an archive with no entries.
    const std::string& verb = args[0];
    if (verb == "formula" && args.size() == 3) return formula(args[1], args[2]);
    if (verb == "csv-xlsx" && args.size() == 4) return csv_xlsx(args[1], args[2], args[3]);
    if (verb == "zip-pack" && args.size() >= 2) return zip_pack(args[1], {args.begin() + 2, args.end()});
    if (verb == "zip-list" && args.size() == 2) return zip_list(args[1]);
    return -1;
}

}  // namespace

// office_probe diagram KIND < TEXT: the model a diagram parser makes of the
// text, as JSON.  One object per record with the model's field names in their
// order, an absent optional as null, an enumeration as its variant's name, and
// null when the parser gives nothing.  A wrong KIND is a usage error (2).
namespace {

using Json = nlohmann::ordered_json;

// A 32-bit field printed with its own shortest digits (1.1, not the
// 1.100000023841858 of the double it widens to).
double f32_json(float x) {
    // std::to_chars on a float writes the shortest digits that read back as that float.
    // std::from_chars then reads those digits as a double. For example, 1.1f prints as "1.1" and
    // becomes the double 1.1.
    char digits[32];
    const auto printed = std::to_chars(digits, digits + sizeof digits, x);
    double widened = 0;
    std::from_chars(digits, printed.ptr, widened);
    return widened;
}

// Gives JSON null for an absent value and the string otherwise, so every optional field is present
// in the output, either as null or as text.
Json optional_json(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// Names follow the enumerators exactly. A value outside the listed enumerators falls out of the
// switch and gives the empty string. The same holds for the two name functions below.
const char* node_shape_name(NodeShape shape) {
    switch (shape) {
        case NodeShape::Rectangle: return "Rectangle";
        case NodeShape::Rounded: return "Rounded";
        case NodeShape::Diamond: return "Diamond";
    }
    return "";
}

const char* message_kind_name(MessageKind kind) {
    switch (kind) {
        case MessageKind::SolidArrow: return "SolidArrow";
        case MessageKind::DottedArrow: return "DottedArrow";
        case MessageKind::SolidLine: return "SolidLine";
        case MessageKind::DottedLine: return "DottedLine";
    }
    return "";
}

const char* task_status_name(TaskStatus status) {
    switch (status) {
        case TaskStatus::Done: return "Done";
        case TaskStatus::Active: return "Active";
        case TaskStatus::Critical: return "Critical";
        case TaskStatus::Normal: return "Normal";
    }
    return "";
}

// diagram_parse_flowchart returns a diagram directly rather than something that can be empty, so
// this is the only kind that never prints null. ordered_json keeps keys in insertion order, and
// that order is the model's field order.
Json flowchart_json(std::string_view text) {
    const FlowchartDiagram d = diagram_parse_flowchart(text);
    Json subgraphs = Json::array(), nodes = Json::array(), edges = Json::array();
    for (const auto& s : d.subgraphs) subgraphs.push_back({{"id", s.id}, {"title", s.title}, {"node_ids", s.node_ids}});
    for (const auto& n : d.nodes)
        nodes.push_back({{"id", n.id}, {"label", n.label}, {"subgraph", optional_json(n.subgraph)},
                         {"shape", node_shape_name(n.shape)}});
    for (const auto& e : d.edges)
        edges.push_back({{"from", e.from}, {"to", e.to}, {"label", optional_json(e.label)}, {"arrow", e.arrow}});
    // left_to_right is written as a plain JSON boolean after the three arrays.
    return {{"subgraphs", subgraphs}, {"nodes", nodes}, {"edges", edges}, {"left_to_right", d.left_to_right}};
}

// The parser's result is checked first; when it holds nothing, the whole output is null. state,
// er, pie and gantt do the same.
Json sequence_json(std::string_view text) {
    const auto d = diagram_parse_sequence(text);
    if (!d) return nullptr;
    Json participants = Json::array(), messages = Json::array();
    for (const auto& p : d->participants) participants.push_back({{"id", p.id}, {"label", p.label}});
    for (const auto& m : d->messages)
        messages.push_back({{"from", m.from}, {"to", m.to}, {"text", m.text}, {"kind", message_kind_name(m.kind)}});
    return {{"participants", participants}, {"messages", messages}, {"title", optional_json(d->title)}};
}

Json state_json(std::string_view text) {
    const auto d = diagram_parse_state(text);
    if (!d) return nullptr;
    Json transitions = Json::array();
    for (const auto& t : d->transitions)
        transitions.push_back({{"from", t.from}, {"to", t.to}, {"label", optional_json(t.label)}});
    // The states are handed to the JSON constructor unchanged, so they come out in whatever JSON
    // form their container converts to.
    return {{"states", d->states}, {"transitions", transitions}, {"title", optional_json(d->title)}};
}

Json er_json(std::string_view text) {
    const auto d = diagram_parse_er(text);
    if (!d) return nullptr;
    Json entities = Json::array(), relationships = Json::array();
    for (const auto& e : d->entities) {
        Json attributes = Json::array();
        for (const auto& a : e.attributes)
            attributes.push_back({{"type_name", a.type_name}, {"name", a.name}, {"keys", a.keys}});
        entities.push_back({{"name", e.name}, {"attributes", attributes}});
    }
    for (const auto& r : d->relationships)
        relationships.push_back({{"from", r.from}, {"to", r.to}, {"left_cardinality", r.left_cardinality},
                                 {"right_cardinality", r.right_cardinality}, {"label", r.label}});
    return {{"entities", entities}, {"relationships", relationships}, {"title", optional_json(d->title)}};
}

Json pie_json(std::string_view text) {
    const auto d = diagram_parse_pie(text);
    if (!d) return nullptr;
    Json slices = Json::array();
    for (const auto& s : d->slices) slices.push_back({{"label", s.label}, {"value", s.value}});
    return {{"slices", slices}, {"title", optional_json(d->title)}, {"show_data", d->show_data}};
}

Json gantt_json(std::string_view text) {
    const auto d = diagram_parse_gantt(text);
    if (!d) return nullptr;
    Json tasks = Json::array();
    // start and duration are the two float fields, and both go through f32_json. Without that
    // step, a start of 0.1f would print with the widened float's long tail of digits.
    for (const auto& t : d->tasks)
        tasks.push_back({{"name", t.name}, {"section", t.section}, {"start", f32_json(t.start)},
                         {"duration", f32_json(t.duration)}, {"status", task_status_name(t.status)}});
    return {{"sections", d->sections}, {"tasks", tasks}, {"title", optional_json(d->title)}};
}

// `printable` picks between writing the printable HTML page with write_file_bytes and saving the
// document as DOCX with docx_save_to_file. Both paths fill `err`. Unlike the other verbs, the
// failure text here shows the raw errno number.
int markdown_document(const std::string& path, const std::string& out, bool printable) {
    std::string text;
    if (const int rc = read_input(path, text); rc != 0) return rc;
    const DocxDocument doc = markdown_to_docx_document(markdown_parse_blocks(text));
    int err = 0;
    const bool ok = printable ? write_file_bytes(out, docx_render_printable_html(doc), err)
                              : docx_save_to_file(doc, out, err);
    return ok ? 0 : fail(fmt::format("tidak dapat menulis {}: errno {}", out, err));
}

// The md-pdf verb: the parsed Markdown is turned into a PDF through markdown_to_pdf_with_toc and
// written by write_pdf.
int markdown_pdf(const std::string& path, const std::string& out) {
    std::string text;
    if (const int rc = read_input(path, text); rc != 0) return rc;
    return write_pdf(markdown_to_pdf_with_toc(markdown_parse_blocks(text)), out);
}

// Prints the HTML page exactly as rendered, with no newline added. The diagram and record verbs,
// by contrast, do add a newline.
int markdown_html(const std::string& path) {
    std::string text;
    if (const int rc = read_input(path, text); rc != 0) return rc;
    fmt::print("{}", markdown_render_html_page(markdown_parse_blocks(text)));
    return 0;
}

// args holds, in order: verb, BASE, POS_A, TEXT_A, POS_B, TEXT_B. The dispatcher checks that there
// are six. Only the error code of each parse is checked, so digits followed by other characters
// are accepted: "12x" reads as 12. A leading minus such as "-1" makes the unsigned parse fail, and
// the verb exits with 1.
int crdt_convergence(const std::vector<std::string>& args) {
    uint64_t pos_a = 0;
    uint64_t pos_b = 0;
    if (std::from_chars(args[2].data(), args[2].data() + args[2].size(), pos_a).ec != std::errc{} ||
        std::from_chars(args[4].data(), args[4].data() + args[4].size(), pos_b).ec != std::errc{}) {
        return fail("posisi harus bilangan bulat tak bertanda");
    }
    const ConvergenceReport r = crdt_simulate_convergence(args[1], {pos_a, args[3]}, {pos_b, args[5]});
    // Prints the report as seven key=value lines in a fixed order, with the field values formatted
    // as they are.
    fmt::print("peer_a_initial={}\npeer_b_initial={}\npeer_a_converged={}\npeer_b_converged={}\n"
               "total_ops_exchanged={}\ncausal_lamport_clock={}\nconverged={}\n",
               r.peer_a_initial, r.peer_b_initial, r.peer_a_converged, r.peer_b_converged, r.total_ops_exchanged,
               r.causal_lamport_clock, r.converged);
    return 0;
}

// The Markdown, document and text-replica verbs; -1 when the verb is none of them.
int markdown_and_crdt_verbs(const std::vector<std::string>& args) {
    const std::string& verb = args[0];
    if (verb == "md-html" && args.size() == 2) return markdown_html(args[1]);
    if (verb == "md-docx" && args.size() == 3) return markdown_document(args[1], args[2], false);
    if (verb == "md-print" && args.size() == 3) return markdown_document(args[1], args[2], true);
    if (verb == "md-pdf" && args.size() == 3) return markdown_pdf(args[1], args[2]);
    if (verb == "crdt" && args.size() == 6) return crdt_convergence(args);
    return -1;
}

// Reads stdin to its end without skipping whitespace, so line breaks and indentation reach the
// parsers unchanged. Each verb calls it at most once, since a second call would find the stream
// already drained.
std::string read_stdin() { return {std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()}; }

// dump(-1) prints the view compactly on one line. The replace handler substitutes U+FFFD for
// invalid UTF-8 instead of throwing, so bad input text still yields output.
void print_view(const nlohmann::ordered_json& view) {
    fmt::print("{}\n", view.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

// Gives the title only when exactly one argument follows the verb. Callers reach it only after
// checking that there are at most two arguments.
std::optional<std::string> optional_arg(const std::vector<std::string>& args) {
    return args.size() == 2 ? std::optional(args[1]) : std::nullopt;
}

// Both the error code and the end pointer are checked, so the whole argument must be digits: "3"
// is accepted, while "3x", "" and "-1" end with exit 1. The index is passed to
// calc_render_chart_svg along with the parsed workbook, and any error it reports is printed.
int chart_svg(const std::string& index_text) {
    size_t index = 0;
    const auto [end, ec] = std::from_chars(index_text.data(), index_text.data() + index_text.size(), index);
    if (ec != std::errc{} || end != index_text.data() + index_text.size()) return fail("INDEKS harus bilangan bulat");
    const auto svg = calc_render_chart_svg(calc_dsl_parse(read_stdin()), index);
    if (!svg) return fail(svg.error());
    fmt::print("{}", svg.value());
    return 0;
}

// The workbook parsed from stdin is converted to an XLSX workbook, packaged, and written to `out`
// in one pass.
int calc_xlsx(const std::string& out) {
    int err = 0;
    if (!write_file_bytes(out, xlsx_write_package(calc_workbook_to_xlsx(calc_dsl_parse(read_stdin()))), err))
        return fail(out + ": " + os_error_text(err));
    return 0;
}

// The editor languages' verbs, each reading its text on stdin; -1 when the
// verb is none of them.
int editor_language_verbs(const std::vector<std::string>& args) {
    const std::string& verb = args[0];
    const bool bare = args.size() == 1;
    const bool optional_title = args.size() <= 2;
    if (verb == "doc-html" && bare) {
        fmt::print("{}", doc_dsl_render_html(doc_dsl_parse(read_stdin()).value()));
    } else if (verb == "doc-md-html" && optional_title) {
        fmt::print("{}", doc_dsl_render_html(doc_dsl_import_markdown(read_stdin(), optional_arg(args))));
    } else if (verb == "calc-json" && bare) {
        print_view(calc_workbook_to_json_value(calc_dsl_parse(read_stdin())));
    } else if (verb == "calc-svg" && args.size() == 2) {
        return chart_svg(args[1]);
    } else if (verb == "calc-xlsx" && args.size() == 2) {
        return calc_xlsx(args[1]);
    } else if (verb == "deck-json" && bare) {
        print_view(impress_deck_to_json_value(impress_parse_dsl(read_stdin())));
    } else if (verb == "deck-md-json" && optional_title) {
        print_view(impress_deck_to_json_value(impress_import_markdown(read_stdin(), optional_arg(args))));
    } else if (verb == "pdfdsl-json" && bare) {
        // pdf_dsl_parse is the one parser here whose failure is reported. Its error text goes to
        // stderr with exit 1.
        const auto document = pdf_dsl_parse(read_stdin());
        if (!document) return fail(document.error());
        print_view(pdf_dsl_document_to_json_value(document.value()));
    } else {
        return -1;
    }
    return 0;
}

// Every kind is checked against the arguments. With the wrong argument count or an unknown kind,
// no entry matches and the loop ends in the usage line with exit 2. Stdin is read only once a kind
// has matched, so a usage error leaves the input unread.
int diagram_probe(const std::vector<std::string>& args) {
    const std::pair<const char*, Json (*)(std::string_view)> kinds[] = {
        {"flowchart", flowchart_json}, {"sequence", sequence_json}, {"state", state_json},
        {"er", er_json},               {"pie", pie_json},           {"gantt", gantt_json},
    };
    for (const auto& [kind, to_json] : kinds) {
        if (args.size() != 2 || args[1] != kind) continue;
        const std::string text = read_stdin();
        // The dump uses the same compact, replace-on-bad-UTF-8 form as print_view.
        fmt::print("{}\n", to_json(text).dump(-1, ' ', false, Json::error_handler_t::replace));
        return 0;
    }
    fmt::print(stderr, "pemakaian: office_probe diagram flowchart|sequence|state|er|pie|gantt < TEKS\n");
    return 2;
}

// Reads the record from the JSON and writes it back; the failure's text in
// `error` otherwise.
template <auto Read, auto Write>
RecordJson record_round_trip(const RecordJson& in, std::string& error) {
    // Read and Write are template arguments, so each instantiation is an ordinary function with
    // the same signature and can be stored as a plain function pointer in RecordType. On failure
    // the error text is moved into `error` and JSON null is returned.
    auto value = Read(in);
    if (!value) {
        error = value.release_error();
        return nullptr;
    }
    return Write(value.value());
}

// For enumerations the codec's own read and write are used, through the same round-trip template
// as the records.
template <typename E>
constexpr auto enum_round_trip = record_round_trip<&records::Codec<E>::read, &records::Codec<E>::write>;

struct RecordType {
    std::string_view name;
    RecordJson (*round_trip)(const RecordJson&, std::string&);
};

// record_probe searches this table linearly with an exact, case-sensitive comparison of names, and
// the first match wins. Adding a type means adding one entry that pairs its reader with its
// writer.
constexpr RecordType kRecordTypes[] = {
    {"DocxDocument", record_round_trip<docx_document_from_json_value, docx_document_serialize>},
    {"DocxElement", record_round_trip<docx_element_from_json_value, docx_element_serialize>},
    {"TextRun", record_round_trip<text_run_from_json_value, text_run_serialize>},
    {"TextStyle", record_round_trip<text_style_from_json_value, text_style_serialize>},
    {"ColumnAlignment", enum_round_trip<ColumnAlignment>},
    {"DigitalSignature", record_round_trip<digital_signature_from_json_value, digital_signature_serialize>},
    {"DocumentWatermark", record_round_trip<document_watermark_from_json_value, document_watermark_serialize>},
    {"PdfDocument", record_round_trip<pdf_document_from_json_value, pdf_document_serialize>},
    {"PdfPage", record_round_trip<pdf_page_from_json_value, pdf_page_serialize>},
    {"PdfElement", record_round_trip<pdf_element_deserialize, pdf_element_serialize>},
    {"PageSize", record_round_trip<page_size_deserialize, page_size_serialize>},
    {"PdfBookmark", record_round_trip<pdf_bookmark_from_json_value, pdf_bookmark_serialize>},
    {"PdfLinkAnnotation", record_round_trip<pdf_link_annotation_from_json_value, pdf_link_annotation_serialize>},
    {"TarvoWorkspace", record_round_trip<workspace_from_json_value, workspace_serialize>},
    {"TarvoDrive", record_round_trip<drive_from_json_value, drive_serialize>},
    {"DriveFile", record_round_trip<drive_file_from_json_value, drive_file_serialize>},
    {"DriveRole", enum_round_trip<DriveRole>},
    {"CollabSession", record_round_trip<collab_session_from_json_value, collab_session_serialize>},
    {"CollabUser", record_round_trip<collab_user_from_json_value, collab_user_serialize>},
    {"DocumentReviewSession",
     record_round_trip<document_review_session_from_json_value, document_review_session_serialize>},
    {"TrackChange", record_round_trip<track_change_from_json_value, track_change_serialize>},
    {"ThreadedComment", record_round_trip<threaded_comment_from_json_value, threaded_comment_serialize>},
    {"ChangeType", enum_round_trip<ChangeType>},
    {"TextCrdt", record_round_trip<text_crdt_from_json_value, text_crdt_serialize>},
    {"LogicalClock", record_round_trip<logical_clock_from_json_value, logical_clock_serialize>},
    {"FractionalIndex", record_round_trip<fractional_index_from_json_value, fractional_index_serialize>},
    {"CrdtChar", record_round_trip<crdt_char_from_json_value, crdt_char_serialize>},
    {"PptxPresentation", record_round_trip<pptx_presentation_from_json_value, pptx_presentation_write>},
    {"PptxSlide", record_round_trip<pptx_slide_from_json_value, pptx_slide_write>},
    {"MetricKpiCard", record_round_trip<metric_kpi_card_from_json_value, metric_kpi_card_write>},
    {"SlideLayout", enum_round_trip<SlideLayout>},
    {"SlideTheme", enum_round_trip<SlideTheme>},
    {"XlsxWorkbook", record_round_trip<xlsx_workbook_from_json_value, xlsx_workbook_serialize>},
    {"Worksheet", record_round_trip<worksheet_from_json_value, worksheet_serialize>},
    {"CellFormat", record_round_trip<cell_format_from_json_value, cell_format_serialize>},
    {"CellValue", record_round_trip<cell_value_from_json_value, cell_value_serialize>},
    {"LatexDocument", record_round_trip<latex_document_from_json_value, latex_document_serialize>},
    {"LatexElement", record_round_trip<latex_element_deserialize, latex_element_serialize>},
};

void print_json(const RecordJson& json) {
    fmt::print("{}\n", json.dump(-1, ' ', false, RecordJson::error_handler_t::replace));
}

// parse with a null callback and exceptions turned off returns a discarded value on bad JSON
// instead of throwing, and that case is checked first. After the round trip, a failure is
// recognised by a non-empty error text, not by the returned value.
int record_probe(const std::string& type) {
    for (const RecordType& t : kRecordTypes) {
        if (t.name != type) continue;
        const std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
        RecordJson in = RecordJson::parse(text, nullptr, false);
        if (in.is_discarded()) return fail("masukan bukan JSON yang sah");
        std::string error;
        const RecordJson out = t.round_trip(in, error);
        if (!error.empty()) return fail(error);
        print_json(out);
        return 0;
    }
    // A type name not found in the table ends with exit 1 and names the type that was asked for.
    return fail("jenis rekaman tidak dikenal: " + type);
}

// The record verbs; -1 when the verb is none of them.
int record_verbs(const std::vector<std::string>& args) {
    const std::string& verb = args[0];
    if (verb == "record" && args.size() == 2) return record_probe(args[1]);
    // The four arguments go to collab_session_new in the order ROOM, DOC, CLIENT, USER, and the
    // new session is printed through its serializer.
    if (verb == "collab-new" && args.size() == 5) {
        print_json(collab_session_serialize(collab_session_new(args[1], args[2], args[3], args[4])));
        return 0;
    }
    if (verb == "latex-new" && args.size() == 3) {
        print_json(latex_document_serialize(latex_document_new(args[1], args[2])));
        return 0;
    }
    return -1;
}

// The deck record read from stdin and written by `render` to the file.
int deck_file(std::string (*render)(const PptxPresentation&), const std::string& out) {
    const RecordJson in = RecordJson::parse(read_stdin(), nullptr, false);
    if (in.is_discarded()) return fail("masukan bukan JSON yang sah");
    const auto deck = pptx_presentation_from_json_value(in);
    if (!deck) return fail(deck.error());
    int err = 0;
    if (!write_file_bytes(out, render(deck.value()), err)) return fail(out + ": " + os_error_text(err));
    return 0;
}

// The presentation verbs; -1 when the verb is none of them.
int presentation_verbs(const std::vector<std::string>& args) {
    const std::string& verb = args[0];
    if (verb == "pptx" && args.size() == 2) return deck_file(pptx_write_package, args[1]);
    if (verb == "deck-viewer" && args.size() == 2) return deck_file(deck_render_html_viewer, args[1]);
    if (verb == "deck-dsl" && args.size() == 1) {
        fmt::print("{}", deck_to_slide_dsl(impress_parse_dsl(read_stdin())));
        return 0;
    }
    if (verb == "deck-svg" && args.size() == 2) {
        uint64_t index = 0;
        // The same full-argument check as chart_svg applies, here into a 64-bit unsigned index.
        // The whole argument must be digits, so "2" is accepted and "2 " is not.
        const auto [end, ec] = std::from_chars(args[1].data(), args[1].data() + args[1].size(), index);
        if (ec != std::errc{} || end != args[1].data() + args[1].size()) return fail("INDEKS harus bilangan bulat");
        const auto svg = slide_render_svg(impress_parse_dsl(read_stdin()), index);
        if (!svg) return fail(svg.error());
        fmt::print("{}", svg.value());
        return 0;
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    // args leaves out the program name, so args[0] is the verb. With no arguments the verb is
    // empty, no branch matches, and the usage text ends the run with exit 1.
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::string verb = args.empty() ? "" : args[0];
    // diagram is checked first and returns whatever its argument count. Its own usage error exits
    // with 2 rather than going through the general usage text.
    if (verb == "diagram") return diagram_probe(args);

    if (verb == "pdf-new" && args.size() == 3) return write_pdf(pdf_document_new(args[1]), args[2]);
    if (verb == "pdf-text" && args.size() == 4) {
        PdfDocument doc = pdf_document_new(args[1]);
        // The text is placed on the document's current page at x 50, y 700 in size 11. The page
        // layout comes from pdf_document_new.
        pdf_page_add_text_default_color(pdf_current_page(doc).elements, args[2], 50, 700, 11, false);
        return write_pdf(doc, args[3]);
    }
    if (verb == "pdf-table" && args.size() == 2) return table_document(args[1]);
    // qr and qr-svg share the same arity. The verb alone decides whether the output is SVG or PDF.
    if ((verb == "qr" || verb == "qr-svg") && args.size() == 3) return qr_document(args[1], args[2], verb == "qr-svg");
    if (verb == "pdf-extract" && args.size() == 2) return extract(args[1]);
    // The dispatchers index args[0], hence the emptiness check. They are tried in order, and the
    // first to return 0 or more ends the run. Each returns -1 only when it has no verb of that
    // name and arity, so the verbs must stay distinct across them.
    if (!args.empty()) {
        if (const int rc = sheet_and_zip_verbs(args); rc >= 0) return rc;
        if (const int rc = markdown_and_crdt_verbs(args); rc >= 0) return rc;
        if (const int rc = record_verbs(args); rc >= 0) return rc;
        if (const int rc = editor_language_verbs(args); rc >= 0) return rc;
        if (const int rc = presentation_verbs(args); rc >= 0) return rc;
    }
    // This is reached when no dispatcher recognised the verb and arity. The text is printed
    // through fail, so the exit status is 1.
    return fail("pemakaian: office_probe pdf-new JUDUL KELUAR | pdf-text JUDUL TEKS KELUAR | pdf-table KELUAR | "
                "qr DATA KELUAR | qr-svg DATA KELUAR | pdf-extract BERKAS | formula RUMUS CSV | csv-xlsx JUDUL CSV KELUAR | "
                "zip-pack KELUAR NAMA... | zip-list BERKAS | md-html MD | md-docx MD KELUAR | md-print MD KELUAR | md-pdf MD KELUAR | "
                "crdt DASAR POS_A TEKS_A POS_B TEKS_B | record JENIS < JSON | "
                "collab-new RUANG DOKUMEN KLIEN PENGGUNA | latex-new JUDUL PENULIS | pptx KELUAR < JSON | "
                "deck-viewer KELUAR < JSON | deck-dsl < DSL | deck-svg INDEKS < DSL");
}
