/*
 * Turns result values into tables whose cells are made row by row, and single values into cell
 * text. The TableOf overloads work in two ways: some tables are built whole and owned by the
 * source through Held, while lists of texts or objects are read in place and must outlive it.
 * Either way SelectColumns fixes the columns before a row is read. Values without columns of their
 * own become one cell of indented JSON.
 */
#include "app/tables.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_map>

#include "app/record_table.h"
#include "app/result.h"

namespace tv::app {
namespace {

using Row = std::vector<std::string>;

std::string Decimal(int64_t n) {
  std::string out;
  detail::AppendDecimal(out, n);
  return out;
}

// Relies on d being NaN or infinite: a finite number would come out as an infinity, so callers try
// json::AppendDouble first.
std::string NonFinite(double d) { return std::isnan(d) ? "NaN" : (d > 0 ? "+Inf" : "-Inf"); }

// The printed form of a value whose JSON encoding failed (only non-finite
// numbers can cause that); containers are shown the way a debugger would.
void AppendDefaultForm(std::string& out, const json::Value& v) {
  // For example, an object whose member a is the array 1, NaN gives map[a:[1 NaN]].
  switch (v.kind()) {
    case json::Kind::Double:
      if (!json::AppendDouble(out, v.as_double())) out += NonFinite(v.as_double());
      return;
    case json::Kind::Array: {
      out += '[';
      bool first = true;
      for (const auto& e : v.as_array()) {
        if (!first) out += ' ';
        first = false;
        AppendDefaultForm(out, e);
      }
      out += ']';
      return;
    }
    case json::Kind::Object: {
      out += "map[";
      bool first = true;
      for (const auto& [k, e] : v.as_object()) {
        if (!first) out += ' ';
        first = false;
        out += k;
        out += ':';
        AppendDefaultForm(out, e);
      }
      out += ']';
      return;
    }
    case json::Kind::Null: out += "<nil>"; return;
    // Strings, literal numbers, integers and booleans come here; stringify answers them without
    // calling back, so the recursion follows containers only.
    default: out += stringify(v); return;
  }
}

template <class T>
std::string CompactJSON(const T& v) {
  // A failed encoding gives an empty text here, without the fallback form that stringify has for a
  // json::Value.
  auto text = json::Marshal(v);
  return text ? std::move(text).value() : std::string();
}

// Small tables are built whole and read back row by row, the selected
// columns only.
TableSource Held(TableData data, const Selection& fields) {
  // The row function is kept in a std::function, which can be copied. Sharing the data lets the
  // copies read the same rows, and cell views stay valid while one of them lives.
  auto shared = std::make_shared<const TableData>(std::move(data));
  TableSource src;
  src.rows = shared->rows.size();
  std::vector<size_t> chosen = detail::SelectColumns(shared->header, fields);
  for (size_t c : chosen) src.header.push_back(shared->header[c]);
  src.row = [shared, chosen = std::move(chosen)](size_t row, RowCells& cells) {
    const Row& r = shared->rows[row];
    // A row shorter than the header gives empty cells for its missing columns.
    for (size_t i = 0; i < chosen.size(); ++i)
      cells.text[i] = chosen[i] < r.size() ? std::string_view(r[chosen[i]]) : std::string_view();
  };
  return src;
}

// The texts are put into rows the source owns, so obj is not needed afterwards. The selection
// picks among the headings key and value, not among the member names.
TableSource KeyValueTable(const json::Object& obj, const Selection& fields) {
  std::vector<Row> rows;
  rows.reserve(obj.size());
  for (const auto& [k, v] : obj) rows.push_back({k, stringify(v)});
  return Held(TableData{{"key", "value"}, std::move(rows)}, fields);
}

// Columns named after the members found in any of the objects, sorted;
// absent members give empty cells.
TableSource MapsSource(const json::Object* objects, size_t count, const Selection& fields) {
  std::set<std::string_view> members;
  for (size_t i = 0; i < count; ++i)
    for (const auto& member : objects[i]) members.insert(member.first);
  std::vector<std::string> names(members.begin(), members.end());
  TableSource src;
  src.rows = count;
  for (size_t i : detail::SelectColumns(names, fields)) src.header.push_back(names[i]);
  // Keeps the bare pointer, so the objects must stay in place while rows are read. A member that
  // find does not have reaches SetValueCell as null and gives an empty cell.
  src.row = [objects, names = src.header](size_t row, RowCells& cells) {
    const json::Object& obj = objects[row];
    for (size_t c = 0; c < names.size(); ++c) detail::SetValueCell(cells, c, obj.find(names[c]));
  };
  return src;
}

// Kinds without columns of their own become one "json" cell holding the
// value as indented JSON; only that encoding can fail ("render table
// fallback: ...").
Result<TableSource> JSONTextTable(const std::function<void(json::Writer&)>& encode) {
  std::string text;
  json::Writer w(text, 2);
  // The callback runs before this function returns, so callers may capture their arguments by
  // reference.
  encode(w);
  if (w.error()) return Wrap("render table fallback", w.error());
  TableSource src = Held(TableData{{"json"}, {{std::move(text)}}}, {});
  src.json_text = true;
  return src;
}

}  // namespace

namespace detail {

void AppendDecimal(std::string& out, int64_t n) {
  // The longest int64_t, -9223372036854775808, takes 20 characters, so the conversion always fits
  // and its error code needs no check.
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, res.ptr);
}

// With header a, b, c, the fields c, x, c give positions 2, 2, and the field x alone gives 0, 1,
// 2, the same as an empty selection.
std::vector<size_t> SelectColumns(const std::vector<std::string>& header, const Selection& fields) {
  std::vector<size_t> chosen;
  if (!fields.empty()) {
    std::unordered_map<std::string_view, size_t> index;
    for (size_t i = 0; i < header.size(); ++i) index[header[i]] = i;  // a later duplicate wins
    for (const auto& name : fields) {
      auto it = index.find(name);
      if (it != index.end()) chosen.push_back(it->second);
    }
  }
  if (chosen.empty()) {
    chosen.resize(header.size());
    for (size_t i = 0; i < chosen.size(); ++i) chosen[i] = i;
  }
  return chosen;
}

void SetValueCell(RowCells& cells, size_t c, const json::Value* v) {
  if (!v) {
    cells.text[c] = {};
  } else if (v->kind() == json::Kind::String || v->kind() == json::Kind::Number) {
    cells.text[c] = v->as_string();
  } else {
    std::string& out = cells.Made(c);
    out = stringify(*v);
    // Set only after the assignment, which may move the buffer's storage and leave an earlier view
    // dangling.
    cells.text[c] = out;
  }
}

}  // namespace detail

std::string TimestampCell(const Time& t) { return t.FormatSeconds(); }

// A count of zero prints as 0 and so stays distinct from an absent one.
std::string counter(const std::optional<int64_t>& n) { return n ? Decimal(*n) : std::string(); }

std::string stringify(std::string_view s) { return std::string(s); }

std::string stringify(const json::Value& v) {
  switch (v.kind()) {
    case json::Kind::Null: return {};
    case json::Kind::String:
    case json::Kind::Number: return v.as_string();
    case json::Kind::Int: return Decimal(v.as_int());
    case json::Kind::Bool: return detail::BoolText(v.as_bool());
    case json::Kind::Double: {
      std::string out;
      if (!json::AppendDouble(out, v.as_double())) return NonFinite(v.as_double());
      return out;
    }
    default: break;
  }
  // Arrays and objects end up here. One non-finite number deep inside makes the whole encoding
  // fail, and the text is then built again from the start in the fallback form.
  auto text = json::Marshal(v);
  if (text) return std::move(text).value();
  std::string out;
  AppendDefaultForm(out, v);
  return out;
}

std::string stringify(const json::Object& v) {
  auto text = json::Marshal(v);
  if (text) return std::move(text).value();
  std::string out;
  AppendDefaultForm(out, json::Value(v));
  return out;
}

std::string stringify(const PackedStringMap& m) {
  // A missing map is still a value of its own kind: it prints as null.
  return CompactJSON(m);
}

std::string stringify(const std::optional<tervano::SupportResistance>& sr) {
  return sr ? CompactJSON(*sr) : std::string();
}

Result<TableSource> TableOf(int64_t count, const Selection&) {
  return Held(TableData{{"value"}, {{Decimal(count)}}}, {});
}

Result<TableSource> TableOf(const std::vector<std::string>& texts, const Selection& fields) {
  TableSource src;
  src.rows = texts.size();
  // The positions can only be 0, so just their number matters: the fields value, value give two
  // equal columns, and x gives one.
  for (size_t i : detail::SelectColumns({"value"}, fields)) {
    (void)i;
    src.header.emplace_back("value");
  }
  src.row = [&texts](size_t row, RowCells& cells) {
    for (std::string_view& cell : cells.text) cell = texts[row];
  };
  return src;
}

Result<TableSource> TableOf(const json::Object& object, const Selection& fields) {
  return KeyValueTable(object, fields);
}

Result<TableSource> TableOf(const tervano::Record& record, const Selection& fields) {
  return MapsSource(&static_cast<const json::Object&>(record), 1, fields);
}

Result<TableSource> TableOf(const std::vector<json::Object>& objects, const Selection& fields) {
  return MapsSource(objects.data(), objects.size(), fields);
}

Result<TableSource> TableOf(const tervano::Page<json::Object>& page, const Selection& fields) {
  // A page without content gives no rows and no columns whatever was selected; with a count of 0
  // the null pointer is not read.
  if (!page.Content) return MapsSource(nullptr, 0, fields);
  return MapsSource(page.Content->data(), page.Content->size(), fields);
}

Result<TableSource> TableOf(const json::Value& value, const Selection& fields) {
  if (value.is_object()) return KeyValueTable(value.as_object(), fields);
  return JSONTextTable([&](json::Writer& w) { json::EncodeTo(w, value); });
}

Result<TableSource> TableOf(const std::monostate& absent, const Selection&) {
  return JSONTextTable([&](json::Writer& w) { json::EncodeTo(w, absent); });
}

Result<TableSource> TableOf(const JSONEncodable& value, const Selection&) {
  // The value is encoded before this returns, so the source holds only the text and no reference
  // to it.
  return JSONTextTable([&](json::Writer& w) { json::EncodeTo(w, value); });
}

}  // namespace tv::app
