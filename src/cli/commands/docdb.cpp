// Each run opens the store (creating its folder) before it reads the JSON
// text, does one thing and prints it.  An insert is reported only once its
// change-log line is on disk.
#include "cli/commands/docdb.hpp"

#include <fmt/format.h>

#include "base/colour.hpp"
#include "cli/commands/framed_screen.hpp"
#include "cli/solutions/status_screen.hpp"
#include "zovizavav/docdb/store.hpp"

namespace tarvo {

namespace {

using args::ArgKind;
using args::ArgSpec;
using args::ValueType;
using db::JsonValue;

// The collection name, the first positional of all three data subcommands; the true after its
// value name also marks the document and the pipeline, while the filter of cari has false and a
// default.
constexpr ArgSpec kDocdbKoleksi{"koleksi", ArgKind::Positional, 0, "KOLEKSI", true, {}, ValueType::Text};
// The -d option gives the store's data folder as a path, with the relative default
// ./tarvo_docdb_data taken from the folder the command runs in.
constexpr ArgSpec kDocdbData{"data", ArgKind::Option, 'd', "DATA", false, args::default_text("./tarvo_docdb_data"),
                        ValueType::Path};
constexpr ArgSpec kSisipArgs[] = {
    kDocdbKoleksi, {"json_str", ArgKind::Positional, 0, "DOKUMEN_JSON", true, {}, ValueType::Text}, kDocdbData};
constexpr ArgSpec kCariArgs[] = {
    kDocdbKoleksi, {"filter_str", ArgKind::Positional, 0, "FILTER_JSON", false, args::default_text("{}"), ValueType::Text},
    kDocdbData};
constexpr ArgSpec kAgregasiArgs[] = {
    kDocdbKoleksi, {"pipeline_str", ArgKind::Positional, 0, "PIPELINE_JSON", true, {}, ValueType::Text}, kDocdbData};

constexpr args::CommandSpec kDocdbCommands[] = {
    {"sisip", "Menyisipkan dokumen JSON ke dalam koleksi", kSisipArgs},
    {"cari", "Mencari dokumen dengan filter kueri MongoDB", kCariArgs},
    {"agregasi", "Menjalankan Aggregation Pipeline ($match, $group, $sort)", kAgregasiArgs},
    {"status", "Status infrastruktur Document NoSQL Database"},
};

constexpr TextStyle kDocdbGood{Colour::BrightGreen, true};

constexpr StatusRow kDocdbStatusRows[] = {
    {"  Query Engine Operators : ", "AKTIF ($eq, $gt, $in, $regex, $and, $or)"},
    {"  Atomic Update Modifiers: ", "AKTIF ($set, $inc, $push, $addToSet, $unset)"},
    {"  Aggregation Framework  : ", "AKTIF ($match, $group, $sort, $project, $unwind)"},
    {"  Secondary B-Tree Index : ", "AKTIF (Unique Constraints & Dot Notation)"},
    {"  Change Streams Engine  : ", "AKTIF (Real-Time PubSub Event Broadcast)"},
};


// The JSON reader's value, or its error text without the library's tag.
Result<JsonValue, std::string> parse_docdb_json(const std::string& text) {
    try {
        return JsonValue::parse(text);
    } catch (const JsonValue::exception& e) {
        std::string_view what = e.what();
        if (what.starts_with("[json.exception.")) what.remove_prefix(what.find("] ") + 2);
        return Err(std::string(what));
    }
}

void print_entries(std::FILE* out, const std::vector<JsonValue>& docs) {
    // Numbers the entries from 1 and pretty-prints each with two-space indentation; an empty list
    // prints nothing between head and foot.
    for (size_t i = 0; i < docs.size(); ++i) fmt::print(out, "[{}] {}\n", i + 1, docs[i].dump(2));
}

int run_docdb(const DocdbSisip& c, std::FILE* out, std::FILE* err) {
    // The order is fixed as store, JSON, collection, insert, and each failure returns 1 via
    // failure_line, so a malformed document is reported only after the store is opened.
    auto store = db::cli_docdb_open(c.data);
    if (store.is_err()) return failure_line(out, err, "Gagal membuka TarvoDocDB: ", store.error());
    auto doc = parse_docdb_json(c.json_str);
    if (doc.is_err()) return failure_line(out, err, "Format JSON tidak valid: ", doc.error());
    auto coll = db::docdb_collection_open(store.value(), c.koleksi);
    if (coll.is_err()) return failure_line(out, err, "Gagal membuka koleksi: ", coll.error());
    // release_value moves the parsed document into the insert, so doc is not used after this; the
    // result carries the _id printed below.
    auto id = db::docdb_insert(*coll.value(), doc.release_value());
    if (id.is_err()) return failure_line(out, err, "Gagal menyisipkan dokumen: ", id.error());
    fmt::print(out, "{}\n",
               paint_for(out,
                         fmt::format("✅ Dokumen berhasil disisipkan ke koleksi '{}' dengan _id: {}", c.koleksi,
                                     id.value()),
                         kDocdbGood));
    return 0;
}

int run_docdb(const DocdbCari& c, std::FILE* out, std::FILE* err) {
    auto store = db::cli_docdb_open(c.data);
    if (store.is_err()) return failure_line(out, err, "Gagal membuka TarvoDocDB: ", store.error());
    auto filter = parse_docdb_json(c.filter_str);
    if (filter.is_err()) return failure_line(out, err, "Format filter JSON tidak valid: ", filter.error());
    auto coll = db::docdb_collection_open(store.value(), c.koleksi);
    if (coll.is_err()) return failure_line(out, err, "Gagal membuka koleksi: ", coll.error());
    // The find returns a plain vector with no error case, so once the collection is open this
    // subcommand returns 0, and its size is the count in the head.
    const std::vector<JsonValue> docs = db::docdb_find(*coll.value(), filter.value());
    print_screen_head(out, fmt::format("  🍃 HASIL PENCARIAN DOKUMEN [Koleksi: {}] ({} Ditemukan)", c.koleksi, docs.size()));
    print_entries(out, docs);
    print_screen_foot(out);
    return 0;
}

int run_docdb(const DocdbAgregasi& c, std::FILE* out, std::FILE* err) {
    auto store = db::cli_docdb_open(c.data);
    if (store.is_err()) return failure_line(out, err, "Gagal membuka TarvoDocDB: ", store.error());
    auto pipeline = parse_docdb_json(c.pipeline_str);
    if (pipeline.is_err()) return failure_line(out, err, "Format pipeline JSON tidak valid: ", pipeline.error());
    std::vector<JsonValue> stages;
    // An array gives one stage per element, copied in order, so [{"$match":{}},{"$sort":{}}]
    // yields two stages; any other value, such as a lone {"$match":{}}, is moved in as the only
    // stage.
    if (pipeline.value().is_array()) stages.assign(pipeline.value().begin(), pipeline.value().end());
    else stages.push_back(pipeline.release_value());
    // The aggregation receives the store and the collection name rather than an opened collection.
    auto rows = db::docdb_aggregate(store.value(), c.koleksi, stages);
    if (rows.is_err()) return failure_line(out, err, "Gagal menjalankan agregasi: ", rows.error());
    print_screen_head(out, fmt::format("  📊 HASIL AGREGASI DOKUMEN [Koleksi: {}] ({} Baris)", c.koleksi, rows.value().size()));
    print_entries(out, rows.value());
    print_screen_foot(out);
    return 0;
}

int run_docdb(const DocdbStatus&, std::FILE* out, std::FILE*) {
    print_status_screen(out, "  🍃 STATUS BASIS DATA DOKUMEN TARVODOCDB (MONGODB COMPATIBLE)", kDocdbStatusRows);
    return 0;
}

}  // namespace

const args::NestedSpec kDocdbSubcommands{true, kDocdbCommands};

Result<DocdbCommand, args::ParseError> cli_docdb_args_from_matches(const NestedCommand& nested) {
    // text yields missing_argument for an absent id, and TRY returns that error at once. Braced
    // initializers run left to right, so if both koleksi and the document are missing, koleksi is
    // the one reported.
    auto text = [&](std::string_view id) -> Result<std::string, args::ParseError> {
        if (auto v = nested.matches.get_string(id)) return *v;
        return Err(missing_argument(id));
    };
    if (nested.name == "sisip")
        return DocdbCommand{DocdbSisip{TRY(text("koleksi")), TRY(text("json_str")), TRY(text("data"))}};
    if (nested.name == "cari")
        return DocdbCommand{DocdbCari{TRY(text("koleksi")), TRY(text("filter_str")), TRY(text("data"))}};
    if (nested.name == "agregasi")
        return DocdbCommand{DocdbAgregasi{TRY(text("koleksi")), TRY(text("pipeline_str")), TRY(text("data"))}};
    if (nested.name == "status") return DocdbCommand{DocdbStatus{}};
    return Err(unrecognized_subcommand(nested.name));
}

int cli_docdb_command(const DocdbCommand& command, std::FILE* out, std::FILE* err) {
    // std::visit calls the run_docdb overload whose parameter type matches the alternative held.
    return std::visit([&](const auto& c) { return run_docdb(c, out, err); }, command);
}

int handle_docdb(const CliCommand& command, const Cli&) {
    // Dereferences command.nested, so it must be present; a reading error goes to
    // report_reader_error, whose value becomes the exit status.
    auto sub = cli_docdb_args_from_matches(*command.nested);
    if (!sub.is_ok()) return report_reader_error(sub.error());
    return cli_docdb_command(sub.value(), stdout, stderr);
}

}  // namespace tarvo
