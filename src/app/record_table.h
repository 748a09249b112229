// The table form of every record that declares TableColumns() (see
// tervano/types.h), alone, in a list or in a page: a new record kind gets
// its table, CSV and selection from its declaration, without a line here.
#pragma once

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "app/tables.h"

namespace tv::app {

template <class T>
concept HasColumns = requires { T::TableColumns(); };

namespace detail {

// One column of a table made from records: its name and how a record
// writes its cell.
template <class T>
struct Column {
  std::string name;
  std::function<void(const T&, std::string&)> cell;
};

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
    AppendDecimal(out, v);
  } else if constexpr (std::is_same_v<V, std::optional<int64_t>>) {
    if (v) AppendDecimal(out, *v);
  } else if constexpr (std::is_same_v<V, std::optional<bool>>) {
    if (v) out += BoolText(*v);
  } else {
    out += stringify(v);
  }
}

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
    out.push_back(
        {std::string(decl.name), [get](const T& r, std::string& cell) { AppendCell(cell, std::invoke(get, r)); }});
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

}  // namespace detail

// A record that is the whole result: its columns, those shown only alone too.
template <HasColumns T>
Result<TableSource> TableOf(const T& record, const Selection& fields) {
  return detail::RecordsSource(&record, 1, /*alone=*/true, fields);
}

template <HasColumns T>
Result<TableSource> TableOf(const std::vector<T>& records, const Selection& fields) {
  return detail::RecordsSource(records.data(), records.size(), /*alone=*/false, fields);
}

// The content of a page; the envelope has no table form.
template <HasColumns T>
Result<TableSource> TableOf(const tervano::Page<T>& page, const Selection& fields) {
  if (!page.Content) return detail::RecordsSource<T>(nullptr, 0, /*alone=*/false, fields);
  return detail::RecordsSource(page.Content->data(), page.Content->size(), /*alone=*/false, fields);
}

}  // namespace tv::app
