#include "app/tables.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <set>
#include <tuple>
#include <string_view>
#include <type_traits>
#include <unordered_map>

namespace tv::app {
namespace {

using Row = std::vector<std::string>;
using Selection = std::vector<std::string>;

template <class>
inline constexpr bool kAlwaysFalse = false;

std::string Decimal(int64_t n) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, n);
  return std::string(buf, res.ptr);
}

const char* BoolText(bool b) { return b ? "true" : "false"; }

std::string NonFinite(double d) { return std::isnan(d) ? "NaN" : (d > 0 ? "+Inf" : "-Inf"); }

// The printed form of a value whose JSON encoding failed (only non-finite
// numbers can cause that); containers are shown the way a debugger would.
void AppendDefaultForm(std::string& out, const json::Value& v) {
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
    default: out += stringify(v); return;
  }
}

template <class T>
std::string CompactJSON(const T& v) {
  auto text = json::Marshal(v);
  return text ? std::move(text).value() : std::string();
}

TableData Table(std::vector<std::string> header, std::vector<Row> rows, const Selection& fields) {
  return projectTable(TableData{std::move(header), std::move(rows)}, fields);
}

template <class T>
const std::vector<T>& ContentOf(const tervano::Page<T>& page) {
  static const std::vector<T> kNone;
  return page.Content ? *page.Content : kNone;
}

// Positions of the selected columns in the order of the selection; a
// repeated name repeats the column, unknown names are skipped, and when
// nothing is selected or nothing matches every column is kept.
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

// One column of a table made from records: its name and how a record
// writes its cell.
template <class T>
struct Column {
  std::string name;
  std::function<void(const T&, std::string&)> cell;
};

// A cell holding a JSON value: texts and literal numbers as they are.
void AppendValue(std::string& out, const json::Value& v) {
  if (v.kind() == json::Kind::String || v.kind() == json::Kind::Number) {
    out += v.as_string();
  } else {
    out += stringify(v);
  }
}

template <class T>
TableSource Lazy(const T* records, size_t count, std::vector<Column<T>> columns, const Selection& fields) {
  std::vector<std::string> names;
  names.reserve(columns.size());
  for (const auto& c : columns) names.push_back(c.name);
  TableSource src;
  src.rows = count;
  for (size_t i : SelectColumns(names, fields)) {
    src.header.push_back(columns[i].name);
    src.columns.push_back(
        [records, cell = columns[i].cell](size_t row, std::string& out) { cell(records[row], out); });
  }
  return src;
}

template <class T>
TableSource Lazy(const std::vector<T>& records, std::vector<Column<T>> columns, const Selection& fields) {
  return Lazy(records.data(), records.size(), std::move(columns), fields);
}

// Small tables are built whole and read back cell by cell.
TableSource Held(TableData data) {
  auto shared = std::make_shared<const TableData>(std::move(data));
  TableSource src;
  src.header = shared->header;
  src.rows = shared->rows.size();
  for (size_t c = 0; c < shared->header.size(); ++c) {
    src.columns.push_back([shared, c](size_t row, std::string& out) {
      const Row& r = shared->rows[row];
      if (c < r.size()) out += r[c];
    });
  }
  return src;
}

TableData KeyValueTable(const json::Object& obj, const Selection& fields) {
  std::vector<Row> rows;
  rows.reserve(obj.size());
  for (const auto& [k, v] : obj) rows.push_back({k, stringify(v)});
  return Table({"key", "value"}, std::move(rows), fields);
}

TableSource JSONText(TableSource src) {
  src.json_text = true;
  return src;
}

Result<TableData> Fallback(const OutputValue& v) {
  auto text = json::Marshal(v, 2);
  if (!text) return Wrap("render table fallback", text.error());
  return TableData{{"json"}, {{std::move(text).value()}}};
}

// Columns named after the members found in any of the objects, sorted.
template <class T, class Get>
std::vector<Column<T>> MemberColumns(const std::set<std::string_view>& names, Get object) {
  std::vector<Column<T>> columns;
  for (std::string_view name : names) {
    columns.push_back({std::string(name), [name = std::string(name), object](const T& r, std::string& out) {
                         const json::Object* obj = object(r);
                         const json::Value* v = obj ? obj->find(name) : nullptr;
                         if (v) AppendValue(out, *v);
                       }});
  }
  return columns;
}

TableSource MapsSource(const std::vector<json::Object>& objects, const Selection& fields) {
  std::set<std::string_view> names;
  for (const auto& obj : objects)
    for (const auto& member : obj) names.insert(member.first);
  return Lazy(objects, MemberColumns<json::Object>(names, [](const json::Object& o) { return &o; }), fields);
}

// The text of a cell, by the kind of the value.
template <class V>
void AppendCell(std::string& out, const V& v) {
  if constexpr (std::is_same_v<V, std::string>) {
    out += v;
  } else if constexpr (std::is_same_v<V, Time>) {
    out += timestampCell(v);
  } else if constexpr (std::is_same_v<V, bool>) {
    out += BoolText(v);
  } else if constexpr (std::is_integral_v<V>) {
    out += Decimal(v);
  } else if constexpr (std::is_same_v<V, std::optional<int64_t>>) {
    out += counter(v);
  } else if constexpr (std::is_same_v<V, std::optional<bool>>) {
    if (v) out += BoolText(*v);
  } else {
    out += stringify(v);
  }
}

template <class T>
concept HasColumns = requires { T::TableColumns(); };

// Adds the columns one declared column gives over rows: none, when it
// does not show here; one per member name, for a JSON object member.
template <class T, class Decl>
void AddColumns(std::vector<Column<T>>& out, const Decl& decl, const T* rows, size_t count, bool alone,
                bool selected) {
  using tervano::Show;
  auto get = decl.get;
  using V = std::decay_t<std::invoke_result_t<decltype(get), const T&>>;
  if (decl.show == Show::Alone && !alone) return;
  if (decl.show == Show::WhenSelected && !selected) return;
  if constexpr (requires(const V& v) { v.has_value(); }) {
    if (decl.show == Show::WhenAnyPresent &&
        std::none_of(rows, rows + count, [&](const T& r) { return std::invoke(get, r).has_value(); }))
      return;
  }
  if constexpr (std::is_same_v<V, std::optional<json::Object>>) {
    std::set<std::string_view> names;
    for (size_t i = 0; i < count; ++i)
      if (const auto& obj = std::invoke(get, rows[i]))
        for (const auto& member : *obj) names.insert(member.first);
    auto object = [get](const T& r) -> const json::Object* {
      const auto& obj = std::invoke(get, r);
      return obj ? &*obj : nullptr;
    };
    for (auto& c : MemberColumns<T>(names, object)) out.push_back(std::move(c));
  } else {
    out.push_back({std::string(decl.name), [get](const T& r, std::string& cell) { AppendCell(cell, std::invoke(get, r)); }});
  }
}

// The table of records of a kind that declares its columns.
template <HasColumns T>
TableSource RecordsSource(const T* rows, size_t count, bool alone, const Selection& fields) {
  std::vector<Column<T>> columns;
  std::apply([&](const auto&... decl) { (AddColumns(columns, decl, rows, count, alone, !fields.empty()), ...); },
             T::TableColumns());
  return Lazy(rows, count, std::move(columns), fields);
}

// The element kind of a list or a page; void for anything else.
template <class T>
struct ElementOf {
  using type = void;
};
template <class T>
struct ElementOf<std::vector<T>> {
  using type = T;
};
template <class T>
struct ElementOf<tervano::Page<T>> {
  using type = T;
};
template <class T>
inline constexpr bool kIsList = false;
template <class T>
inline constexpr bool kIsList<std::vector<T>> = true;

}  // namespace

std::string timestampCell(const Time& t) { return t.FormatSeconds(); }

std::string counter(const std::optional<int64_t>& n) { return n ? Decimal(*n) : std::string(); }

std::string stringify(std::string_view s) { return std::string(s); }

std::string stringify(const json::Value& v) {
  switch (v.kind()) {
    case json::Kind::Null: return {};
    case json::Kind::String:
    case json::Kind::Number: return v.as_string();
    case json::Kind::Int: return Decimal(v.as_int());
    case json::Kind::Bool: return BoolText(v.as_bool());
    case json::Kind::Double: {
      std::string out;
      if (!json::AppendDouble(out, v.as_double())) return NonFinite(v.as_double());
      return out;
    }
    default: break;
  }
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

TableData projectTable(TableData t, const std::vector<std::string>& fields) {
  // Nothing selected, or nothing known: the table stays exactly as it is.
  bool known = std::any_of(fields.begin(), fields.end(), [&](const std::string& name) {
    return std::find(t.header.begin(), t.header.end(), name) != t.header.end();
  });
  if (!known) return t;
  std::vector<size_t> chosen = SelectColumns(t.header, fields);
  std::vector<std::string> header;
  header.reserve(chosen.size());
  for (size_t pos : chosen) header.push_back(t.header[pos]);
  for (auto& row : t.rows) {
    Row out;
    out.reserve(chosen.size());
    for (size_t pos : chosen) out.push_back(pos < row.size() ? row[pos] : std::string());
    row = std::move(out);
  }
  t.header = std::move(header);
  return t;
}

TableData TableSource::Materialize() const {
  TableData t{header, {}};
  t.rows.reserve(rows);
  for (size_t r = 0; r < rows; ++r) {
    Row row(columns.size());
    for (size_t c = 0; c < columns.size(); ++c) columns[c](r, row[c]);
    t.rows.push_back(std::move(row));
  }
  return t;
}

Result<TableData> toTableData(const OutputValue& value, const std::vector<std::string>& fields) {
  auto src = tableSource(value, fields);
  if (!src) return src.error();
  return src->Materialize();
}

Result<TableSource> tableSource(const OutputValue& value, const std::vector<std::string>& fields) {
  return std::visit(
      [&](const auto& v) -> Result<TableSource> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (HasColumns<T>) {
          return RecordsSource(&v, 1, /*alone=*/true, fields);
        } else if constexpr (kIsList<T> && HasColumns<typename ElementOf<T>::type>) {
          return RecordsSource(v.data(), v.size(), /*alone=*/false, fields);
        } else if constexpr (HasColumns<typename ElementOf<T>::type>) {
          const auto& content = ContentOf(v);
          return RecordsSource(content.data(), content.size(), /*alone=*/false, fields);
        } else if constexpr (std::is_same_v<T, tervano::Page<json::Object>>) {
          return MapsSource(ContentOf(v), fields);
        } else if constexpr (std::is_same_v<T, std::vector<json::Object>>) {
          return MapsSource(v, fields);
        } else if constexpr (std::is_same_v<T, int64_t>) {
          // A bare count has one column; there is nothing to select.
          return Held(TableData{{"value"}, {{Decimal(v)}}});
        } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
          return Lazy(v,
                      std::vector<Column<std::string>>{
                          {"value", [](const std::string& s, std::string& out) { out += s; }}},
                      fields);
        } else if constexpr (std::is_same_v<T, json::Object>) {
          return Held(KeyValueTable(v, fields));
        } else if constexpr (std::is_same_v<T, tervano::Record>) {
          return Held(MapsSource({static_cast<const json::Object&>(v)}, fields).Materialize());
        } else if constexpr (std::is_same_v<T, json::Value>) {
          // A generic value that is an object at run time is a JSON object.
          if (v.is_object()) return Held(KeyValueTable(v.as_object(), fields));
          auto fallback = Fallback(value);
          if (!fallback) return fallback.error();
          return JSONText(Held(std::move(*fallback)));
        } else if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, JSONEncodable>) {
          auto fallback = Fallback(value);
          if (!fallback) return fallback.error();
          return JSONText(Held(std::move(*fallback)));
        } else {
          static_assert(kAlwaysFalse<T>, "result kind without a table form");
        }
      },
      value);
}

}  // namespace tv::app
