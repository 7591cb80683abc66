// The field tables of the text replica's records.
#include "office/crdt_json.hpp"

namespace tarvo::office {

namespace records {
// These specializations send a LogicalClock, FractionalIndex or CrdtChar field inside another
// record through the read and serialize functions below, so each nested record is read and written
// with its own field table.
template <>
struct Codec<LogicalClock> : FunctionCodec<LogicalClock, logical_clock_from_json_value, logical_clock_serialize> {};
template <>
struct Codec<FractionalIndex>
    : FunctionCodec<FractionalIndex, fractional_index_from_json_value, fractional_index_serialize> {};
template <>
struct Codec<CrdtChar> : FunctionCodec<CrdtChar, crdt_char_from_json_value, crdt_char_serialize> {};
}  // namespace records

namespace {

// Each table gives the fields in the order write_record emits them, which is also their position
// when a record is read from a positional array.
constexpr records::Field<LogicalClock> kLogicalClockFields[] = {records::field<&LogicalClock::counter>("counter")};

constexpr records::Field<FractionalIndex> kFractionalIndexFields[] = {
    records::field<&FractionalIndex::path>("path"),
    records::field<&FractionalIndex::client_id>("client_id"),
};

constexpr records::Field<CrdtChar> kCrdtCharFields[] = {
    records::field<&CrdtChar::id>("id"),
    records::field<&CrdtChar::character>("character"),
    records::field<&CrdtChar::is_deleted>("is_deleted"),
    records::field<&CrdtChar::lamport>("lamport"),
};

// The clock field goes through the LogicalClock codec specialized above.
constexpr records::Field<TextCrdt> kTextCrdtFields[] = {
    records::field<&TextCrdt::client_id>("client_id"),
    records::field<&TextCrdt::clock>("clock"),
    records::field<&TextCrdt::characters>("characters"),
};

}  // namespace

// Reading returns a ReadResult, so a malformed record is reported to the caller instead of
// producing a half-filled replica; the string passed beside the table names the record type being
// read.
ReadResult<TextCrdt> text_crdt_from_json_value(const RecordJson& json) {
    return records::read_record<TextCrdt>(json, "TextCrdt", kTextCrdtFields);
}
ReadResult<LogicalClock> logical_clock_from_json_value(const RecordJson& json) {
    return records::read_record<LogicalClock>(json, "LogicalClock", kLogicalClockFields);
}
ReadResult<FractionalIndex> fractional_index_from_json_value(const RecordJson& json) {
    return records::read_record<FractionalIndex>(json, "FractionalIndex", kFractionalIndexFields);
}
ReadResult<CrdtChar> crdt_char_from_json_value(const RecordJson& json) {
    return records::read_record<CrdtChar>(json, "CrdtChar", kCrdtCharFields);
}

// Writing takes no type name and returns the RecordJson directly, since every field of an existing
// value can be written.
RecordJson text_crdt_serialize(const TextCrdt& replica) {
    return records::write_record<TextCrdt>(replica, kTextCrdtFields);
}
RecordJson logical_clock_serialize(const LogicalClock& clock) {
    return records::write_record<LogicalClock>(clock, kLogicalClockFields);
}
RecordJson fractional_index_serialize(const FractionalIndex& index) {
    return records::write_record<FractionalIndex>(index, kFractionalIndexFields);
}
RecordJson crdt_char_serialize(const CrdtChar& character) {
    return records::write_record<CrdtChar>(character, kCrdtCharFields);
}

}  // namespace tarvo::office
