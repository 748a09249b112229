// Results as a header and rows of cell texts, for the table and CSV formats.
// Column names are the JSON member names, so the same --fields names work
// for every format.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/core/error.h"
#include "platform/core/time.h"
#include "platform/json/value.h"
#include "tervano/types.h"

namespace tv::app {

using Selection = std::vector<std::string>;

struct TableData {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  bool operator==(const TableData&) const = default;
};

// The cells of one row as the writers read them. A text refers into the
// result itself where the cell is a text member, or else into the row's
// buffer of its column, so a cell is neither copied nor allocated per row.
struct RowCells {
  std::vector<std::string_view> text;
  std::vector<std::string> made;  // one per column, reused across rows

  // The buffer of column c, emptied, for a text made for this row; the
  // caller points text[c] at it once written.
  std::string& Made(size_t c) {
    made[c].clear();
    return made[c];
  }
};

// A table whose cells are made when they are read, so that a large result
// can be written out without holding every cell at once. It refers to the
// result it was made from, which must outlive it. Rows are made whole, one
// call each, so the kind of the result is dispatched on once per row and
// the cells of a row are made by code that knows their types.
struct TableSource {
  // Sets cells.text[i] to the text of column i in the given row; cells
  // holds one text and one buffer per header name.
  using RowFn = std::function<void(size_t row, RowCells& cells)>;
  std::vector<std::string> header;
  size_t rows = 0;
  RowFn row;
  // The one cell is the value as indented JSON of our own making: its
  // strings are escaped already and its line breaks are layout.
  bool json_text = false;
  // Every cell and header name is inert (text::IsInert), so none of them
  // holds a tab or a line feed.
  bool inert = false;

  // Replaces the texts of `cells` with those of one row; they stay valid
  // until the next call with the same cells.
  void Row(size_t r, RowCells& cells) const {
    cells.text.resize(header.size());
    cells.made.resize(header.size());
    row(r, cells);
  }
};

// The table forms of the result kinds that are not records (records, and
// lists and pages of them, are in app/record_table.h). Columns are picked by
// the selection: in its order, a repeated name repeats the column, unknown
// names are skipped, and when nothing matches every column is kept.
//
// A bare count has one column, "value"; there is nothing to select.
Result<TableSource> TableOf(int64_t count, const Selection& fields);
// One "value" column.
Result<TableSource> TableOf(const std::vector<std::string>& texts, const Selection& fields);
// A key/value table of the members.
Result<TableSource> TableOf(const json::Object& object, const Selection& fields);
// One row of the sorted members.
Result<TableSource> TableOf(const tervano::Record& record, const Selection& fields);
// Rows with the union of the members as columns, sorted; empty where absent.
Result<TableSource> TableOf(const std::vector<json::Object>& objects, const Selection& fields);
Result<TableSource> TableOf(const tervano::Page<json::Object>& page, const Selection& fields);
// A generic value that is an object at run time is a JSON object; any other
// generic value is shown as JSON text.
Result<TableSource> TableOf(const json::Value& value, const Selection& fields);
// The absent result: JSON text "null".
Result<TableSource> TableOf(const std::monostate&, const Selection& fields);

// Cell texts. Absent values and JSON null give an empty text, texts and
// literal numbers themselves, anything else its compact JSON.
std::string stringify(const json::Value& v);
std::string stringify(const json::Object& v);
std::string stringify(std::string_view s);
std::string stringify(const PackedStringMap& m);
std::string stringify(const std::optional<tervano::SupportResistance>& sr);
// RFC 3339 to the second, in the timestamp's own offset.
std::string TimestampCell(const Time& t);
// Decimal, or empty when absent.
std::string counter(const std::optional<int64_t>& n);

namespace detail {

// Positions of the selected columns (see above).
std::vector<size_t> SelectColumns(const std::vector<std::string>& header, const Selection& fields);
void AppendDecimal(std::string& out, int64_t n);
inline const char* BoolText(bool b) { return b ? "true" : "false"; }
// Sets cell c to a JSON value: empty when absent, texts and literal
// numbers as they are (referred to, not copied), anything else its
// compact JSON.
void SetValueCell(RowCells& cells, size_t c, const json::Value* v);

}  // namespace detail
}  // namespace tv::app
