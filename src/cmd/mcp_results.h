// Shared by the MCP-backed commands (calendar, portfolio): the client, and
// the shaping of a tool's free-form payload into rows for the writers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/format.h"
#include "app/result.h"
#include "platform/cli/cli.h"
#include "platform/json/value.h"
#include "tervano/mcp.h"

namespace tv::cmd {

Result<tervano::MCPClient> mcpClientFor(cli::Command& cmd);

// The payload as rows: a list of objects as it is, the first list under a
// known envelope key (non-objects wrapped as {"value": x}), else the decoded
// value itself, else the trimmed text. Numbers keep their literal text.
json::Value mcpListValue(std::string_view payload);
// Where a tool's answer sits among the pages, from the members beside its
// list: totalPages, totalElements (or total), number (or page) and last.
struct MCPPaging {
  int totalPages = 0;  // 0: not said
  int64_t totalElements = 0;
  std::optional<int> number;
  std::optional<bool> last;
  bool described() const { return totalPages > 0 || last.has_value(); }
};
MCPPaging mcpPaging(std::string_view payload);
// True for the table-like formats: table and csv.
bool isTableMode(app::Format format);
// In table mode without a selection, rows of a list of objects keep only the
// default columns; a row with none of them stays whole.
json::Value applyDefaultColumns(json::Value v, app::Format format, const std::vector<std::string>& fields,
                                const std::vector<std::string_view>& columns);
// Absent, an empty list or an empty object.
bool isEmptyResult(const json::Value& v);
// The value in the result kind the writers render best: a list of objects
// as rows, an object as a key/value table, anything else as JSON.
app::OutputValue MCPOutput(json::Value v);

}  // namespace tv::cmd
