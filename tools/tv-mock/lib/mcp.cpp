/*
 * Answers JSON-RPC messages of the Model Context Protocol sent by HTTP POST. HandleMCP checks the
 * HTTP method, the Accept header and the body, then the session, and passes the message on by its
 * method name. A client has to send initialize first, because that opens the session whose id the
 * other methods require. Tool answers start as JSON text, from a filtered fixed list of events or
 * a constant portfolio, and are wrapped first as tool content and then as a JSON-RPC result. The
 * last step sends the message as plain JSON or as an event stream.
 */
#include "tv-mock/lib/mcp.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "platform/core/strings.h"
#include "platform/core/time.h"

namespace tv::mock {

namespace {

constexpr std::string_view kProtocolVersion = "2024-11-05";

// The position in this list is part of each event's id, so new categories belong at the end if
// existing ids are to stay the same.
constexpr std::array<std::string_view, 14> kCategories = {
    "RELEASE", "BRANDING",    "TOKENOMICS",     "EXCHANGE",  "CONFERENCE",        "COMMUNITY",  "OTHER",
    "AIRDROP", "AMA",         "PARTNERSHIP",    "ROADMAP_UPDATE", "FORK_SWAP", "WHITEPAPER_UPDATE", "DEV_UPDATE"};
// Symbols are picked by remainder over the length of this list, so adding or removing one
// reassigns the events' coins.
constexpr std::array<std::string_view, 12> kCoins = {"BTC", "ETH", "SOL", "XRP", "BNB", "ADA",
                                                     "DOGE", "TRX", "DOT", "LINK", "AVAX", "MATIC"};
// Must not exceed 1000, the distance between the id ranges of two categories.
constexpr int kPerCategory = 30;
constexpr int64_t kDay = 86400;

// One calendar entry. Both times are Unix seconds; date is when the event takes place and created,
// at least a day earlier, is when it was entered.
struct Event {
  int64_t id;
  std::string title, description, category, symbol, source;
  int64_t date, created;
  bool hot, trending, significant;
  int64_t votes;
};

// Formats to the minute and writes the seconds as 00. For kAnchor, 45300 seconds into the day, the
// hour is 45300 / 3600 = 12 and the minute 2100 / 60 = 35. The time must not be negative, since
// division and remainder truncate toward zero.
std::string Day(int64_t t) {
  int64_t y;
  unsigned m, d;
  CivilFromDays(t / kDay, y, m, d);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:00Z", static_cast<long long>(y), m, d,
                static_cast<long long>(t % kDay / 3600), static_cast<long long>(t % 3600 / 60));
  return buf;
}

const std::vector<Event>& Events() {
  // Built on first use, and the language makes that initialisation safe across threads. The list
  // does not change afterwards, so Calendar can hold pointers into it.
  static const std::vector<Event> events = [] {
    std::vector<Event> out;
    // The window opens at midnight 90 days before the anchor day, 2025-04-01, and the 180 possible
    // days end on 2025-09-27, so events lie on both sides of "now".
    const int64_t start = kAnchor / kDay * kDay - 90 * kDay;
    for (size_t c = 0; c < kCategories.size(); ++c) {
      for (int i = 0; i < kPerCategory; ++i) {
        // Depends on nothing but the category's name and the running number, so each run produces
        // the same events.
        uint64_t h = Hash(kCategories[c], static_cast<uint64_t>(i));
        Event e;
        // The second category's first event is 1 * 1000 + 0 + 1 = 1001.
        e.id = static_cast<int64_t>(c * 1000 + i + 1);
        e.category = std::string(kCategories[c]);
        e.symbol = std::string(kCoins[h % kCoins.size()]);
        std::string kind = ToLowerASCII(e.category);
        // ROADMAP_UPDATE reads "roadmap update" in titles and descriptions, while the category
        // field keeps its original form.
        std::replace(kind.begin(), kind.end(), '_', ' ');
        e.title = e.symbol + " " + kind + " #" + std::to_string(i + 1);
        e.date = start + static_cast<int64_t>(Mix(h) % 180) * kDay + static_cast<int64_t>(h % 24) * 3600;
        // Between 1 and 40 whole days before the event, at the same hour.
        e.created = e.date - static_cast<int64_t>(1 + Mix(h + 1) % 40) * kDay;
        e.hot = Mix(h + 2) % 4 == 0;
        e.trending = Mix(h + 3) % 5 == 0;
        e.significant = Mix(h + 4) % 6 == 0;
        e.votes = static_cast<int64_t>(Mix(h + 5) % 900);
        e.source = "https://calendar.example/" + e.symbol + "/" + std::to_string(e.id);
        // Some descriptions carry text that looks like event-stream fields.
        if (i % 7 == 3) {
          e.description = "Schedule for " + e.symbol + ":\ndata: snapshot at block 18000000\n\nevent: claim opens";
        } else if (i % 5 == 1) {
          e.description = e.symbol + " team announcement.\r\nDetails follow on the project blog.";
        } else {
          e.description = "The " + e.symbol + " community expects the " + kind + " on schedule.";
        }
        out.push_back(std::move(e));
      }
    }
    // A stable sort leaves events of the same time in category order, so the result does not
    // depend on the library's sorting method.
    std::stable_sort(out.begin(), out.end(), [](const Event& a, const Event& b) { return a.date < b.date; });
    return out;
  }();
  return events;
}

// A date bound: ISO-8601 text or a few natural phrases around the market's "now".
std::optional<int64_t> DateBound(std::string_view text, bool upper) {
  // Midnight UTC of the anchor day; the phrases count from here and not from the real clock.
  const int64_t today = kAnchor / kDay * kDay;
  std::string t = ToLowerASCII(TrimSpace(text));
  auto range = [&](int64_t from, int64_t to) { return upper ? to : from; };
  // Bounds are inclusive, so an upper bound is the last second of the day.
  if (t == "today") return range(today, today + kDay - 1);
  if (t == "this week") return range(today, today + 7 * kDay - 1);  // the anchor day is a Monday
  if (t == "this month") return range(today - 29 * kDay, today);
  if (t == "last 7 days") return range(today - 7 * kDay, today + kDay - 1);
  // ISO-8601: a date, or a date and time with or without a zone (UTC then).
  std::string iso = ToUpperASCII(TrimSpace(text));
  // Ten characters are taken as a bare date and get midnight UTC.
  if (iso.size() == 10) iso += "T00:00:00Z";
  else if (!iso.empty() && iso.back() != 'Z' && iso.find('+', 10) == std::string::npos) iso += "Z";
  if (auto parsed = ParseRFC3339(iso)) {
    int64_t s = parsed->unix_seconds;
    // The original text is measured because iso has grown by now. As an upper bound, "2025-07-04"
    // covers the day through 23:59:59.
    return upper && TrimSpace(text).size() == 10 ? s + kDay - 1 : s;
  }
  return std::nullopt;
}

// An empty needle is found in every text, so an empty search argument filters nothing out.
bool ContainsFold(std::string_view hay, std::string_view needle) {
  return ToLowerASCII(hay).find(ToLowerASCII(needle)) != std::string::npos;
}

// Compares whole items without regard to ASCII case or surrounding spaces, so "btc, eth" matches
// ETH but not ETHW. An empty list counts as one empty item, which is why Calendar skips this test
// for empty arguments.
bool InCSV(std::string_view csv, std::string_view v) {
  size_t pos = 0;
  while (pos <= csv.size()) {
    size_t end = csv.find(',', pos);
    if (end == std::string_view::npos) end = csv.size();
    if (EqualFoldASCII(TrimSpace(csv.substr(pos, end - pos)), v)) return true;
    pos = end + 1;
  }
  return false;
}

void WriteEvent(json::Writer& w, const Event& e) {
  w.BeginObject();
  w.Key("id"), w.Int(e.id);
  w.Key("title"), w.String(e.title);
  w.Key("description"), w.String(e.description);
  w.Key("dateEvent"), w.String(Day(e.date));
  w.Key("createdDate"), w.String(Day(e.created));
  w.Key("coinMarketCalCategories"), w.String(e.category);
  w.Key("assetSymbols"), w.String(e.symbol);
  w.Key("hot"), w.Bool(e.hot);
  w.Key("trending"), w.Bool(e.trending);
  w.Key("significant"), w.Bool(e.significant);
  w.Key("votes"), w.Int(e.votes);
  w.Key("source"), w.String(e.source);
  w.EndObject();
}

// A tool's failure, as the tool reports it (isError) rather than as a
// JSON-RPC error.
struct ToolFailure {
  std::string text;
};

// Checks the arguments, filters the events, sorts and then cuts out one page. Returns the page as
// JSON text, or a ToolFailure with a message for the caller of the tool.
std::variant<std::string, ToolFailure> Calendar(const json::Object& args) {
  std::vector<const Event*> hits;
  auto str = [&](std::string_view key) -> std::optional<std::string> {
    const json::Value* v = args.find(key);
    if (!v || v->is_null()) return std::nullopt;
    return v->is_string() ? std::optional(v->as_string()) : std::nullopt;
  };
  // Types are checked up front because str reports a value of another type as absent, which would
  // silently drop a filter. An explicit null counts as absent.
  for (std::string_view key : {"quickSearch", "releaseFrom", "releaseTo", "eventFrom", "eventTo", "titleKeyword",
                               "descriptionKeyword", "assetSymbols", "category", "sortField", "sortDirection"}) {
    const json::Value* v = args.find(key);
    if (v && !v->is_null() && !v->is_string()) return ToolFailure{"argument " + std::string(key) + " must be a string"};
  }
  std::optional<int64_t> bounds[4];
  const char* boundKeys[4] = {"releaseFrom", "releaseTo", "eventFrom", "eventTo"};
  for (int i = 0; i < 4; ++i) {
    if (auto t = str(boundKeys[i]); t && !t->empty()) {
      // Odd positions in boundKeys are the upper ends, so the order of the four names matters here
      // and in the filters below. An empty text sets no bound.
      bounds[i] = DateBound(*t, i % 2 == 1);
      if (!bounds[i]) return ToolFailure{"cannot read date " + Quote(*t) + " of " + boundKeys[i]};
    }
  }
  // Only a literal true switches a filter on; false, a missing key or a value of another type
  // leaves it off.
  auto flag = [&](std::string_view key) {
    const json::Value* v = args.find(key);
    return v && v->is_bool() && v->as_bool();
  };
  const auto quick = str("quickSearch"), title = str("titleKeyword"), desc = str("descriptionKeyword");
  const auto symbols = str("assetSymbols"), categories = str("category");
  for (const Event& e : Events()) {
    // One match in title, description or category is enough, whereas the filters that follow must
    // all pass.
    if (quick && !ContainsFold(e.title, *quick) && !ContainsFold(e.description, *quick) &&
        !ContainsFold(e.category, *quick))
      continue;
    if (title && !ContainsFold(e.title, *title)) continue;
    if (desc && !ContainsFold(e.description, *desc)) continue;
    if (symbols && !symbols->empty() && !InCSV(*symbols, e.symbol)) continue;
    if (categories && !categories->empty() && !InCSV(*categories, e.category)) continue;
    // The release bounds apply to the creation date and the event bounds to the event date.
    if ((bounds[0] && e.created < *bounds[0]) || (bounds[1] && e.created > *bounds[1])) continue;
    if ((bounds[2] && e.date < *bounds[2]) || (bounds[3] && e.date > *bounds[3])) continue;
    if ((flag("voteIsHot") && !e.hot) || (flag("voteIsTrending") && !e.trending) ||
        (flag("voteIsSignificant") && !e.significant))
      continue;
    hits.push_back(&e);
  }
  const std::string field = str("sortField").value_or("dateEvent");
  // Any direction other than DESC, in either case, sorts ascending.
  const bool desc_order = ToUpperASCII(str("sortDirection").value_or("ASC")) == "DESC";
  if (field != "dateEvent" && field != "createdDate") return ToolFailure{"unknown sortField " + Quote(field)};
  std::stable_sort(hits.begin(), hits.end(), [&](const Event* a, const Event* b) {
    int64_t ka = field == "dateEvent" ? a->date : a->created, kb = field == "dateEvent" ? b->date : b->created;
    // Swapping the operands keeps the comparison strict, as the sort requires. Equal keys stay in
    // the order of Events, by event date, in both directions.
    return desc_order ? kb < ka : ka < kb;
  });
  auto num = [&](std::string_view key, int64_t def) {
    const json::Value* v = args.find(key);
    auto d = v ? v->ToDouble() : std::nullopt;
    // Fractions are cut off, so 2.9 becomes 2; a value that does not convert takes the default.
    return d ? static_cast<int64_t>(*d) : def;
  };
  // Size 0 (or none) is the default page size, as the REST searches have it.
  int64_t size = num("size", 0), page = std::max<int64_t>(num("page", 0), 0);
  // A page holds 20 events by default and 1000 at most.
  size = size <= 0 ? 20 : std::min<int64_t>(size, 1000);
  const int64_t total = static_cast<int64_t>(hits.size());
  // Rounds up: 45 hits at size 20 give 64 / 20 = 3 pages, and no hits give 0.
  const int64_t pages = (total + size - 1) / size;
  // A page past the end yields an empty list and not an error. Testing the page first also keeps
  // the product small however large the requested number is.
  const int64_t begin = page >= pages ? total : page * size, end = std::min(total, begin + size);

  std::string out;
  json::Writer w(out);
  w.BeginObject();
  w.Key("content");
  w.BeginArray();
  for (int64_t i = begin; i < end; ++i) WriteEvent(w, *hits[static_cast<size_t>(i)]);
  w.EndArray();
  // The page members of the REST searches beside the events.
  w.Key("page"), w.Int(page);
  w.Key("number"), w.Int(page);
  w.Key("size"), w.Int(size);
  w.Key("totalElements"), w.Int(total);
  w.Key("totalPages"), w.Int(pages);
  w.Key("numberOfElements"), w.Int(end - begin);
  w.Key("first"), w.Bool(page == 0);
  // With no hits pages - 1 is -1, so page 0 is both first and last.
  w.Key("last"), w.Bool(page >= pages - 1);
  w.EndObject();
  return out;
}

// The callback must write exactly one JSON value, as it fills the "result" member. It runs before
// this returns, so lambdas may capture the caller's locals by reference.
std::string RPCResult(const json::Value& id, const std::function<void(json::Writer&)>& result) {
  std::string out;
  json::Writer w(out);
  w.BeginObject();
  w.Key("id"), w.Write(id);
  w.Key("jsonrpc"), w.String("2.0");
  w.Key("result"), result(w);
  w.EndObject();
  return out;
}

// Failures found before the message's id has been read pass nullptr, which gives a null id as
// JSON-RPC prescribes.
std::string RPCError(const json::Value& id, int code, std::string_view message) {
  std::string out;
  json::Writer w(out);
  w.BeginObject();
  w.Key("error");
  w.BeginObject();
  w.Key("code"), w.Int(code);
  w.Key("message"), w.String(message);
  w.EndObject();
  w.Key("id"), w.Write(id);
  w.Key("jsonrpc"), w.String("2.0");
  w.EndObject();
  return out;
}

// The text goes in as a JSON string, while structured is inserted unescaped and must already be
// valid JSON. The isError member is written for failures and left out otherwise.
void ToolText(json::Writer& w, std::string_view text, bool isError, std::string_view structured = {}) {
  w.BeginObject();
  w.Key("content");
  w.BeginArray();
  w.BeginObject();
  w.Key("type"), w.String("text");
  w.Key("text"), w.String(text);
  w.EndObject();
  w.EndArray();
  if (isError) w.Key("isError"), w.Bool(true);
  if (!structured.empty()) w.Key("structuredContent"), w.Raw(structured);
  w.EndObject();
}

void ToolList(json::Writer& w) {
  w.BeginObject();
  w.Key("tools");
  w.BeginArray();
  for (auto [name, what] : {std::pair{"getCryptoCalendarEvents", "Crypto calendar events"},
                            std::pair{"getUserPortfolio", "The authenticated user's portfolio"}}) {
    w.BeginObject();
    w.Key("name"), w.String(name);
    w.Key("description"), w.String(what);
    // The schema admits any object; Calendar checks its arguments itself.
    w.Key("inputSchema"), w.Raw(R"({"type":"object"})");
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
}

// The answer as an event stream: a keep-alive comment, the message spread
// over data lines (an indented rendering), another comment at the end.
std::string AsEventStream(std::string_view json_text, uint64_t n) {
  // The parse result is used without a test, so the text must be empty or valid JSON. Callers pass
  // the output of RPCResult or RPCError.
  std::string pretty = json_text.empty() ? std::string() : json::Encode(*json::Parse(json_text), 2);
  // Line ends are mixed on purpose of the format: an event stream allows both a lone line feed and
  // a carriage return with line feed.
  std::string out = ": keep-alive\n\nevent: message\nid: " + std::to_string(n) + "\r\n";
  size_t pos = 0;
  // Each line needs its own data prefix, and the client joins them again with line feeds. JSON
  // escapes line breaks inside strings, so the splits fall between tokens. The "<=" gives empty
  // text one data line.
  while (pos <= pretty.size()) {
    size_t end = pretty.find('\n', pos);
    if (end == std::string::npos) end = pretty.size();
    out += "data: ";
    out.append(pretty, pos, end - pos);
    out += "\n";
    pos = end + 1;
  }
  // The blank line ends the event; the comment after it belongs to no event and clients ignore it.
  out += "\n: keep-alive\n\n";
  return out;
}

Reply JSONReply(int status, std::string body) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  r.headers.emplace_back("Content-Type", "application/json");
  return r;
}

}  // namespace

std::string MCPSessions::Open() {
  // The lock covers both the counter and the set, so two simultaneous calls cannot get the same
  // number.
  std::lock_guard<std::mutex> lock(mu_);
  const uint64_t n = ++next_;
  // The counter alone makes the id unique. The suffix is a hash of the same counter, so a repeated
  // run hands out the same ids in the same order.
  std::string id = "mock-session-" + std::to_string(n) + "-" + std::to_string(Hash("s", n) % 100000);
  ids_.insert(id);
  return id;
}

bool MCPSessions::Known(std::string_view id) {
  std::lock_guard<std::mutex> lock(mu_);
  return ids_.find(id) != ids_.end();
}

// Builds the list if nothing has done so yet; 14 categories of 30 events make 420.
size_t CalendarEventCount() { return Events().size(); }

// Holdings differ in shape: balance is a number in one and a string in another, and the last has
// quantity instead. The total is typed in as the sum of the four values, 51422.17 + 31250.5 + 9375
// + 20300 = 112347.67, so it has to change with them.
std::string PortfolioJSON() {
  return R"({"holdings":[)"
         R"({"exchange":"binance","exchangeName":"Binance","symbol":"BTC","name":"Bitcoin","balance":0.8421,"availableBalance":0.8,"value":51422.17,"apiKey":"bn-live-7Fq2ZkP9wX3rT6yL","apiSecret":"sk_9d8c7b6a5f4e3d2c1b0a"},)"
         R"({"exchange":"kraken","exchangeName":"Kraken","symbol":"ETH","name":"Ethereum","balance":"12.5","value":31250.5,"account":"KR-ACC-88812345","note":"staking"},)"
         R"({"wallet":"metamask","walletName":"Main","walletAddress":"0x9f2b4c1d8e7a6b5c4d3e2f1a0b9c8d7e6f5a4b3c","symbol":"ETH","balance":3.75,"value":9375,"seedPhrase":"orbit cable moon lunar tiger fossil","privateKey":"0x4c0883a69102937d6231471b5dbb6204fe512961"},)"
         R"({"wallet":"phantom","walletName":"Trading","walletAddress":"7xKXtg2CW87d97TXJSDpbD5jBkheTqA83TZRuJosgAsU","symbol":"SOL","quantity":140,"value":20300,"addresses":["7xKXtg2CW87d97TXJSDpbD5jBkheTqA83TZRuJosgAsU","9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM"]})"
         R"(],"exchanges":[{"exchangeName":"Binance","status":"connected","apiKey":"bn-live-7Fq2ZkP9wX3rT6yL"},{"exchangeName":"Kraken","status":"connected","token":"kr-token-5566778899"}],)"
         R"("totalValue":112347.67,"currency":"USD"})";
}

Reply HandleMCP(const Market&, MCPSessions& sessions, MCPAnswers mode, std::atomic<uint64_t>& answered,
                const MCPRequest& req) {
  const Call& call = req.call;
  if (call.method != "POST") {
    Reply r = JSONReply(405, RPCError(nullptr, -32000, "Method not allowed: send JSON-RPC messages with POST"));
    // HTTP requires a 405 answer to name the methods that are allowed.
    r.headers.emplace_back("Allow", "POST");
    return r;
  }
  // Both types must be spelled out in the header; a wildcard does not satisfy this test.
  if (req.accept.find("application/json") == std::string_view::npos ||
      req.accept.find("text/event-stream") == std::string_view::npos) {
    return JSONReply(406, RPCError(nullptr, -32000,
                                   "Not Acceptable: Client must accept both application/json and text/event-stream"));
  }
  auto parsed = json::Parse(call.body, json::Numbers::Literal);
  // A batch, which is a JSON array, is refused here too.
  if (!parsed || !parsed->is_object()) return JSONReply(400, RPCError(nullptr, -32700, "Parse error"));
  const json::Object& msg = parsed->as_object();
  const json::Value* method = msg.find("method");
  // Points into parsed, which therefore has to live until the reply is written.
  const json::Value* id = msg.find("id");
  if (!method || !method->is_string()) return JSONReply(400, RPCError(nullptr, -32600, "Invalid Request"));
  const std::string& name = method->as_string();

  Reply reply;
  // JSON-RPC errors from here on, such as an unknown method, still travel with status 200.
  reply.status = 200;
  if (name == "initialize") {
    std::string sid = sessions.Open();
    reply.headers.emplace_back("Mcp-Session-Id", sid);
    reply.body = RPCResult(id ? *id : json::Value(), [](json::Writer& w) {
      w.BeginObject();
      w.Key("capabilities"), w.Raw(R"({"tools":{"listChanged":false}})");
      w.Key("protocolVersion"), w.String(kProtocolVersion);
      w.Key("serverInfo"), w.Raw(R"({"name":"tv-mock","version":"1.0.0"})");
      w.EndObject();
    });
  } else {
    if (req.session_id.empty()) return JSONReply(400, RPCError(nullptr, -32000, "Bad Request: Mcp-Session-Id header is required"));
    // A missing session id is a 400 and an unknown one a 404, which tells the client to initialize
    // again.
    if (!sessions.Known(req.session_id)) return JSONReply(404, RPCError(nullptr, -32001, "Session not found"));
    // Comes after the session checks, so a notification needs a session as well. A tools/call
    // without an id ends here and runs no tool.
    if (!id) return Reply{202, {}, {}};  // a notification: nothing to answer
    if (name == "tools/list") {
      reply.body = RPCResult(*id, ToolList);
    } else if (name == "tools/call") {
      const json::Value* params = msg.find("params");
      const json::Value* tool = params && params->is_object() ? params->as_object().find("name") : nullptr;
      const json::Value* args = params && params->is_object() ? params->as_object().find("arguments") : nullptr;
      // Static so that the reference below stays valid. Missing or malformed arguments act as an
      // empty object, which gives the first page of all events.
      static const json::Object kNone;
      const json::Object& a = args && args->is_object() ? args->as_object() : kNone;
      if (!tool || !tool->is_string()) {
        reply.body = RPCError(*id, -32602, "Invalid params: tool name missing");
      } else if (tool->as_string() == "getCryptoCalendarEvents") {
        auto result = Calendar(a);
        // A failing tool is a successful JSON-RPC result marked isError, while a missing or
        // unknown tool name is a JSON-RPC error.
        if (auto* f = std::get_if<ToolFailure>(&result)) {
          reply.body = RPCResult(*id, [&](json::Writer& w) { ToolText(w, f->text, true); });
        } else {
          reply.body = RPCResult(*id, [&](json::Writer& w) { ToolText(w, std::get<std::string>(result), false); });
        }
      } else if (tool->as_string() == "getUserPortfolio") {
        std::string p = PortfolioJSON();
        reply.body = RPCResult(*id, [&](json::Writer& w) { ToolText(w, p, false, p); });
      } else {
        reply.body = RPCError(*id, -32602, "Unknown tool: " + tool->as_string());
      }
    } else {
      reply.body = RPCError(*id, -32601, "Method not found: " + name);
    }
  }

  // Replies returned earlier are not counted. fetch_add gives the old value, so in Alternate mode
  // the first answer has n = 0 and is JSON, and the second has n = 1 and is a stream. Relaxed
  // order is enough because nothing but the count is shared through it.
  uint64_t n = answered.fetch_add(1, std::memory_order_relaxed);
  bool stream = mode == MCPAnswers::Stream || (mode == MCPAnswers::Alternate && n % 2 == 1);
  // The request's own parameter overrides the mode: "stream" selects a stream and any other value
  // plain JSON.
  if (auto choice = call.Param("answers")) stream = *choice == "stream";
  if (stream) {
    reply.body = AsEventStream(reply.body, n + 1);
    reply.headers.emplace_back("Content-Type", "text/event-stream");
  } else {
    reply.headers.emplace_back("Content-Type", "application/json");
  }
  return reply;
}

}  // namespace tv::mock
