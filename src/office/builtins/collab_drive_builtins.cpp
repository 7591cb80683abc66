// The collaborative text, collaboration room, drive and workspace builtins.
// None fails: an argument of the wrong kind takes its default and a record
// that does not read its fallback.
#include "office/builtins/collab_drive_builtins.hpp"

#include "office/builtins/record_values.hpp"
#include "office/collab/collab_page.hpp"
#include "office/crdt_json.hpp"
#include "office/drive/drive.hpp"
#include "office/records/collab_records.hpp"

namespace tarvo::office {

namespace {

// Reads argument 0 as a text replica record through record_argument. A missing or unreadable
// record becomes an empty replica whose first field is "klien", the same shape
// builtin_crdt_teks_buat builds.
TextCrdt replica_argument(const CallContext& cx, std::span<const Value> args) {
    return record_argument<TextCrdt>(cx, args, 0, text_crdt_from_json_value, [] { return TextCrdt{"klien", {}, {}}; });
}

}  // namespace

// Argument 0 (default "klien-1") fills the first field of a replica with no characters. The
// replica is returned serialized as a record.
EvalResult builtin_crdt_teks_buat(CallContext&, std::span<const Value> args) {
    return record_value(text_crdt_serialize(TextCrdt{text_argument(args, 0, "klien-1"), {}, {}}));
}

EvalResult builtin_crdt_teks_sisip(CallContext& cx, std::span<const Value> args) {
    // The replica is parsed into a fresh copy, so the caller's record is not changed. The returned
    // record is the new state.
    TextCrdt replica = replica_argument(cx, args);
    // Argument 1 is the index (default 0) and argument 2 is the inserted text (default empty).
    crdt_insert_text(replica, count_argument(args, 1, 0), text_argument(args, 2, ""));
    return record_value(text_crdt_serialize(replica));
}

// Deleting at one index again and again removes a run; once nothing visible
// is left there, further repetitions would change nothing.
EvalResult builtin_crdt_teks_hapus(CallContext& cx, std::span<const Value> args) {
    TextCrdt replica = replica_argument(cx, args);
    // The index defaults to 0 and the count to 1. A count of 0 returns the replica re-serialized
    // and otherwise unchanged.
    const uint64_t index = count_argument(args, 1, 0);
    const uint64_t count = count_argument(args, 2, 1);
    // Each pass deletes at the same index. For example, with visible text "abcdef", index 1 and
    // count 3 remove b, c and d, leaving "aef".
    for (uint64_t k = 0; k < count; ++k)
        if (!crdt_delete_at(replica, index)) break;
    return record_value(text_crdt_serialize(replica));
}

EvalResult builtin_crdt_teks_baca(CallContext& cx, std::span<const Value> args) {
    std::string text;
    // Unlike the other builtins, this one has no fallback replica. An argument that does not parse
    // as a replica yields empty text.
    if (auto json = argument_json(cx, args, 0)) {
        if (auto replica = text_crdt_from_json_value(*json)) crdt_visible_text(replica.value().characters, text);
    }
    return Value::text(std::move(text));
}

EvalResult builtin_crdt_sesi_buat(CallContext&, std::span<const Value> args) {
    // Argument 2 (default "host") is passed twice: as the third and as the fourth parameter of
    // collab_session_new.
    const std::string client = text_argument(args, 2, "host");
    return record_value(collab_session_serialize(
        collab_session_new(text_argument(args, 0, "room-1"), text_argument(args, 1, "Dokumen"), client, client)));
}

EvalResult builtin_crdt_sesi_render_html(CallContext& cx, std::span<const Value> args) {
    // An unreadable session argument is replaced by a fresh session named "room"/"doc", so a page
    // is still rendered.
    const CollabSession session = record_argument<CollabSession>(
        cx, args, 0, collab_session_from_json_value, [] { return collab_session_new("room", "doc", "host", "host"); });
    return Value::text(collab_render_html_page(session));
}

EvalResult builtin_tarvodrive_buat(CallContext&, std::span<const Value> args) {
    // Argument 0 names the new drive (default "DriveUtama").
    return record_value(drive_serialize(drive_new(text_argument(args, 0, "DriveUtama"))));
}

// The drive is uploaded into as a copy and not handed back: the program's
// value stays as it was.
EvalResult builtin_tarvodrive_unggah(CallContext& cx, std::span<const Value> args) {
    TarvoDrive drive =
        record_argument<TarvoDrive>(cx, args, 0, drive_from_json_value, [] { return drive_new("Drive"); });
    // The upload runs with "admin" as its last argument. When the upload fails, file_id is the
    // empty string.
    auto id = drive_upload_file(drive, text_argument(args, 1, "berkas.txt"), text_argument(args, 2, ""), "admin");
    Value result = Value::map();
    map_insert(result, "file_id", Value::text(id ? id.release_value() : std::string()));
    // Counts the files of the local copy after the upload, so it includes the new file when the
    // upload succeeded.
    map_insert(result, "total_berkas", Value::number(static_cast<double>(drive.files.size())));
    return result;
}

EvalResult builtin_tarvoworkspace_buat(CallContext&, std::span<const Value> args) {
    // Arguments 0 and 1 default to "TarvoWorkspace" and "Tarvo Enterprise". The new workspace is
    // filled with samples before it is serialized.
    return record_value(workspace_serialize(workspace_new_with_samples(
        text_argument(args, 0, "TarvoWorkspace"), text_argument(args, 1, "Tarvo Enterprise"))));
}

EvalResult builtin_tarvoworkspace_render_dashboard(CallContext& cx, std::span<const Value> args) {
    // A workspace that does not read is replaced by a sample workspace "WS"/"Org", so a dashboard
    // is still rendered.
    const TarvoWorkspace workspace = record_argument<TarvoWorkspace>(
        cx, args, 0, workspace_from_json_value, [] { return workspace_new_with_samples("WS", "Org"); });
    return Value::text(workspace_render_dashboard_html(workspace));
}

}  // namespace tarvo::office
