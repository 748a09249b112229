// Results as a header and rows of cell texts, for the table and CSV formats.
// Column names are the JSON member names, so the same --fields names work
// for every format.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/result.h"
#include "platform/core/error.h"
#include "platform/core/time.h"
#include "platform/json/value.h"
#include "tervano/types.h"

namespace tv::app {

struct TableData {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  bool operator==(const TableData&) const = default;
};

// A table whose cells are made when they are read, so that a large result
// can be written out without holding every cell at once. It refers to the
// result it was made from, which must outlive it.
struct TableSource {
  // Appends the text of the cell in the given row.
  using CellFn = std::function<void(size_t row, std::string& out)>;
  std::vector<std::string> header;
  size_t rows = 0;
  std::vector<CellFn> columns;  // one per header name
  // The one cell is the value as indented JSON of our own making: its
  // strings are escaped already and its line breaks are layout.
  bool json_text = false;

  // Replaces `out` with the text of one cell.
  void Cell(size_t row, size_t col, std::string& out) const {
    out.clear();
    columns[col](row, out);
  }
  TableData Materialize() const;
};

// The same table as toTableData, selection applied, with cells made on demand.
Result<TableSource> tableSource(const OutputValue& v, const std::vector<std::string>& fields);

// Chooses columns by the exact kind of the result: records, lists and pages
// of records by the columns the record declares (TableColumns), generic
// objects by their members. Kinds without columns of their own become one
// "json" cell holding the value as indented JSON; only
// that encoding can fail ("render table fallback: ...").
Result<TableData> toTableData(const OutputValue& v, const std::vector<std::string>& fields);

// Selects columns by header name in the order of the selection; unknown
// names are skipped, a repeated name repeats the column. When nothing
// matches, everything is kept.
TableData projectTable(TableData t, const std::vector<std::string>& fields);

// Cell texts. Absent values and JSON null give an empty text, texts and
// literal numbers themselves, anything else its compact JSON.
std::string stringify(const json::Value& v);
std::string stringify(const json::Object& v);
std::string stringify(std::string_view s);
std::string stringify(const PackedStringMap& m);
std::string stringify(const std::optional<tervano::SupportResistance>& sr);
// RFC 3339 to the second, in the timestamp's own offset.
std::string timestampCell(const Time& t);
// Decimal, or empty when absent.
std::string counter(const std::optional<int64_t>& n);

}  // namespace tv::app
