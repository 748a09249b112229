// The table form of every record that declares TableColumns() (see
// tervano/types.h), alone, in a list or in a page: a new record kind gets
// its table, CSV and selection from its declaration, without a line here.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/tables.h"

namespace tv::app {

template <class T>
concept HasColumns = requires { T::TableColumns(); };

namespace detail {

template <class T>
inline constexpr auto kDeclaredColumns = T::TableColumns();

template <class T>
inline constexpr size_t kDeclaredCount = std::tuple_size_v<std::remove_const_t<decltype(kDeclaredColumns<T>)>>;

// A column of a table of records: the declared column it comes from and,
// for a declared JSON object, the name of the object's member it shows.
struct RecordColumn {
  size_t decl = 0;
  std::string member;
};

// The text of a cell, by the kind of the value.
template <class V>
void AppendCell(std::string& out, const V& v) {
  if constexpr (std::is_same_v<V, std::string>) {
    out += v;
  } else if constexpr (std::is_same_v<V, Time>) {
    out += TimestampCell(v);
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

// The cell of declared column I: the getter is a constant here, so the
// compiler reads the member directly. A text member is the cell itself.
template <class T, size_t I>
void SetDeclared(RowCells& cells, size_t c, const T& record, const std::string& member) {
  constexpr auto get = std::get<I>(kDeclaredColumns<T>).get;
  using R = std::invoke_result_t<decltype(get), const T&>;
  if constexpr (std::is_same_v<R, const std::string&>) {
    cells.text[c] = std::invoke(get, record);
  } else if constexpr (std::is_same_v<std::decay_t<R>, std::optional<json::Object>>) {
    const auto& obj = std::invoke(get, record);
    SetValueCell(cells, c, obj ? obj->find(member) : nullptr);
  } else {
    std::string& out = cells.Made(c);
    AppendCell(out, std::invoke(get, record));
    cells.text[c] = out;
  }
}

template <class T, size_t... I>
void SetColumn(RowCells& cells, size_t c, const T& record, const RecordColumn& column, std::index_sequence<I...>) {
  (void)((column.decl == I && (SetDeclared<T, I>(cells, c, record, column.member), true)) || ...);
}

// Adds the columns declared column I gives over rows: none, when it does
// not show here; one per member name, sorted, for a JSON object member.
template <class T, size_t I>
void AddColumns(std::vector<std::string>& names, std::vector<RecordColumn>& columns, const T* rows, size_t count,
                bool alone, bool selected) {
  using tervano::Show;
  constexpr auto decl = std::get<I>(kDeclaredColumns<T>);
  using V = std::decay_t<std::invoke_result_t<decltype(decl.get), const T&>>;
  if (decl.show == Show::Alone && !alone) return;
  if (decl.show == Show::WhenSelected && !selected) return;
  if constexpr (requires(const V& v) { v.has_value(); }) {
    if (decl.show == Show::WhenAnyPresent &&
        std::none_of(rows, rows + count, [&](const T& r) { return std::invoke(decl.get, r).has_value(); }))
      return;
  }
  if constexpr (std::is_same_v<V, std::optional<json::Object>>) {
    std::set<std::string_view> members;
    for (size_t i = 0; i < count; ++i)
      if (const auto& obj = std::invoke(decl.get, rows[i]))
        for (const auto& member : *obj) members.insert(member.first);
    for (std::string_view m : members) {
      names.emplace_back(m);
      columns.push_back({I, std::string(m)});
    }
  } else {
    names.emplace_back(decl.name);
    columns.push_back({I, {}});
  }
}

// The table of records of a kind that declares its columns.
template <HasColumns T>
TableSource RecordsSource(const T* rows, size_t count, bool alone, const Selection& fields) {
  using Indexes = std::make_index_sequence<kDeclaredCount<T>>;
  std::vector<std::string> names;
  std::vector<RecordColumn> all;
  [&]<size_t... I>(std::index_sequence<I...>) {
    (AddColumns<T, I>(names, all, rows, count, alone, !fields.empty()), ...);
  }(Indexes{});
  TableSource src;
  src.rows = count;
  std::vector<RecordColumn> chosen;
  for (size_t i : SelectColumns(names, fields)) {
    src.header.push_back(names[i]);
    chosen.push_back(all[i]);
  }
  src.row = [rows, chosen = std::move(chosen)](size_t r, RowCells& cells) {
    const T& record = rows[r];
    for (size_t c = 0; c < chosen.size(); ++c) SetColumn(cells, c, record, chosen[c], Indexes{});
  };
  return src;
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
