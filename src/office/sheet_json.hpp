// The JSON form of workbooks: records keyed by field name in field order (or
// positional arrays when read); a cell value as {"Number": 5.0} or "Empty";
// the cells and formats of a sheet as objects whose member names are
// "row,column" in decimal ("3,2"), written in ascending (row, column) order.
#pragma once

#include <string>

#include "office/records/record_codec.hpp"
#include "office/sheet.hpp"

namespace tarvo::office {

ReadResult<XlsxWorkbook> xlsx_workbook_from_json_value(const RecordJson& json);
ReadResult<Worksheet> worksheet_from_json_value(const RecordJson& json);
ReadResult<CellFormat> cell_format_from_json_value(const RecordJson& json);
ReadResult<CellValue> cell_value_from_json_value(const RecordJson& json);

RecordJson xlsx_workbook_serialize(const XlsxWorkbook& workbook);
RecordJson worksheet_serialize(const Worksheet& sheet);
RecordJson cell_format_serialize(const CellFormat& format);
RecordJson cell_value_serialize(const CellValue& value);

}  // namespace tarvo::office
