/*
 * Shapes the free-form text an MCP tool answers with into values the writers can print.
 * mcpListValue finds the rows, applyDefaultColumns narrows them for table and csv output, and
 * MCPOutput picks the output kind; mcpPaging reads the page members from the payload on its own.
 * Text that does not parse is not an error here: it becomes a string value, or paging with nothing
 * known.
 */
#include "cmd/mcp_results.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

#include "cmd/helpers.h"
#include "platform/core/strings.h"

namespace tv::cmd {

namespace {

// The order is a priority: the first key here that holds a list wins, wherever it stands in the
// payload. {"items": [1], "content": [2]} gives the one row {"value": 2}.
constexpr std::string_view kEnvelopeKeys[] = {"content", "data",     "items",     "results",  "events",
                                              "holdings", "wallets", "balances", "portfolio", "exchanges"};

// Nulls count as objects here, and applyDefaultColumns then steps over them. MCPOutput is
// stricter: one null keeps a list from becoming rows.
bool AllObjects(const json::Array& a) {
  return std::all_of(a.begin(), a.end(), [](const json::Value& v) { return v.is_object() || v.is_null(); });
}

}  // namespace

Result<tervano::MCPClient> mcpClientFor(cli::Command& cmd) {
  auto f = factoryFor(cmd);
  if (!f) return f.error();
  return (*f)->NewMCPClient();
}

json::Value mcpListValue(std::string_view payload) {
  std::string_view text = TrimSpace(payload);
  if (text.empty() || text == "null") return json::Array{};
  auto parsed = json::Parse(text, json::Numbers::Literal);
  if (!parsed) return json::Value(std::string(text));
  json::Value v = std::move(*parsed);
  if (v.is_array()) return v;  // objects or not: a list of objects as rows, any other list unwrapped
  if (!v.is_object()) return v;
  for (auto key : kEnvelopeKeys) {
    json::Value* list = v.as_object().find(key);
    // A key whose value is not a list is passed over, but an empty list counts as found and ends
    // the search with no rows.
    if (!list || !list->is_array()) continue;
    json::Array rows;
    rows.reserve(list->as_array().size());
    for (auto& item : list->as_array()) {
      if (item.is_object()) rows.push_back(std::move(item));
      else rows.push_back(json::Object{{"value", std::move(item)}});
    }
    return rows;
  }
  return v;
}

MCPPaging mcpPaging(std::string_view payload) {
  MCPPaging out;
  auto parsed = json::Parse(TrimSpace(payload), json::Numbers::Literal);
  if (!parsed || !parsed->is_object()) return out;
  const json::Object& o = parsed->as_object();
  // A count as the answer gives it: a whole number from 0, else unknown.
  auto count = [&](std::initializer_list<std::string_view> keys, double most) -> std::optional<double> {
    for (auto key : keys) {
      const json::Value* v = o.find(key);
      auto d = v && v->is_number() ? v->ToDouble() : std::nullopt;
      // A value that fails the test lets the next key try: {"totalElements": -1, "total": 40}
      // gives 40. Larger numbers are cut to the given maximum, because casting a double outside
      // the integer's range is undefined.
      if (d && *d >= 0 && *d == std::floor(*d)) return std::min(*d, most);
    }
    return std::nullopt;
  };
  constexpr double kMostInt = std::numeric_limits<int>::max();
  if (auto n = count({"totalPages"}, kMostInt)) out.totalPages = static_cast<int>(*n);
  // 9e18 lies just below the int64_t maximum of about 9.22e18, so the cast stays in range.
  if (auto n = count({"totalElements", "total"}, 9e18)) out.totalElements = static_cast<int64_t>(*n);
  if (auto n = count({"number", "page"}, kMostInt)) out.number = static_cast<int>(*n);
  if (const json::Value* v = o.find("last"); v && v->is_bool()) out.last = v->as_bool();
  return out;
}

bool isTableMode(app::Format format) { return format == app::Format::Table || format == app::Format::CSV; }

json::Value applyDefaultColumns(json::Value v, app::Format format, const std::vector<std::string>& fields,
                                const std::vector<std::string_view>& columns) {
  if (!isTableMode(format) || !fields.empty() || !v.is_array() || !AllObjects(v.as_array())) return v;
  for (auto& row : v.as_array()) {
    if (!row.is_object()) continue;
    json::Object kept;
    for (auto& [key, value] : row.as_object()) {
      // The loop runs over the row, so members are kept in the row's order and not in that of
      // columns.
      if (std::find(columns.begin(), columns.end(), key) != columns.end()) kept.set(key, value);
    }
    if (!kept.empty()) row = std::move(kept);
  }
  return v;
}

// Other scalars are results: 0, false and an empty string all count as not empty.
bool isEmptyResult(const json::Value& v) {
  if (v.is_null()) return true;
  if (v.is_array()) return v.as_array().empty();
  if (v.is_object()) return v.as_object().empty();
  return false;
}

app::OutputValue MCPOutput(json::Value v) {
  if (v.is_array()) {
    const auto& a = v.as_array();
    if (std::all_of(a.begin(), a.end(), [](const json::Value& x) { return x.is_object(); })) {
      std::vector<json::Object> rows;
      rows.reserve(a.size());
      for (auto& x : v.as_array()) rows.push_back(std::move(x.as_object()));
      return rows;
    }
  }
  if (v.is_object()) return std::move(v.as_object());
  return v;
}

}  // namespace tv::cmd
