// The field tables of the workbook records, and the cell maps keyed by
// "row,column".
#include "office/sheet_json.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

namespace tarvo::office {

namespace records {

// The codec for a cell value reads and writes it through the two functions defined below, so the
// cell maps and the record tables can nest it by type alone.
template <>
struct Codec<CellValue> : FunctionCodec<CellValue, cell_value_from_json_value, cell_value_serialize> {};
template <>
struct Codec<CellFormat> : FunctionCodec<CellFormat, cell_format_from_json_value, cell_format_serialize> {};
// Worksheets nest the same way inside the workbook's "sheets" field.
template <>
struct Codec<Worksheet> : FunctionCodec<Worksheet, worksheet_from_json_value, worksheet_serialize> {};

namespace {

// One decimal of a "row,column" name: digits only, no leading zero but in
// "0", within 32 bits; so every key has exactly one name.
std::optional<uint32_t> cell_key_part(std::string_view digits) {
    // A leading zero is refused except in the single "0", so "03,2" fails and "3,2" is the only
    // name of key (3, 2); an empty part, as in ",2" or "3,", fails as well.
    if (digits.empty() || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
    uint32_t value = 0;
    // from_chars stops at the first non-digit (hence the end check) and reports out of range past
    // 32 bits, so "4294967296" fails; it takes no "+" sign, and no "-" for an unsigned type.
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::optional<CellKey> parse_cell_key(std::string_view name) {
    // Splits at the first comma; any further comma stays in the column part, where cell_key_part
    // refuses it, so "1,2,3" and "1, 2" both fail.
    const size_t comma = name.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    const auto row = cell_key_part(name.substr(0, comma));
    const auto col = cell_key_part(name.substr(comma + 1));
    if (!row || !col) return std::nullopt;
    return CellKey{*row, *col};
}

}  // namespace

template <typename T>
struct Codec<CellMap<T>> {
    // Anything but an object is refused, with the kind that was found named in the error.
    static ReadResult<CellMap<T>> read(const RecordJson& json) {
        if (!json.is_object()) return Err("diharapkan objek, didapat " + json_kind_text(json));
        CellMap<T> out;
        for (const auto& [name, item] : json.items()) {
            // A member name that is not a canonical "row,column" pair fails the whole map, and the
            // error shows the offending name.
            const auto key = parse_cell_key(name);
            if (!key)
                return Err(fmt::format("nama anggota {} bukan \"baris,kolom\" dua bilangan bulat 32 bit",
                                       json_shown(RecordJson(name))));
            auto value = Codec<T>::read(item);
            // The first cell whose value cannot be read ends the read, and its error is passed on
            // unchanged.
            if (!value) return Err(value.release_error());
            // Canonical names keep distinct members from landing on one key; insert_or_assign lets
            // a later entry replace an earlier one if a key does repeat. The map iterates in the
            // order items() yields.
            out.insert_or_assign(*key, value.release_value());
        }
        return out;
    }
    static RecordJson write(const CellMap<T>& map) {
        // Pointers to the entries are sorted instead of copies, so no cell value is copied just to
        // order the output.
        std::vector<const std::pair<CellKey, T>*> entries;
        entries.reserve(map.size());
        for (const auto& entry : map) entries.push_back(&entry);
        // Pairs compare by row, then column, so (2,10) comes before (3,1). Output does not depend
        // on insertion order, and two maps holding the same cells write the same JSON.
        std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
        RecordJson out = RecordJson::object();
        for (const auto* entry : entries)
            out.emplace(fmt::format("{},{}", entry->first.first, entry->first.second), Codec<T>::write(entry->second));
        return out;
    }
};

}  // namespace records

namespace {

// Index i must name CellValue::Kind value i: the reader casts the variant index straight to Kind,
// and the writer indexes this table by the kind.
constexpr std::string_view kCellValueVariants[] = {"Text", "Number", "Bool", "Formula", "Empty"};

// The table order fixes the order of members when written and the positions when a record is read
// as an array.
constexpr records::Field<CellFormat> kCellFormatFields[] = {
    records::field<&CellFormat::currency>("currency"),
    records::field<&CellFormat::percentage>("percentage"),
    records::field<&CellFormat::decimals>("decimals"),
    records::field<&CellFormat::bold>("bold"),
    records::field<&CellFormat::italic>("italic"),
    records::field<&CellFormat::background_hex>("background_hex"),
    records::field<&CellFormat::text_color_hex>("text_color_hex"),
};

// cells and formats go through the CellMap codec above; max_row and max_col are read as stored,
// not recomputed from the cells.
constexpr records::Field<Worksheet> kWorksheetFields[] = {
    records::field<&Worksheet::name>("name"),
    records::field<&Worksheet::cells>("cells"),
    records::field<&Worksheet::formats>("formats"),
    records::field<&Worksheet::max_row>("max_row"),
    records::field<&Worksheet::max_col>("max_col"),
};

constexpr records::Field<XlsxWorkbook> kXlsxWorkbookFields[] = {
    records::field<&XlsxWorkbook::title>("title"),
    records::field<&XlsxWorkbook::author>("author"),
    records::field<&XlsxWorkbook::sheets>("sheets"),
};

}  // namespace

ReadResult<XlsxWorkbook> xlsx_workbook_from_json_value(const RecordJson& json) {
    return records::read_record<XlsxWorkbook>(json, "XlsxWorkbook", kXlsxWorkbookFields);
}
ReadResult<Worksheet> worksheet_from_json_value(const RecordJson& json) {
    return records::read_record<Worksheet>(json, "Worksheet", kWorksheetFields);
}
ReadResult<CellFormat> cell_format_from_json_value(const RecordJson& json) {
    return records::read_record<CellFormat>(json, "CellFormat", kCellFormatFields);
}

// Text, Number, Bool and Formula hold one unnamed value each; the formula is
// the model's text, without the "=" that shows it in a cell.
ReadResult<CellValue> cell_value_from_json_value(const RecordJson& json) {
    // access_variant reports which of the five names the JSON carries, as an index into
    // kCellValueVariants.
    auto access = records::access_variant(json, "CellValue", kCellValueVariants);
    if (!access) return Err(access.release_error());
    const auto kind = static_cast<CellValue::Kind>(access.value().index);
    const std::string_view variant = kCellValueVariants[access.value().index];
    switch (kind) {
        case CellValue::Kind::Empty: {
            // Empty takes no payload; the bare string "Empty" that the writer produces passes this
            // check.
            auto unit = records::check_unit_payload(access.value(), "CellValue", variant);
            if (!unit) return Err(unit.release_error());
            return CellValue{};
        }
        case CellValue::Kind::Number: {
            // The payload goes through the same double codec the writer uses, so numbers survive a
            // round trip in whatever form that codec gives.
            auto number = records::read_payload<double>(access.value(), "CellValue", variant);
            if (!number) return Err(number.release_error());
            return cell_number(number.value());
        }
        case CellValue::Kind::Bool: {
            auto flag = records::read_payload<bool>(access.value(), "CellValue", variant);
            if (!flag) return Err(flag.release_error());
            return cell_bool(flag.value());
        }
        case CellValue::Kind::Text:
        // Text and Formula both carry one string, read once below; a formula is kept exactly as
        // given, with no "=" added.
        case CellValue::Kind::Formula: break;
    }
    auto text = records::read_payload<std::string>(access.value(), "CellValue", variant);
    if (!text) return Err(text.release_error());
    return kind == CellValue::Kind::Text ? cell_text(text.release_value()) : cell_formula(text.release_value());
}

RecordJson xlsx_workbook_serialize(const XlsxWorkbook& workbook) {
    return records::write_record<XlsxWorkbook>(workbook, kXlsxWorkbookFields);
}
RecordJson worksheet_serialize(const Worksheet& sheet) { return records::write_record<Worksheet>(sheet, kWorksheetFields); }
RecordJson cell_format_serialize(const CellFormat& format) {
    return records::write_record<CellFormat>(format, kCellFormatFields);
}

RecordJson cell_value_serialize(const CellValue& value) {
    // Indexing by the kind is in range for all five kinds, because the table follows the enum
    // order.
    const std::string_view name = kCellValueVariants[static_cast<size_t>(value.kind)];
    RecordJson out = RecordJson::object();
    switch (value.kind) {
        // Empty is written as a bare string rather than an object, matching the payload-free form
        // the reader accepts.
        case CellValue::Kind::Empty: return name;
        case CellValue::Kind::Number: out.emplace(name, records::Codec<double>::write(value.number)); break;
        case CellValue::Kind::Bool: out.emplace(name, value.boolean); break;
        case CellValue::Kind::Text:
        case CellValue::Kind::Formula: out.emplace(name, value.text); break;
    }
    return out;
}

}  // namespace tarvo::office
