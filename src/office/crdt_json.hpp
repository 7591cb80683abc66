// The JSON form of a text replica: records keyed by field name in field order
// (or positional arrays when read); a character as a string of exactly one
// scalar value; counters as exact 64-bit integers.
#pragma once

#include <string>

#include "office/crdt.hpp"
#include "office/records/record_codec.hpp"

namespace tarvo::office {

ReadResult<TextCrdt> text_crdt_from_json_value(const RecordJson& json);
ReadResult<LogicalClock> logical_clock_from_json_value(const RecordJson& json);
ReadResult<FractionalIndex> fractional_index_from_json_value(const RecordJson& json);
ReadResult<CrdtChar> crdt_char_from_json_value(const RecordJson& json);

RecordJson text_crdt_serialize(const TextCrdt& replica);
RecordJson logical_clock_serialize(const LogicalClock& clock);
RecordJson fractional_index_serialize(const FractionalIndex& index);
RecordJson crdt_char_serialize(const CrdtChar& character);

namespace records {
template <>
struct Codec<TextCrdt> : FunctionCodec<TextCrdt, text_crdt_from_json_value, text_crdt_serialize> {};
}  // namespace records

}  // namespace tarvo::office
