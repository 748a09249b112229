// Writing results: an aligned table (the default), one indented JSON
// document, JSON Lines or CSV, optionally cut down to selected fields.
// Everything that can fail in conversion is done before the first byte is
// written; the text then goes out through a buffer in pieces, so a large
// result is never held twice.
#pragma once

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

// The writers of the two table-like formats.
Error writeCSV(std::ostream& out, const TableSource& table);
Error writeTable(std::ostream& out, const TableSource& table);

// Keeps the selected members that exist, in one copy each, members of an
// "additionalData" object included (top-level members win); when none of
// them exists, the whole object with those members lifted.
json::Object projectJSONObject(const json::Object& obj, const std::vector<std::string>& fields);

}  // namespace tv::app
