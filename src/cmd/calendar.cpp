/*
 * Lists crypto calendar events through an MCP tool and prints the categories that can be filtered
 * on. A list request starts as the filter body, whose keys are checked, then takes the flag values
 * over it and is normalised and validated as one set of arguments. It then goes out either as a
 * single call or as a walk over several pages. Both routes shape their rows through the same
 * function, so a table looks alike either way. The order of these steps matters, since validation
 * must see the values of the flags as well as those of the filter.
 */
#include "cmd/calendar.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "cmd/helpers.h"
#include "cmd/mcp_results.h"
#include "cmd/root.h"
#include "cmd/safety.h"
#include "platform/core/strings.h"

namespace tv::cmd {

namespace {

// Checked against the keys of the filter body only, before ApplyFlags adds its own. The order here
// is free, because allowedKeyList sorts a copy for the error text.
constexpr std::string_view kAllowedKeys[] = {
    "quickSearch",  "releaseFrom",       "releaseTo", "eventFrom",          "eventTo", "titleKeyword",
    "assetSymbols", "voteIsHot",         "voteIsTrending", "voteIsSignificant", "category", "descriptionKeyword",
    "page",         "size",              "sortField", "sortDirection"};

// Checked in this order; the tool's schema has them as strings (lists as CSV).
constexpr std::string_view kStringKeys[] = {"quickSearch",  "releaseFrom",        "releaseTo",    "eventFrom",
                                            "eventTo",      "titleKeyword",       "descriptionKeyword",
                                            "assetSymbols", "category",           "sortField",    "sortDirection"};

// Matched exactly as written, because these names are in mixed case. Directions are upper-cased
// before the match, so those entries must stay in upper case.
const std::vector<std::string_view> kSortFields = {"dateEvent", "createdDate"};
const std::vector<std::string_view> kSortDirections = {"ASC", "DESC"};

// Names a value's type for error messages. The three number kinds share one word, and a raw
// encoded value is called an object whatever it holds.
std::string TypeName(const json::Value& v) {
  switch (v.kind()) {
    case json::Kind::Null: return "null";
    case json::Kind::Bool: return "boolean";
    case json::Kind::Number:
    case json::Kind::Double:
    case json::Kind::Int: return "number";
    case json::Kind::String: return "string";
    case json::Kind::Array: return "array";
    case json::Kind::Object:
    case json::Kind::Raw: return "object";
  }
  return "value";
}

std::string Joined(const std::vector<std::string_view>& items) {
  std::string out;
  for (auto s : items) {
    if (!out.empty()) out += ", ";
    out += s;
  }
  return out;
}

// Both the validator and the categories command read this list, so what is printed is what is
// accepted. Entries must be in upper case, since the input is upper-cased before the comparison.
const std::vector<std::string_view>& CalendarCategories() {
  static const std::vector<std::string_view> k = {
      "RELEASE", "BRANDING",    "TOKENOMICS",     "EXCHANGE",  "CONFERENCE",        "COMMUNITY",  "OTHER",
      "AIRDROP", "AMA",         "PARTNERSHIP",    "ROADMAP_UPDATE", "FORK_SWAP", "WHITEPAPER_UPDATE", "DEV_UPDATE"};
  return k;
}

// The "category" column relies on aliasCalendarCategory having run first for rows that carry their
// categories under another name.
const std::vector<std::string_view>& CalendarDefaultColumns() {
  static const std::vector<std::string_view> k = {"dateEvent", "title", "category", "assetSymbols",
                                                  "symbols",   "hot",   "trending", "significant"};
  return k;
}

// The first value not exactly in allowed fails with
// "invalid --<flag> value "<v>" (allowed: a, b, ...)".
Error validateEnum(std::string_view flag, const std::vector<std::string>& values,
                   const std::vector<std::string_view>& allowed) {
  // An empty list passes, so callers decide for themselves whether a value is required.
  for (const auto& v : values) {
    if (std::find(allowed.begin(), allowed.end(), v) == allowed.end()) {
      return NewError("invalid --" + std::string(flag) + " value " + Quote(v) + " (allowed: " + Joined(allowed) +
                      ")");
    }
  }
  return {};
}

struct CalendarListOptions {
  jsonBodyFlags body;
  std::string quickSearch, releaseFrom, releaseTo, eventFrom, eventTo, titleKeyword, descriptionKeyword;
  // myData is bound but its value is not used: RunCalendarList only asks whether the flag was
  // given, and then refuses it.
  std::string symbols, category, myData, sortField, sortDirection;
  bool hot = false, trending = false, significant = false;
  int page = 0, size = 0;
  walkFlags walk;
};

// Flag values over the filter's, in the order of the flags.
void ApplyFlags(cli::Command& c, const CalendarListOptions& o, json::Object& args) {
  // An empty flag cannot blank out a value from the filter; it leaves that value standing.
  auto text = [&](std::string_view key, const std::string& v) {
    if (!v.empty()) args.set(std::string(key), v);
  };
  text("quickSearch", o.quickSearch);
  text("releaseFrom", o.releaseFrom);
  text("releaseTo", o.releaseTo);
  text("eventFrom", o.eventFrom);
  text("eventTo", o.eventTo);
  text("titleKeyword", o.titleKeyword);
  text("descriptionKeyword", o.descriptionKeyword);
  text("assetSymbols", o.symbols);
  text("category", o.category);
  // Only true is written, so --hot=false does not undo "voteIsHot": true from the filter.
  if (o.hot) args.set("voteIsHot", true);
  if (o.trending) args.set("voteIsTrending", true);
  if (o.significant) args.set("voteIsSignificant", true);
  // Asks whether the flag was given rather than whether it is non-zero, because 0 is a real page
  // index. With "page": 3 in the filter, --page 0 gives page 0, and leaving the flag out keeps 3.
  if (c.Flags().Changed("page")) args.set("page", o.page);
  if (c.Flags().Changed("size")) args.set("size", o.size);
  text("sortField", o.sortField);
  text("sortDirection", o.sortDirection);
}

// Rows in table mode without a selection keep the default columns.
json::Value shapeForTable(json::Value rows, const app::RootOptions& opts) {
  // Other output formats, and tables with chosen fields, get the rows exactly as the tool sent
  // them, without the added "category".
  if (!isTableMode(opts.Output) || !opts.Fields.empty()) return rows;
  // The alias has to come before the columns are picked, so that "category" is already filled in.
  return applyDefaultColumns(aliasCalendarCategory(std::move(rows)), opts.Output, opts.Fields,
                             CalendarDefaultColumns());
}

// One answer of the tool as a page of a walk: its rows (an item of the list
// that is no object as {"value": item}), shaped as a single page is, and
// where the answer says it sits among the pages.
Result<tervano::Page<json::Object>> calendarPage(const std::string& payload, const app::RootOptions& opts) {
  json::Value v = mcpListValue(payload);
  tervano::Page<json::Object> page;
  // Creates the list up front, so a page without events has an empty list rather than none.
  page.Content.emplace();
  if (v.is_array()) {
    json::Array items;
    items.reserve(v.as_array().size());
    for (auto& item : v.as_array()) {
      // Wrapping keeps a list of plain values usable: the answer ["a", {"x": 1}] becomes the rows
      // {"value": "a"} and {"x": 1}.
      if (item.is_object()) items.push_back(std::move(item));
      else items.push_back(json::Object{{"value", std::move(item)}});
    }
    json::Value rows = shapeForTable(std::move(items), opts);
    // as_array and as_object rely on the shaping to return a list of objects, which is why each
    // item was made an object above.
    page.Content->reserve(rows.as_array().size());
    for (auto& row : rows.as_array()) page.Content->push_back(std::move(row.as_object()));
  } else if (!isEmptyResult(v)) {
    // An empty answer counts as a page without rows, but any other value that is not a list is an
    // error, so that it cannot pass for a page without events.
    return MakeError<tervano::MCPError>(0, 0, "the tool's answer holds no list of events");
  }
  const MCPPaging p = mcpPaging(payload);
  page.TotalPages = p.totalPages;
  page.TotalElements = p.totalElements;
  // When the answer is silent, the page counts as number 0 and not as the last one. The totals are
  // passed on as they came.
  page.Number = p.number.value_or(0);
  page.Last = p.last.value_or(false);
  return page;
}

// Where a walk starts: page and size as the arguments hold them, from the
// flags or the filter.
Result<tervano::Paging> walkStart(const json::Object& args) {
  tervano::Paging p;
  // Each key is paired with a pointer to its field in p, so both go through the same checks. A
  // missing key leaves the field's default.
  for (auto [key, field] : {std::pair{"page", &p.Page}, std::pair{"size", &p.Size}}) {
    const json::Value* v = args.find(key);
    if (!v) continue;
    auto d = v->is_number() ? v->ToDouble() : std::nullopt;
    // 2 passes, while -1, 2.5 and the text "2" are refused, as is a number above the largest int.
    // The range test must come before the cast below, because converting a double that does not
    // fit an int is undefined.
    if (!d || *d < 0 || *d > std::numeric_limits<int>::max() || *d != std::floor(*d)) {
      return NewError("calendar arg " + Quote(key) + " must be a whole number from 0 for --all or --limit");
    }
    *field = static_cast<int>(*d);
  }
  return p;
}

// The single page asked for, with the footer when the answer says more
// rows exist.
Error calendarSinglePage(cli::Command& c, const app::Factory& f, const tervano::MCPClient& client,
                         const json::Object& args) {
  std::string payload;
  // A failed call goes through handleResult with an empty output, so it is reported the way other
  // results are.
  if (Error e = client.CallTool(c.context(), kCalendarTool, &args, &payload)) {
    return handleResult(c, app::OutputValue{}, e);
  }
  json::Value rows = shapeForTable(mcpListValue(payload), f.Options);
  // Counted now because rows is moved away in the next step. An answer that is not a list counts
  // as 0 rows shown.
  const int64_t shown = rows.is_array() ? static_cast<int64_t>(rows.as_array().size()) : 0;
  if (Error e = handleResult(c, MCPOutput(std::move(rows)), Error{})) return e;
  const MCPPaging p = mcpPaging(payload);
  // An answer that says nothing about paging ends here, with the rows printed and no footer.
  if (!p.described()) return {};
  tervano::Page<json::Object> where;
  where.TotalPages = p.totalPages;
  where.Last = p.last.value_or(false);
  where.Number = p.number.value_or(0);
  // When the answer gives no page number, the requested one stands in: arguments with "page": 2
  // set Number to 2, and the footer receives 3. If walkStart refuses the arguments, Number stays 0
  // and the command still succeeds, since the rows are already out.
  if (!p.number) {
    if (auto start = walkStart(args)) where.Number = start->Page;
  }
  if (app::MoreAfter(where, shown)) f.ShowPagingFooter(shown, p.totalElements, where.Number + 1);
  return {};
}

Error RunCalendarList(cli::Command& c, const CalendarListOptions& o) {
  // Tested first, so the removed flag is refused before a client is made or any filter input is
  // read.
  if (c.Flags().Changed("my-data")) return NewError("calendar --my-data is no longer supported; use --symbols");
  auto client = mcpClientFor(c);
  if (!client) return client.error();
  auto args = loadBodyFlags(c, o.body.filter, o.body.stdinJSON);
  if (!args) return args.error();
  // Stops at the first unknown key and lists the allowed ones, so a misspelt filter fails instead
  // of being sent on.
  for (const auto& [key, value] : *args) {
    if (!IsAllowedCalendarKey(key)) {
      return NewError("unknown calendar filter key " + Quote(key) + " (allowed: " + allowedKeyList() + ")");
    }
  }
  // Flags go in before the validation, so a category from --category and one from the filter meet
  // the same rules. Swapping the two steps would send the flag values unchecked.
  ApplyFlags(c, o, *args);
  if (Error e = normalizeAndValidateCalendarArgs(*args)) return e;
  auto plan = o.walk.plan(c);
  if (!plan) return plan.error();
  auto f = factoryFor(c);
  if (!f) return f.error();
  if (!plan->Walks()) return calendarSinglePage(c, **f, *client, *args);

  auto start = walkStart(*args);
  if (!start) return start.error();
  // Page and size go out as a single request sends them, and whenever the
  // walk needs them.
  const bool sendPage = args->contains("page"), sendSize = args->contains("size");
  const app::RootOptions& opts = (*f)->Options;
  // The lambda captures locals by reference, which holds because RunWalk is called before this
  // function returns.
  app::PageFetch<json::Object> fetch = [&](const tervano::Paging& p) -> Result<tervano::Page<json::Object>> {
    // Each call works on its own copy, so the page of one request does not leak into args or into
    // the next request.
    json::Object call = *args;
    if (sendPage || p.Page > 0) call.set("page", p.Page);
    if (sendSize || p.Size > 0) call.set("size", p.Size);
    std::string payload;
    if (Error e = client->CallTool(c.context(), kCalendarTool, &call, &payload)) return e;
    return calendarPage(payload, opts);
  };
  return app::RunWalk<json::Object>(**f, fetch, *start, *plan);
}

std::unique_ptr<cli::Command> newCalendarListCommand() {
  auto cmd = std::make_unique<cli::Command>("list", "List crypto calendar events");
  cmd->long_help =
      "List crypto calendar events (AMAs, listings, airdrops, partnerships, conferences).\n\n"
      "Dates accept ISO-8601 (2026-06-20T00:00:00.000) or natural language ('today', 'last 7 days',\n"
      "'this week', 'this month'); they are passed to the server verbatim. Use --event-from/--event-to\n"
      "for when an event happens and --release-from/--release-to for when it was announced.";
  auto o = std::make_shared<CalendarListOptions>();
  auto& f = cmd->Flags();
  o->body.Bind(*cmd);
  f.String(&o->quickSearch, "quick-search", "", "", "Full-text search across all event fields");
  f.String(&o->releaseFrom, "release-from", "", "", "Filter by release (announcement) date from (ISO or natural language)");
  f.String(&o->releaseTo, "release-to", "", "", "Filter by release (announcement) date to");
  f.String(&o->eventFrom, "event-from", "", "", "Filter by event date from (when it happens)");
  f.String(&o->eventTo, "event-to", "", "", "Filter by event date to");
  f.String(&o->titleKeyword, "title-keyword", "", "", "Match a keyword in the event title");
  f.String(&o->descriptionKeyword, "description-keyword", "", "", "Match a keyword in the event description");
  f.String(&o->symbols, "symbols", "", "", "Comma-separated asset symbols (e.g. BTC,ETH)");
  f.String(&o->category, "category", "", "", "Comma-separated categories (see `tv calendar categories`)");
  // Still registered, though hidden, so that RunCalendarList can answer it with a pointer to
  // --symbols.
  f.String(&o->myData, "my-data", "", "", "Removed calendar filter");
  (void)f.MarkHidden("my-data");
  f.Bool(&o->hot, "hot", "", false, "Only events voted hot");
  f.Bool(&o->trending, "trending", "", false, "Only events voted trending");
  f.Bool(&o->significant, "significant", "", false, "Only events voted significant");
  f.Int(&o->page, "page", "", 0, "Zero-based page index");
  f.Int(&o->size, "size", "", 0, "Page size (server default when 0)");
  f.String(&o->sortField, "sort-field", "", "", "Sort field: dateEvent or createdDate");
  f.String(&o->sortDirection, "sort-direction", "", "", "Sort direction: ASC or DESC");
  o->walk.Bind(*cmd);
  markMCPQuery(*cmd, kCalendarTool);

  cmd->run = [o](cli::Command& c) { return RunCalendarList(c, *o); };
  return cmd;
}

std::unique_ptr<cli::Command> newCalendarCategoriesCommand() {
  auto cmd = std::make_unique<cli::Command>("categories", "List valid calendar event categories (local)");
  markLocalRead(*cmd);
  cmd->run = [](cli::Command& c) -> Error {
    // Copies the views into strings, so the output owns its texts. The list is built in, so no
    // client is needed.
    std::vector<std::string> list(CalendarCategories().begin(), CalendarCategories().end());
    return handleResult(c, std::move(list), Error{});
  };
  return cmd;
}

}  // namespace

std::string allowedKeyList() {
  // Sorts a copy, because the table itself is constant and grouped in another order.
  std::vector<std::string_view> keys(std::begin(kAllowedKeys), std::end(kAllowedKeys));
  std::sort(keys.begin(), keys.end());
  return Joined(keys);
}

bool IsAllowedCalendarKey(std::string_view key) {
  // The match is exact and case-sensitive, so "Page" is not accepted for "page".
  return std::find(std::begin(kAllowedKeys), std::end(kAllowedKeys), key) != std::end(kAllowedKeys);
}

Error normalizeAndValidateCalendarArgs(json::Object& args) {
  // Runs before the rest because the as_string calls below count on these members being strings. A
  // filter with "category": ["AMA"] fails here with "got array", and a null member fails with "got
  // null".
  for (auto key : kStringKeys) {
    const json::Value* v = args.find(key);
    if (v && !v->is_string()) {
      return NewError("calendar arg " + Quote(key) + " must be a string (got " + TypeName(*v) +
                      "); the MCP schema is string/CSV, not an array");
    }
  }
  // Categories may be given in any case: "ama,airdrop" is split, checked and stored as
  // "AMA,AIRDROP". An empty text is skipped and left as it is.
  if (const json::Value* v = args.find("category"); v && !v->as_string().empty()) {
    auto pieces = csvValues(ToUpperASCII(v->as_string()));
    if (Error e = validateEnum("category", pieces, CalendarCategories())) return e;
    std::string joinedPieces;
    for (const auto& p : pieces) {
      if (!joinedPieces.empty()) joinedPieces += ",";
      joinedPieces += p;
    }
    // v points into args, so args is changed only after the last use of v.
    args.set("category", joinedPieces);
  }
  if (const json::Value* v = args.find("sortField"); v && !v->as_string().empty()) {
    // No case folding here: "dateevent" is refused, whereas the direction "asc" below is accepted
    // and stored as "ASC".
    if (Error e = validateEnum("sort-field", {v->as_string()}, kSortFields)) return e;
  }
  if (const json::Value* v = args.find("sortDirection"); v && !v->as_string().empty()) {
    std::string dir = ToUpperASCII(v->as_string());
    if (Error e = validateEnum("sort-direction", {dir}, kSortDirections)) return e;
    args.set("sortDirection", dir);
  }
  return {};
}

json::Value aliasCalendarCategory(json::Value v) {
  if (!v.is_array()) return v;
  // A first pass that changes nothing: one row that is neither an object nor null makes the whole
  // list come back untouched, rather than half altered. Null rows are allowed and skipped in the
  // second pass.
  for (const auto& row : v.as_array()) {
    if (!row.is_object() && !row.is_null()) return v;
  }
  for (auto& row : v.as_array()) {
    if (!row.is_object()) continue;
    auto& obj = row.as_object();
    // A "category" the row already has wins, whatever its value. Otherwise the value is copied,
    // and the original member stays beside it.
    if (obj.contains("category")) continue;
    if (const json::Value* cats = obj.find("coinMarketCalCategories")) obj.set("category", *cats);
  }
  return v;
}

std::unique_ptr<cli::Command> newCalendarCommand() {
  auto cmd = std::make_unique<cli::Command>("calendar", "Crypto calendar event queries");
  cmd->AddCommand(newCalendarListCommand());
  cmd->AddCommand(newCalendarCategoriesCommand());
  return cmd;
}

}  // namespace tv::cmd
