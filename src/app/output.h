// Writing results: an aligned table (the default), one indented JSON
// document, JSON Lines or CSV, optionally cut down to selected fields.
// Everything that can fail in conversion is done before the first byte is
// written; the text then goes out through a buffer in pieces, so a large
// result is never held twice.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "app/format.h"
#include "app/result.h"
#include "app/tables.h"
#include "platform/core/error.h"
#include "platform/json/records.h"

namespace tv::app {

// The reader of the output went away (EPIPE). The entry point ends the run
// quietly on it: there is nobody left to tell.
class BrokenPipeError final : public ErrorNode {
 public:
  std::string Message() const override { return "write: broken pipe"; }
};

// Writes the result of a command. Without an error: the result in the
// chosen format. With a dry run anywhere in the error's chain: its request
// preview as indented JSON, whatever the format and selection. Any other
// error is returned unchanged and the result dropped.
Error HandleCommandResult(std::ostream& out, const OutputValue& v, const Error& err, Format format,
                          const std::vector<std::string>& fields);
Error WriteOutput(std::ostream& out, const OutputValue& v, Format format, const std::vector<std::string>& fields);

// The same with the format by name (ParseFormat), for callers that hold
// only the text.
Error HandleCommandResult(std::ostream& out, const OutputValue& v, const Error& err, std::string_view format,
                          const std::vector<std::string>& fields);
Error WriteOutput(std::ostream& out, const OutputValue& v, std::string_view format,
                  const std::vector<std::string>& fields);

Error writeJSONL(std::ostream& out, const OutputValue& v, const std::vector<std::string>& fields);
Error writeCSV(std::ostream& out, const std::vector<std::string>& header,
               const std::vector<std::vector<std::string>>& rows);
Error writeTable(std::ostream& out, const std::vector<std::string>& header,
                 const std::vector<std::vector<std::string>>& rows);
// The same writers reading the cells from a table made on demand.
Error writeCSV(std::ostream& out, const TableSource& table);
Error writeTable(std::ostream& out, const TableSource& table);

// One item of JSON Lines: a reference into the result and how to encode it.
// Items are only valid while the result they came from is alive.
struct JSONItem {
  const void* value = nullptr;
  void (*encode)(json::Writer&, const void*) = nullptr;
  void Encode(json::Writer& w) const { encode(w, value); }
};

template <class T>
JSONItem MakeJSONItem(const T& v) {
  return {&v, [](json::Writer& w, const void* p) { json::EncodeTo(w, *static_cast<const T*>(p)); }};
}

// Lists and pages give their elements (a page's envelope is not an item);
// every other result is one item, itself.
std::vector<JSONItem> toJSONItems(const OutputValue& v);
// The same items one by one, without a list of them; fn returns false to stop.
void forEachJSONItem(const OutputValue& v, const std::function<bool(const JSONItem&)>& fn);

// What "json" writes for a non-empty selection. (With no selection the result
// is written as it is, records in their declaration order.) Pages keep their
// envelope and have each content element projected.
Result<json::Value> projectJSONOutput(const OutputValue& v, const std::vector<std::string>& fields);
// The items "jsonl" writes for a non-empty selection, each projected.
Result<std::vector<json::Value>> projectJSONItems(const OutputValue& v, const std::vector<std::string>& fields);

// The generic form of a value: encoded, then decoded with numbers kept as
// their literal text. Fails with "normalize json output: ..." or
// "decode json output: ...".
Result<json::Value> normalizeEncoded(const std::function<void(json::Writer&)>& encode);
Result<json::Value> normalizeJSONValue(const OutputValue& v);
template <class T>
Result<json::Value> normalizeJSONValue(const T& v) {
  return normalizeEncoded([&](json::Writer& w) { json::EncodeTo(w, v); });
}

// Objects: selected members (those of "additionalData" too). Lists: each
// element. Scalars: {"value": v} when the selection is exactly "value".
json::Value projectJSONAny(const json::Value& v, const std::vector<std::string>& fields);
json::Array projectJSONArray(const json::Array& list, const std::vector<std::string>& fields);
// Keeps the selected members that exist, in one copy each; when none of them
// exists, the whole (flattened) object.
json::Object projectJSONObject(const json::Object& obj, const std::vector<std::string>& fields);
// A copy with the members of an "additionalData" object lifted to the top
// level, where top-level members win; "additionalData" itself stays.
json::Object flattenJSONObject(const json::Object& obj);
json::Object cloneMap(const json::Object& obj);

}  // namespace tv::app
