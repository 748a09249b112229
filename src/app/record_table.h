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

#include "app/format.h"
#include "app/tables.h"
#include "platform/json/records.h"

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

namespace detail {

// ---- what a decode must keep

template <class T>
inline constexpr auto kMemberKeys = T::JsonFields();

// Bit i: member i of T's JsonFields() is named key.
template <class T>
uint64_t MembersNamed(std::string_view key) {
  uint64_t bits = 0;
  [&]<size_t... I>(std::index_sequence<I...>) {
    ((std::get<I>(kMemberKeys<T>).key == key ? bits |= uint64_t{1} << I : 0), ...);
  }(std::make_index_sequence<std::tuple_size_v<std::remove_const_t<decltype(kMemberKeys<T>)>>>{});
  return bits;
}

// The members of T a table or CSV of those records reads, or nullopt when
// that depends on the answer or on a getter that is not a member.
template <HasColumns T>
std::optional<uint64_t> TableMembers(bool alone, const Selection& fields) {
  using tervano::Show;
  bool known = true;         // every column reads one member, and its name is fixed
  bool certain = false;      // a selected column shows whatever the answer holds
  uint64_t needed = 0;       // the members behind the columns that show
  uint64_t selected = 0;     // the members behind the selected columns
  auto named = [&](std::string_view name) { return std::find(fields.begin(), fields.end(), name) != fields.end(); };
  [&]<size_t... I>(std::index_sequence<I...>) {
    (
        [&] {
          constexpr auto decl = std::get<I>(kDeclaredColumns<T>);
          using G = std::remove_const_t<decltype(decl.get)>;
          using V = std::decay_t<std::invoke_result_t<G, const T&>>;
          if constexpr (!std::is_member_object_pointer_v<G> || std::is_same_v<V, std::optional<json::Object>>) {
            known = false;
          } else {
            uint64_t bits = 0;
            [&]<size_t... J>(std::index_sequence<J...>) {
              (
                  [&] {
                    constexpr auto f = std::get<J>(kMemberKeys<T>);
                    if constexpr (std::is_same_v<std::remove_const_t<decltype(f.member)>, G>)
                      if (f.member == decl.get) bits |= uint64_t{1} << J;
                  }(),
                  ...);
            }(std::make_index_sequence<std::tuple_size_v<std::remove_const_t<decltype(kMemberKeys<T>)>>>{});
            if (bits == 0) known = false;
            const bool shows = decl.show == Show::Always || decl.show == Show::WhenAnyPresent ||
                               (decl.show == Show::Alone && alone);
            if (shows) needed |= bits;
            if (named(decl.name)) {
              selected |= bits;
              if (decl.show == Show::Always || decl.show == Show::WhenSelected || (decl.show == Show::Alone && alone))
                certain = true;
            }
          }
        }(),
        ...);
  }(std::make_index_sequence<kDeclaredCount<T>>{});
  if (!known) return std::nullopt;
  if (fields.empty()) return needed;
  // A selection that may match no column shows every column.
  if (!certain) return std::nullopt;
  return selected;
}

// The element kind of a list or page; void for anything else.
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

// The members of T a JSON or JSON Lines selection keeps, or nullopt when
// the whole record may be written (when no selected member is sure to be
// there, a record is written whole).
template <class T>
std::optional<uint64_t> SelectedMembers(const Selection& fields) {
  if (fields.empty()) return std::nullopt;
  bool certain = false;
  uint64_t keep = MembersNamed<T>("additionalData");  // its members can be selected too
  [&]<size_t... I>(std::index_sequence<I...>) {
    (
        [&] {
          const auto& f = std::get<I>(kMemberKeys<T>);
          if (std::find(fields.begin(), fields.end(), f.key) == fields.end()) return;
          keep |= uint64_t{1} << I;
          if (f.omit == json::Omit::Never) certain = true;
        }(),
        ...);
  }(std::make_index_sequence<std::tuple_size_v<std::remove_const_t<decltype(kMemberKeys<T>)>>>{});
  if (!certain) return std::nullopt;
  return keep;
}

}  // namespace detail

// What a decode of a result R (a record, or a list or page of them) must
// keep for the given format and selection: members no output reads are
// checked but not built. `used` names members the command reads itself.
// Empty when everything is needed.
template <class R>
json::DecodePlan DecodePlanFor(Format format, const Selection& fields,
                               std::initializer_list<std::string_view> used = {}) {
  json::DecodePlan plan;
  auto plan_for = [&]<class T>(bool alone) {
    std::optional<uint64_t> keep = format == Format::JSON || format == Format::JSONL
                                       ? detail::SelectedMembers<T>(fields)
                                       : detail::TableMembers<T>(alone, fields);
    if (!keep) return;
    for (std::string_view key : used) *keep |= detail::MembersNamed<T>(key);
    plan.Keep<T>(*keep);
  };
  if constexpr (HasColumns<R>) plan_for.template operator()<R>(true);
  else if constexpr (HasColumns<typename detail::ElementOf<R>::type>)
    plan_for.template operator()<typename detail::ElementOf<R>::type>(false);
  return plan;
}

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
