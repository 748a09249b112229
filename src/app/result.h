// The value a command hands to the result handler: any result kind, kept
// with what the writers need of it (its JSON encoding, its items for JSON
// Lines, its table). Records that declare JsonFields() and TableColumns(),
// alone, in a list or in a page, are result kinds without being listed
// anywhere; the other kinds are the generic ones below.
// Kinds are never converted into each other: a Record and a plain JSON
// object render differently, and so do a list of objects and a JSON list.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "app/record_table.h"
#include "app/tables.h"
#include "platform/json/records.h"
#include "platform/json/value.h"
#include "platform/json/writer.h"
#include "tervano/types.h"

namespace tv::app {

// A value of another kind that only knows how to write itself as JSON
// (the command catalogue, for example). Tables show it as JSON text.
struct JSONEncodable {
  std::function<void(json::Writer&)> encode;
};

Result<TableSource> TableOf(const JSONEncodable& value, const Selection& fields);

}  // namespace tv::app

namespace tv::json {

template <>
struct Traits<std::monostate> {
  static void Encode(Writer& w, const std::monostate&) { w.Null(); }
  static bool IsEmpty(const std::monostate&) { return true; }
  static bool IsZero(const std::monostate&) { return true; }
};

template <>
struct Traits<app::JSONEncodable> {
  static void Encode(Writer& w, const app::JSONEncodable& v) {
    if (v.encode)
      v.encode(w);
    else
      w.Null();
  }
  static bool IsEmpty(const app::JSONEncodable& v) { return !v.encode; }
  static bool IsZero(const app::JSONEncodable& v) { return !v.encode; }
};

}  // namespace tv::json

namespace tv::app {

// One item of JSON Lines: a reference into the result and how to encode it.
// Items are only valid while the result they came from is alive.
struct JSONItem {
  const void* value = nullptr;
  void (*encode)(json::Writer&, const void*) = nullptr;
  void Encode(json::Writer& w) const { encode(w, value); }
};

namespace detail {

template <class T>
JSONItem MakeJSONItem(const T& v) {
  return {&v, [](json::Writer& w, const void* p) { json::EncodeTo(w, *static_cast<const T*>(p)); }};
}

template <class T, class... Kinds>
inline constexpr bool kOneOf = (std::is_same_v<T, Kinds> || ...);

template <class T>
inline constexpr bool kIsPage = false;
template <class T>
inline constexpr bool kIsPage<tervano::Page<T>> = true;
template <class T>
inline constexpr bool kIsList = false;
template <class T>
inline constexpr bool kIsList<std::vector<T>> = true;

}  // namespace detail

// The kinds that are not records, each with its own table form.
// std::monostate is the absent result (written as JSON null). Wrap booleans
// in json::Value.
template <class T>
concept GenericResult = detail::kOneOf<T, std::monostate, int64_t, std::vector<std::string>, json::Object,
                                       tervano::Record, std::vector<json::Object>, tervano::Page<json::Object>,
                                       json::Value, JSONEncodable>;

// A record, or a list or page of records.
template <class T>
concept RecordResult = HasColumns<T> || ((detail::kIsList<T> || detail::kIsPage<T>) &&
                                         HasColumns<typename detail::ElementOf<T>::type>);

template <class T>
concept ResultKind = GenericResult<T> || RecordResult<T>;

class OutputValue {
 public:
  // The absent result.
  OutputValue() = default;

  template <class T>
    requires ResultKind<std::remove_cvref_t<T>>
  OutputValue(T&& value)  // NOLINT: implicit, as a result of any kind is an output value
      : held_(std::make_shared<const Held<std::remove_cvref_t<T>>>(std::forward<T>(value))) {}

  // The whole value as JSON.
  void Encode(json::Writer& w) const { model().Encode(w); }
  // The items of JSON Lines, by the kind: lists and pages give their
  // elements (a page's envelope is not an item); every other result is
  // one item, itself. fn returns false to stop.
  void ForEachItem(const std::function<bool(const JSONItem&)>& fn) const { model().ForEachItem(fn); }
  // A page keeps its envelope under a field selection.
  bool IsPage() const { return model().IsPage(); }
  // The table and CSV form, selection applied, with cells made on demand:
  // records, lists and pages of records by the columns the record declares
  // (TableColumns), generic objects by their members, kinds without columns
  // of their own as one "json" cell holding the value as indented JSON.
  Result<TableSource> Table(const Selection& fields) const { return model().Table(fields); }
  bool Absent() const { return model().Absent(); }

 private:
  struct Model {
    virtual ~Model() = default;
    virtual void Encode(json::Writer& w) const = 0;
    virtual void ForEachItem(const std::function<bool(const JSONItem&)>& fn) const = 0;
    virtual bool IsPage() const = 0;
    virtual bool Absent() const = 0;
    virtual Result<TableSource> Table(const Selection& fields) const = 0;
  };

  template <class T>
  struct Held final : Model {
    template <class U>
    explicit Held(U&& v) : value(std::forward<U>(v)) {}
    T value;

    void Encode(json::Writer& w) const override { json::EncodeTo(w, value); }
    void ForEachItem(const std::function<bool(const JSONItem&)>& fn) const override {
      if constexpr (detail::kIsList<T>) {
        for (const auto& e : value)
          if (!fn(detail::MakeJSONItem(e))) return;
      } else if constexpr (detail::kIsPage<T>) {
        if (value.Content)
          for (const auto& e : *value.Content)
            if (!fn(detail::MakeJSONItem(e))) return;
      } else {
        fn(detail::MakeJSONItem(value));
      }
    }
    bool IsPage() const override { return detail::kIsPage<T>; }
    bool Absent() const override { return std::is_same_v<T, std::monostate>; }
    Result<TableSource> Table(const Selection& fields) const override { return TableOf(value, fields); }
  };

  const Model& model() const {
    static const Held<std::monostate> kAbsent{std::monostate{}};
    return held_ ? *held_ : kAbsent;
  }

  // Shared: results are never changed once made, and copies stay cheap.
  std::shared_ptr<const Model> held_;
};

}  // namespace tv::app

namespace tv::json {

template <>
struct Traits<app::OutputValue> {
  static void Encode(Writer& w, const app::OutputValue& v) { v.Encode(w); }
  static bool IsEmpty(const app::OutputValue& v) { return v.Absent(); }
  static bool IsZero(const app::OutputValue& v) { return v.Absent(); }
};

}  // namespace tv::json
