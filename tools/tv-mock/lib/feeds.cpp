// The signals feed, news summaries and curated technical analysis.
#include <algorithm>
#include <cmath>

#include "platform/core/strings.h"
#include "tv-mock/lib/endpoints.h"

namespace tv::mock {

namespace {

// Shared by the signals, news and technical analysis searches, so a change here moves the page
// limit of all three.
constexpr int64_t kMaxPage = 5000;

// Replaces every match from left to right. The search resumes after the inserted text, so a
// replacement that itself contains `from` is not expanded again. `from` must not be empty: an
// empty needle matches at every position and the loop would not end.
std::string Replace(std::string text, std::string_view from, std::string_view to) {
  for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
  return text;
}

// Both ends are inclusive and a missing bound leaves that side open. When `from` lies after `to`,
// nothing matches, and the callers then answer with an empty page instead of an error.
bool Within(int64_t t, const std::optional<int64_t>& from, const std::optional<int64_t>& to) {
  return (!from || t >= *from) && (!to || t <= *to);
}

// ------------------------------------------------------------ signals

struct SignalEvent {
  // In seconds, on the same scale as kAnchor.
  int64_t time;
  // Borrowed, like `key` below, which points into the vector that SignalKeyTable returns by
  // reference. Both must outlive the event and its copies.
  const Asset* asset;
  const SignalKeyInfo* key;
  // The side drawn for the event, which picks the signal name. It is kept apart from the two
  // members below because those hold what the answer sends, and either or both may be absent.
  bool bullish;
  std::string direction;        // may be empty
  std::optional<bool> flag;     // the "bullish" member, when sent
};

// The effective direction: the one sent, or the one the flag implies.
std::string EffectiveDirection(const SignalEvent& e) {
  // A sent direction wins over the flag. With neither, the result is empty, which equals no valid
  // filter value, so a direction filter drops such events.
  if (!e.direction.empty()) return e.direction;
  if (e.flag) return *e.flag ? "BULLISH" : "BEARISH";
  return "";
}

// Builds the feed from the event index alone, so the same market gives the same events each time.
// It needs at least one covered coin and one signal key, because both list sizes serve as
// divisors.
std::vector<SignalEvent> AllSignals(const Market& m) {
  const int kEvents = static_cast<int>(m.signal_count());
  const auto coins = CoveredCoins(m, 40);
  const auto& keys = SignalKeyTable();
  std::vector<SignalEvent> out;
  out.reserve(kEvents);
  for (int i = 0; i < kEvents; ++i) {
    // Later draws hash h plus a different offset each, so coin, key and side do not move in step
    // with one another.
    const uint64_t h = Mix(0x516e41 + static_cast<uint64_t>(i));
    SignalEvent e;
    // Events are 2820 seconds apart with less than 600 seconds of jitter, so the feed comes out
    // strictly newest first without sorting. Event 1 lies 2820 to 3419 seconds before kAnchor, and
    // event 2 at least 5640.
    e.time = kAnchor - static_cast<int64_t>(i) * 2820 - static_cast<int64_t>(h % 600);
    e.asset = coins[h % coins.size()];
    e.key = &keys[Mix(h + 1) % keys.size()];
    // A key without a bearish name is forced to the bullish side; otherwise WriteSignal would send
    // an empty signalName. Other keys get either side by the parity of the hash.
    e.bullish = e.key->name_bearish.empty() || Mix(h + 2) % 2 == 0;
    const std::string dir = e.bullish ? "BULLISH" : "BEARISH";
    // Older feed entries carry only the boolean, newer ones only the
    // direction, many both; signals without a side carry neither.
    if (e.key->trend_sensitive) {
      // The shape cycles with the index: 0 sends both members, 1 only the flag, 2 only the
      // direction, then 3 sends both again. Clients thus meet all three shapes on one page of
      // ordinary size.
      if (i % 3 != 1) e.direction = dir;
      if (i % 3 != 2) e.flag = e.bullish;
    } else if (e.key->key == "NEW_ATH") {
      // Even indexes send the direction and odd ones the flag, never both.
      if (i % 2 == 0) e.direction = dir;
      else e.flag = true;
    }
    out.push_back(std::move(e));
  }
  return out;
}

// Prices are taken at the event's own time, not at kAnchor, so an old signal shows what the coin
// was worth then. Optional members are left out entirely instead of being sent as null or empty.
void WriteSignal(json::Writer& w, const SignalEvent& e) {
  const Asset& a = *e.asset;
  const double price = PriceAt(a, e.time);
  w.BeginObject();
  w.Key("timestamp");
  w.String(FormatTime(e.time));
  if (!e.direction.empty()) {
    w.Key("direction");
    w.String(e.direction);
  }
  w.Key("signalKey");
  w.String(e.key->key);
  w.Key("signalName");
  w.String(e.bullish ? e.key->name_bullish : e.key->name_bearish);
  w.Key("symbol");
  w.String(a.name);
  w.Key("symbolName");
  w.String(a.friendly_name);
  w.Key("lastPrice");
  w.String(FormatPrice(a, price));
  // Without a known supply the product would be a misleading zero, so the member is dropped. The
  // supply is a single figure per coin, multiplied by the price at the event time.
  if (a.supply > 0) {
    w.Key("marketCap");
    w.String(Fixed(price * a.supply, 0));
  }
  w.Key("priceChange");
  w.String(Fixed(PriceChange24h(a, e.time), 2));
  if (e.flag) {
    w.Key("bullish");
    w.Bool(*e.flag);
  }
  w.EndObject();
}

// ------------------------------------------------------------ news

struct Source {
  // Forms the lookup key of HandleNewsFind together with the message id.
  int64_t id;
  std::string_view name;
  std::string_view slug;
};

// News items keep pointers into this array and pick a row by hash modulo its length. Adding or
// removing a row therefore reassigns sources, and with them the links and id pairs, across the
// whole feed.
const Source kSources[] = {
    {11, "ChainBrief", "chainbrief"},
    {12, "MarketPulse", "marketpulse"},
    {27, "The Ledger Post", "ledgerpost"},
    {31, "Satoshi Street", "satoshistreet"},
};

// Owns its texts but borrows the source. An empty content or url means the member is not sent.
struct NewsItem {
  int64_t message_id;
  const Source* source;
  std::string title;
  std::string content;  // may be empty
  std::string url;      // may be empty
  int64_t time;
};

// Rebuilds the whole feed on each call. Since everything derives from the index and the market, a
// message and source id pair taken from a search can be looked up again later.
std::vector<NewsItem> AllNews(const Market& m) {
  static const char* kTitles[] = {
      "{name} climbs {pct}% as open interest hits a monthly high",
      "{name} slips {pct}% after large holders move coins to exchanges",
      "Analysts eye the {price} level as {name} consolidates",
      "{name} network activity rises for a third straight week",
      "Exchange outflows of {sym} reach their highest level this quarter",
      "Funding rates on {sym} perpetuals turn negative",
      "{name} developers publish an upgrade timeline",
      "Fund flows: {name} products record net inflows",
  };
  // The last item, index 79, lies 924300 to 927299 seconds before kAnchor, so the feed reaches
  // back a little under 11 days.
  constexpr int kItems = 80;
  const auto coins = CoveredCoins(m, 20);
  std::vector<NewsItem> out;
  out.reserve(kItems);
  for (int i = 0; i < kItems; ++i) {
    const uint64_t h = Mix(0x4e3e5 + static_cast<uint64_t>(i));
    const Asset& a = *coins[h % coins.size()];
    NewsItem n;
    // Ids are unique and rise by 37 while times fall: item 0 has 4815162 and item 1 has 4815199.
    // Sorting by messageId ascending therefore gives the newest item first.
    n.message_id = 4815162 + static_cast<int64_t>(i) * 37;
    n.source = &kSources[Mix(h + 1) % std::size(kSources)];
    // The jitter stays below the 11700 second step, so the items are already in newest-first
    // order.
    n.time = kAnchor - static_cast<int64_t>(i) * 11700 - static_cast<int64_t>(h % 3000);
    const double price = PriceAt(a, n.time);
    const double change = PriceChange24h(a, n.time);
    auto fill = [&](std::string text) {
      text = Replace(std::move(text), "{name}", a.friendly_name);
      text = Replace(std::move(text), "{sym}", a.name);
      // The sign is dropped because the surrounding words carry the direction. In the content text
      // below, a change of -3.24 reads as down 3.2%.
      text = Replace(std::move(text), "{pct}", Fixed(std::abs(change), 1));
      return Replace(std::move(text), "{price}", FormatPrice(a, price));
    };
    n.title = fill(kTitles[Mix(h + 2) % std::size(kTitles)]);
    // Some sources send headlines only, some summaries without a link.
    if (i % 13 != 6) {
      // Items 6, 19, 32 and so on keep an empty content. A change of exactly zero counts as up.
      n.content = fill(std::string("{name} ({sym}) traded at {price} USD, ") + (change >= 0 ? "up " : "down ") +
                       "{pct}% over 24 hours. Traders pointed to shifting derivatives positioning and spot flows; "
                       "volatility stayed close to its monthly average.");
    }
    // Items 4, 13, 22 and so on have no link. The two gaps meet once within the 80 items, at index
    // 58, which has neither content nor link.
    if (i % 9 != 4)
      n.url = "https://news.example.com/" + std::string(n.source->slug) + "/" + std::to_string(n.message_id);
    out.push_back(std::move(n));
  }
  return out;
}

// Used by both the search and the single lookup, so an item looks the same in either answer.
void WriteNews(json::Writer& w, const NewsItem& n) {
  w.BeginObject();
  w.Key("messageId");
  w.Int(n.message_id);
  w.Key("sourceId");
  w.Int(n.source->id);
  w.Key("title");
  w.String(n.title);
  if (!n.content.empty()) {
    w.Key("content");
    w.String(n.content);
  }
  if (!n.url.empty()) {
    w.Key("url");
    w.String(n.url);
  }
  w.Key("sourceName");
  w.String(n.source->name);
  w.Key("timestamp");
  w.String(FormatTime(n.time));
  w.EndObject();
}

// A missing parameter gets one message naming both, since neither is of use alone. A malformed one
// is named and quoted as it was sent, though spaces around a number are accepted.
Result<int64_t> IdParam(const Call& call, std::string_view name) {
  auto v = call.Param(name);
  if (!v) return BadRequest("the query parameters MessageId and SourceId are required");
  int64_t id;
  if (!json::ParseInt64(TrimSpace(*v), id)) return BadRequest(std::string(name) + " must be a whole number, not " + Quote(*v));
  return id;
}

}  // namespace

// Checks every input before building the result, and the first problem found is the one reported.
// `out` is not written until filtering and sorting have succeeded, so an error never follows half
// an answer.
Error HandleSignalsSearch(const Market& m, const Call& call, std::string& out) {
  auto paging = ReadPaging(call, 20, kMaxPage);
  if (!paging.ok()) return paging.error();
  auto body = ReadBody(call);
  if (!body.ok()) return body.error();
  auto symbols = StringListMember(*body, "symbols");
  if (!symbols.ok()) return symbols.error();
  auto signals = StringListMember(*body, "signals");
  if (!signals.ok()) return signals.error();
  auto direction = StringMember(*body, "signalDirection");
  if (!direction.ok()) return direction.error();
  // The outer star opens the Result and the inner one the optional, so an absent direction means
  // no filter. Letter case counts: "bullish" is refused.
  if (*direction && **direction != "BULLISH" && **direction != "BEARISH")
    return BadRequest("signalDirection must be BULLISH or BEARISH, not " + Quote(**direction));
  auto from = TimeMember(*body, "fromDate");
  if (!from.ok()) return from.error();
  auto to = TimeMember(*body, "toDate");
  if (!to.ok()) return to.error();
  // An unknown key is an error, whereas an unknown symbol simply matches no event.
  if (*signals) {
    for (const auto& s : **signals) {
      const auto& keys = SignalKeyTable();
      if (std::none_of(keys.begin(), keys.end(), [&](const SignalKeyInfo& k) { return k.key == s; }))
        return BadRequest("unknown signal key " + Quote(s) + "; GET /api/v2/public/signals-feed/signal-keys lists them");
    }
  }

  // An absent list lets everything through, while a present but empty one matches nothing. Folding
  // upper-cases only the list entries, so `v` must already be in upper case.
  auto contains = [](const std::optional<std::vector<std::string>>& list, std::string_view v, bool fold) {
    if (!list) return true;
    return std::any_of(list->begin(), list->end(), [&](const std::string& s) { return fold ? Upper(s) == v : s == v; });
  };
  std::vector<SignalEvent> matches;
  // Matches are copied out, so sorting them leaves the feed itself in its original order.
  for (const auto& e : m.SignalFeed<std::vector<SignalEvent>>([&] { return AllSignals(m); })) {
    if (!contains(*symbols, e.asset->name, true) || !contains(*signals, e.key->key, false)) continue;
    if (*direction && EffectiveDirection(e) != **direction) continue;
    if (!Within(e.time, *from, *to)) continue;
    matches.push_back(e);
  }
  SortKeys<SignalEvent> keys = {
      {"timestamp", [](const SignalEvent& e) { return SortKey(static_cast<double>(e.time)); }},
      {"symbol", [](const SignalEvent& e) { return SortKey(e.asset->name); }},
      {"signalKey", [](const SignalEvent& e) { return SortKey(std::string(e.key->key)); }},
  };
  if (Error e = ApplySort(matches, paging->sort, keys)) return e;
  json::Writer w(out);
  // The total counts all matches, not just the page, while the callback writes only the half-open
  // range it is given.
  WritePage(w, *paging, static_cast<int64_t>(matches.size()), [&](json::Writer& w, Slice s) {
    for (int64_t i = s.begin; i < s.end; ++i) WriteSignal(w, matches[static_cast<size_t>(i)]);
  });
  return {};
}

Error HandleNewsSearch(const Market& m, const Call& call, std::string& out) {
  auto paging = ReadPaging(call, 20, kMaxPage);
  if (!paging.ok()) return paging.error();
  auto body = ReadBody(call);
  if (!body.ok()) return body.error();
  // Refusing other members keeps a misspelled filter from silently returning the unfiltered feed.
  for (const auto& [key, value] : *body) {
    if (key != "fromDate" && key != "toDate")
      return BadRequest("unsupported news filter " + Quote(key) + "; use fromDate or toDate");
  }
  auto from = TimeMember(*body, "fromDate");
  if (!from.ok()) return from.error();
  auto to = TimeMember(*body, "toDate");
  if (!to.ok()) return to.error();

  std::vector<NewsItem> matches;
  // The list is a temporary that belongs to this loop, so its items can be moved out instead of
  // copied.
  for (auto& n : AllNews(m))
    if (Within(n.time, *from, *to)) matches.push_back(std::move(n));
  SortKeys<NewsItem> keys = {
      {"timestamp", [](const NewsItem& n) { return SortKey(static_cast<double>(n.time)); }},
      {"messageId", [](const NewsItem& n) { return SortKey(static_cast<double>(n.message_id)); }},
  };
  if (Error e = ApplySort(matches, paging->sort, keys)) return e;
  json::Writer w(out);
  WritePage(w, *paging, static_cast<int64_t>(matches.size()), [&](json::Writer& w, Slice s) {
    for (int64_t i = s.begin; i < s.end; ++i) WriteNews(w, matches[static_cast<size_t>(i)]);
  });
  return {};
}

// Answers with the bare item, not a page of one.
Error HandleNewsFind(const Market& m, const Call& call, std::string& out) {
  auto message_id = IdParam(call, "MessageId");
  if (!message_id.ok()) return message_id.error();
  auto source_id = IdParam(call, "SourceId");
  if (!source_id.ok()) return source_id.error();
  for (const auto& n : AllNews(m)) {
    if (n.message_id == *message_id && n.source->id == *source_id) {
      json::Writer w(out);
      WriteNews(w, n);
      return {};
    }
  }
  // Also reached when the message exists but under another source.
  return NotFound("no news summary with MessageId " + std::to_string(*message_id) + " and SourceId " +
                  std::to_string(*source_id));
}

// ------------------------------------------------------------ technical analysis

namespace {

struct TaEntry {
  const Asset* asset;
  int64_t updated;
  // The position in the covered list before filtering and sorting, so a coin keeps the same
  // optional members whatever the query.
  size_t rank;
};

void WriteTa(json::Writer& w, const TaEntry& e) {
  static const char* kPatterns[] = {"Ascending triangle", "Bull flag", "Trading range", "Descending channel",
                                    "Double bottom", "Rising wedge"};
  static const char* kStages[] = {"FORMING", "BREAKOUT", "RETEST"};
  const Asset& a = *e.asset;
  // Depends on the coin's seed alone, so its pattern and stage stay the same between requests.
  const uint64_t h = Mix(a.seed ^ 0x7a);
  const double rsi = Rsi14(a, DailyInterval());
  // Both limits are exclusive: an RSI of exactly 45 or 55 is NEUTRAL.
  const std::string outlook = rsi > 55 ? "BULLISH" : (rsi < 45 ? "BEARISH" : "NEUTRAL");
  const std::string pattern = kPatterns[h % std::size(kPatterns)];
  const double change = PriceChange24h(a);
  std::string lower = a.name;
  // The unsigned char parameter matters: passing a negative char to tolower is undefined.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });

  w.BeginObject();
  w.Key("symbol");
  w.String(a.name);
  w.Key("friendlyName");
  w.String(a.friendly_name);
  w.Key("updatedDate");
  w.String(FormatTime(e.updated));
  w.Key("nearTermOutlook");
  w.String(outlook);
  w.Key("patternType");
  w.String(pattern);
  // A range has no stage to speak of.
  if (pattern != "Trading range") {
    w.Key("patternStage");
    w.String(kStages[Mix(h + 1) % std::size(kStages)]);
  }
  w.Key("description");
  // The levels scale with volatility: at a price of 100 and a volatility of 1, support is 96 and
  // resistance 105.
  w.String(a.friendly_name + " is trading at " + FormatPrice(a, a.price) + " USD after a " + Fixed(change, 2) +
           "% move over the last day. Near-term support sits near " +
           FormatPrice(a, a.price * (1 - 0.04 * a.volatility)) + " and resistance near " +
           FormatPrice(a, a.price * (1 + 0.05 * a.volatility)) +
           "; a daily close beyond either level would set the next direction.");
  w.Key("imgChartUrl");
  w.String("https://charts.tervano.example/ta/" + a.name + ".png");
  // Ranks 3, 7 and 11 go without a dark chart.
  if (e.rank % 4 != 3) {
    w.Key("imgChartUrlDark");
    w.String("https://charts.tervano.example/ta/" + a.name + "-dark.png");
  }
  w.Key("logoUrl");
  w.String("https://assets.tervano.example/logos/" + lower + ".png");
  w.EndObject();
}

}  // namespace

Error HandleTechnicalAnalysis(const Market& m, const Call& call, std::string& out) {
  auto paging = ReadPaging(call, 20, kMaxPage);
  if (!paging.ok()) return paging.error();
  // A missing or blank symbol becomes empty and selects all covered coins. An unknown one gives an
  // empty page, not an error.
  std::string symbol = Upper(TrimSpace(call.Param("symbol").value_or("")));

  std::vector<TaEntry> entries;
  const auto coins = CoveredCoins(m, 15);
  for (size_t i = 0; i < coins.size(); ++i) {
    if (!symbol.empty() && coins[i]->name != symbol) continue;
    // Zero to 35 hours, fixed per coin by its seed.
    const int64_t hours = static_cast<int64_t>(Mix(coins[i]->seed ^ 0x7a11) % 36);
    entries.push_back({coins[i], AlignDown(*FindInterval("HOURLY"), kAnchor) - hours * 3600, i});
  }
  // Entries are built in coin order, so the newest-first default has to be made here. A stable
  // sort keeps coins with equal times in their covered order, which stops them from shifting
  // between pages.
  std::stable_sort(entries.begin(), entries.end(), [](const TaEntry& x, const TaEntry& y) { return x.updated > y.updated; });
  SortKeys<TaEntry> keys = {
      {"updatedDate", [](const TaEntry& e) { return SortKey(static_cast<double>(e.updated)); }},
      {"symbol", [](const TaEntry& e) { return SortKey(e.asset->name); }},
  };
  if (Error e = ApplySort(entries, paging->sort, keys)) return e;
  json::Writer w(out);
  WritePage(w, *paging, static_cast<int64_t>(entries.size()), [&](json::Writer& w, Slice s) {
    for (int64_t i = s.begin; i < s.end; ++i) WriteTa(w, entries[static_cast<size_t>(i)]);
  });
  return {};
}

}  // namespace tv::mock
