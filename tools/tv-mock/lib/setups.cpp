// AI trade setups: a fixed store of recent setups, Markdown reports, and
// generation that answers either with a stored setup or with a pending one.
#include <algorithm>
#include <memory>

#include "platform/core/strings.h"
#include "tv-mock/lib/endpoints.h"

namespace tv::mock {

namespace {

constexpr int64_t kMaxPage = 5000;
// The counter is raised before use, so the first stored id is 100001. The stored ids end far below
// kGeneratedBase, so the two ranges cannot meet.
constexpr int64_t kStoredBase = 100000;
// Ids of generated setups encode the catalogue position and the interval, so
// their reports can be produced without keeping any state.
constexpr int64_t kGeneratedBase = 7000000;
// Must be at least the number of intervals, or the ids of neighbouring assets would overlap.
// Changing it gives ids already handed out another meaning.
constexpr int64_t kIntervalSlots = 8;

struct Setup {
  int64_t id = 0;
  // Points either into the market's built-in assets or at the object held by owned. That object is
  // on the heap, so the pointer survives copying and moving the setup.
  const Asset* asset = nullptr;
  std::shared_ptr<const Asset> owned;  // holds `asset` when it is not built in
  const Interval* interval = nullptr;
  int64_t created = 0;
  std::string created_by;
  std::string generated_via;  // only for the user's own setups
  std::string direction;
  std::string confidence;
};

// Needs asset, interval and created to be set, because the result is a hash of these three. The
// same setup thus gets the same direction and confidence on every request.
void Decide(Setup& s) {
  // LONG and SHORT appear twice to weight the draw: two in five each, against one in five for
  // NONE.
  static const char* kDirections[] = {"NONE", "LONG", "LONG", "SHORT", "SHORT"};
  static const char* kConfidence[] = {"LOW", "MEDIUM", "HIGH"};
  const uint64_t h = Mix(s.asset->seed ^ static_cast<uint64_t>(s.created) ^ Hash(s.interval->id));
  s.direction = kDirections[h % std::size(kDirections)];
  s.confidence = kConfidence[Mix(h + 1) % std::size(kConfidence)];
}

// Builds the store anew on each call: seven days of setups for up to eight coins on two intervals,
// then up to six of the user's own. Everything derives from kAnchor and the asset seeds, so the
// content does not change between calls.
std::vector<Setup> StoredSetups(const Market& m) {
  std::vector<Setup> out;
  const auto coins = CoveredCoins(m, 8);
  const Interval* h4 = FindInterval("HOURS4");
  const Interval* daily = FindInterval("DAILY");
  const int64_t today = AlignDown(DailyInterval(), kAnchor);
  int64_t id = kStoredBase;
  for (int64_t d = 0; d < 7; ++d) {
    for (const Asset* a : coins) {
      for (const Interval* iv : {h4, daily}) {
        Setup s;
        // Ids follow the order of the loops: the first coin of the newest day gets 100001 for
        // HOURS4 and 100002 for DAILY. Reordering the loops would move reports to other ids.
        s.id = ++id;
        s.asset = a;
        s.interval = iv;
        // Places the setup 1 to 10 hours after midnight. The interval is not part of the hash, so
        // both setups of a coin and day share one time.
        s.created = today - d * kDay + 3600 * (1 + static_cast<int64_t>(Mix(a->seed + static_cast<uint64_t>(d)) % 10));
        s.created_by = "TERVANO";
        Decide(s);
        out.push_back(std::move(s));
      }
    }
  }
  // A few setups the key's owner generated, through the web app and the API.
  for (int64_t k = 0; k < 6 && !coins.empty(); ++k) {
    Setup s;
    s.id = ++id;
    // Cycles through the first three coins, or fewer if there are fewer. The loop condition
    // excludes an empty list, which would make this a division by zero.
    s.asset = coins[static_cast<size_t>(k) % std::min<size_t>(3, coins.size())];
    s.interval = k % 2 ? FindInterval("HOURLY") : daily;
    // For k = 3 this is 05:00 three days before the anchor's day.
    s.created = today - k * kDay + 3600 * (2 + k);
    s.created_by = "ME";
    s.generated_via = k % 2 ? "REST" : "GUI";
    Decide(s);
    out.push_back(std::move(s));
  }
  return out;
}

// Packs catalogue position and interval into one number that GeneratedSetup can unpack. The asset
// must come from this market, as the lookup result is dereferenced unchecked.
int64_t GeneratedId(const Market& m, const Asset& a, const Interval& iv) {
  const int64_t pos = static_cast<int64_t>(*m.IndexOf(a.name));
  // Works by address, so iv must be an element of Intervals() itself and not a copy.
  const int64_t slot = static_cast<int64_t>(&iv - Intervals().data());
  // Position 12 and slot 3 give 7000000 + 12 * 8 + 3 = 7000099. Going back, 99 / 8 is 12 and the
  // remainder is 3.
  return kGeneratedBase + pos * kIntervalSlots + slot;
}

// Rebuilds a setup from its id alone, so any valid id has a report, whether or not it was
// requested from HandleSetupGenerate before.
std::optional<Setup> GeneratedSetup(const Market& m, int64_t id) {
  if (id < kGeneratedBase) return std::nullopt;
  const int64_t pos = (id - kGeneratedBase) / kIntervalSlots;
  const int64_t slot = (id - kGeneratedBase) % kIntervalSlots;
  // The slot can be past the end too, when there are fewer intervals than slots.
  if (pos >= static_cast<int64_t>(m.size()) || slot >= static_cast<int64_t>(Intervals().size()))
    return std::nullopt;
  auto a = std::make_shared<const Asset>(m.At(static_cast<size_t>(pos)));
  // HandleSetupGenerate gives out ids for coins only, so an id that decodes to another asset class
  // counts as not found.
  if (a->asset_class != AssetClass::Coin) return std::nullopt;
  Setup s;
  s.id = id;
  // Taken before the move on the next line, which leaves a empty.
  s.asset = a.get();
  s.owned = std::move(a);
  s.interval = &Intervals()[static_cast<size_t>(slot)];
  s.created = kAnchor;
  s.created_by = "ME";
  s.generated_via = "REST";
  Decide(s);
  return s;
}

struct Levels {
  double entry, stop, tp1, tp2;
};

// Derives the prices from the seed, the id and the creation time, so the search and the report
// show the same levels. The direction must already be decided.
Levels LevelsOf(const Setup& s) {
  const Asset& a = *s.asset;
  const uint64_t h = Mix(a.seed ^ static_cast<uint64_t>(s.id));
  const double entry = PriceAt(a, s.created);
  const double risk = (0.025 + 0.015 * Unit(h)) * a.volatility;
  const double reward = (0.04 + 0.035 * Unit(Mix(h + 1))) * a.volatility;
  // NONE is treated like LONG here; callers leave out its stop and targets.
  const double sign = s.direction == "SHORT" ? -1 : 1;
  // With an entry of 100, a risk of 0.025 and a reward of 0.04, a long setup has its stop at 97.5
  // and targets 104 and 108. The short one mirrors this: 102.5, 96 and 92.
  return {entry, entry * (1 - sign * risk), entry * (1 + sign * reward), entry * (1 + sign * 2 * reward)};
}

void WriteSetup(json::Writer& w, const Setup& s, bool reused = false) {
  const Asset& a = *s.asset;
  const bool trade = s.direction != "NONE";
  const Levels l = LevelsOf(s);
  w.BeginObject();
  w.Key("id");
  w.Int(s.id);
  w.Key("symbol");
  w.String(a.name);
  w.Key("symbolName");
  w.String(a.friendly_name);
  w.Key("timeInterval");
  w.String(s.interval->id);
  w.Key("status");
  w.String("COMPLETED");
  w.Key("tradingDirection");
  w.String(s.direction);
  w.Key("confidence");
  w.String(s.confidence);
  // Without a trade the price members stay in the answer as null, so the set of members is the
  // same for each direction.
  auto price = [&](double v) {
    if (trade) w.NumberLiteral(FormatPrice(a, v));
    else w.Null();
  };
  w.Key("entryPrice");
  price(l.entry);
  w.Key("stopLoss");
  price(l.stop);
  w.Key("takeProfits");
  w.BeginArray();
  // Without a trade the list is empty, not null.
  if (trade) {
    w.NumberLiteral(FormatPrice(a, l.tp1));
    w.NumberLiteral(FormatPrice(a, l.tp2));
  }
  w.EndArray();
  w.Key("riskRewardRatio");
  // In a short setup both differences are negative, so the ratio is still positive: -4 / -2.5
  // gives 1.60.
  if (trade) w.NumberLiteral(Fixed((l.tp1 - l.entry) / (l.entry - l.stop), 2));
  else w.Null();
  w.Key("createdAt");
  w.String(FormatTime(s.created));
  w.Key("createdBy");
  w.String(s.created_by);
  // Absent for setups that the user did not generate.
  if (!s.generated_via.empty()) {
    w.Key("generatedVia");
    w.String(s.generated_via);
  }
  w.Key("summary");
  if (trade) {
    w.String(std::string(s.direction == "LONG" ? "Long " : "Short ") + a.name + " on the " + std::string(s.interval->id) +
             " chart from " + FormatPrice(a, l.entry) + ", stop " + FormatPrice(a, l.stop) + ", targets " +
             FormatPrice(a, l.tp1) + " and " + FormatPrice(a, l.tp2) + ".");
  } else {
    w.String("No clear edge on " + a.name + " " + std::string(s.interval->id) + "; stand aside until the range resolves.");
  }
  // Written only when true; HandleSetupGenerate sets it for a setup taken from the store.
  if (reused) {
    w.Key("reused");
    w.Bool(true);
  }
  w.EndObject();
}

std::string ReportMarkdown(const Setup& s) {
  const Asset& a = *s.asset;
  const Levels l = LevelsOf(s);
  const std::string iv(s.interval->id);
  std::string md = "# " + a.name + " " + iv + " trade setup\n\n";
  md += "**Direction:** " + s.direction + " | **Confidence:** " + s.confidence + "\n\n";
  // A setup without direction gets no table, as its levels mean nothing.
  if (s.direction != "NONE") {
    md += "| Level | Price |\n|---|---|\n";
    md += "| Entry | " + FormatPrice(a, l.entry) + " |\n";
    md += "| Stop loss | " + FormatPrice(a, l.stop) + " |\n";
    md += "| Take profit 1 | " + FormatPrice(a, l.tp1) + " |\n";
    md += "| Take profit 2 | " + FormatPrice(a, l.tp2) + " |\n\n";
  }
  md += "## Rationale\n\n";
  // The RSI and the change are taken at the creation time, so the report of an older setup
  // describes the market of that moment.
  md += a.friendly_name + " traded at " + FormatPrice(a, l.entry) + " with RSI(14) at " +
        Fixed(Rsi14(a, *s.interval, s.created), 1) + " and a 24-hour change of " + Fixed(PriceChange24h(a, s.created), 2) +
        "%. ";
  md += s.direction == "NONE" ? "Momentum and structure disagree, so the setup waits for a break of the range.\n\n"
                              : "Structure and momentum point the same way on this interval.\n\n";
  md += "## Risk\n\nThe idea is invalid on a close beyond the stop. This is not financial advice.\n";
  return md;
}

bool OneOf(const std::string& v, std::initializer_list<std::string_view> allowed) {
  return std::find(allowed.begin(), allowed.end(), v) != allowed.end();
}

Error CheckEnum(const std::optional<std::string>& v, std::string_view name, std::initializer_list<std::string_view> allowed) {
  // An absent parameter passes, because it means no filter. The comparison is exact, so "long" is
  // refused.
  if (!v || OneOf(*v, allowed)) return {};
  std::string list;
  for (auto a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
  return BadRequest(std::string(name) + " must be one of " + list + ", not " + Quote(*v));
}

// Treats a blank value like an absent one, so "createdBy=" does not filter. The result is trimmed.
std::optional<std::string> NonEmptyParam(const Call& call, std::string_view name) {
  auto v = call.Param(name);
  if (!v || TrimSpace(*v).empty()) return std::nullopt;
  return std::string(TrimSpace(*v));
}

}  // namespace

Error HandleSetupsSearch(const Market& m, const Call& call, std::string& out) {
  auto paging = ReadPaging(call, 20, kMaxPage);
  if (!paging.ok()) return paging.error();
  auto created_by = NonEmptyParam(call, "createdBy");
  auto via = NonEmptyParam(call, "generatedVia");
  auto direction = NonEmptyParam(call, "tradingDirection");
  auto confidence = NonEmptyParam(call, "confidence");
  auto interval = NonEmptyParam(call, "timeInterval");
  if (Error e = CheckEnum(created_by, "createdBy", {"TERVANO", "ME"})) return e;
  if (Error e = CheckEnum(via, "generatedVia", {"GUI", "REST"})) return e;
  if (Error e = CheckEnum(direction, "tradingDirection", {"LONG", "SHORT", "NONE"})) return e;
  if (Error e = CheckEnum(confidence, "confidence", {"LOW", "MEDIUM", "HIGH"})) return e;
  if (interval && !FindInterval(*interval)) return BadRequest("unknown timeInterval " + Quote(*interval));
  auto from = TimeParam(call, "from");
  if (!from.ok()) return from.error();
  auto to = TimeParam(call, "to");
  if (!to.ok()) return to.error();
  std::vector<std::string> symbols;
  if (auto s = call.Param("symbols")) {
    for (const auto& part : Split(*s, ',')) {
      // Names are raised to upper case to match the catalogue; a list of only commas leaves
      // symbols empty and filters nothing.
      std::string t = Upper(TrimSpace(part));
      if (!t.empty()) symbols.push_back(t);
    }
  }

  std::vector<Setup> matches;
  for (auto& s : StoredSetups(m)) {
    if (!symbols.empty() && std::find(symbols.begin(), symbols.end(), s.asset->name) == symbols.end()) continue;
    if (created_by && s.created_by != *created_by) continue;
    // Setups that carry no generatedVia never equal a valid filter value, so this filter leaves
    // only the user's own.
    if (via && s.generated_via != *via) continue;
    if (direction && s.direction != *direction) continue;
    if (confidence && s.confidence != *confidence) continue;
    if (interval && s.interval->id != *interval) continue;
    // Both ends are inclusive: a setup made exactly at from or to is kept.
    if (*from && s.created < **from) continue;
    if (*to && s.created > **to) continue;
    matches.push_back(std::move(s));
  }
  // Without dates, only the newest UTC day that has matching setups.
  if (!*from && !*to && !matches.empty()) {
    // The newest day is found among the matches, not taken from the anchor. With generatedVia=REST
    // the newest match is one day old, and that day is shown instead of an empty page.
    int64_t newest = 0;
    for (const auto& s : matches) newest = std::max(newest, AlignDown(DailyInterval(), s.created));
    std::erase_if(matches, [&](const Setup& s) { return AlignDown(DailyInterval(), s.created) != newest; });
  }
  // The id settles ties, which are common since the two setups of a coin and day share their time.
  // ApplySort is stable, so this order also stands behind a requested sort.
  std::stable_sort(matches.begin(), matches.end(), [](const Setup& x, const Setup& y) {
    return x.created != y.created ? x.created > y.created : x.id > y.id;
  });
  SortKeys<Setup> keys = {
      {"createdAt", [](const Setup& s) { return SortKey(static_cast<double>(s.created)); }},
      {"id", [](const Setup& s) { return SortKey(static_cast<double>(s.id)); }},
      {"symbol", [](const Setup& s) { return SortKey(s.asset->name); }},
  };
  if (Error e = ApplySort(matches, paging->sort, keys)) return e;
  json::Writer w(out);
  WritePage(w, *paging, static_cast<int64_t>(matches.size()), [&](json::Writer& w, Slice s) {
    for (int64_t i = s.begin; i < s.end; ++i) WriteSetup(w, matches[static_cast<size_t>(i)]);
  });
  return {};
}

Error HandleSetupReport(const Market& m, const Call& call, std::string& out) {
  const std::string& text = call.path_args.at(0);
  int64_t id;
  // The parse comes first in the condition because id has no value until it succeeds.
  if (!json::ParseInt64(text, id) || id <= 0) return BadRequest("the setup id must be a positive whole number, not " + Quote(text));
  std::optional<Setup> found;
  for (auto& s : StoredSetups(m)) {
    if (s.id == id) found = std::move(s);
  }
  // The store is searched first; only an id it lacks is decoded as a generated one.
  if (!found) found = GeneratedSetup(m, id);
  if (!found) return NotFound("no trade setup with id " + std::to_string(id));

  json::Writer w(out);
  w.BeginObject();
  w.Key("id");
  w.Int(found->id);
  w.Key("symbol");
  w.String(found->asset->name);
  w.Key("timeInterval");
  w.String(found->interval->id);
  w.Key("status");
  w.String("COMPLETED");
  w.Key("createdAt");
  w.String(FormatTime(found->created));
  w.Key("report");
  w.String(ReportMarkdown(*found));
  w.EndObject();
  return {};
}

// Answers with a finished setup from the store where one fits, otherwise with a pending one whose
// id leads HandleSetupReport to the result.
Error HandleSetupGenerate(const Market& m, const Call& call, std::string& out) {
  auto symbol = NonEmptyParam(call, "symbol");
  auto interval = NonEmptyParam(call, "timeInterval");
  if (!symbol || !interval) return BadRequest("the query parameters symbol and timeInterval are required");
  const Interval* iv = FindInterval(*interval);
  if (!iv) return BadRequest("unknown timeInterval " + Quote(*interval));
  std::optional<Asset> a = m.Find(*symbol);
  // The second attempt accepts "btc" for BTC.
  if (!a) a = m.Find(Upper(*symbol));
  if (!a) return NotFound("unknown symbol " + Quote(*symbol) + "; GET /api/v2/public/symbols lists them");
  // Must agree with the class check in GeneratedSetup, or the id handed out here would have no
  // report.
  if (a->asset_class != AssetClass::Coin)
    return BadRequest("AI trade setups cover crypto symbols only; " + a->name + " is not a coin");

  json::Writer w(out);
  // A setup made today for the same coin and interval is handed back as it is.
  std::optional<Setup> stored;
  for (auto& s : StoredSetups(m)) {
    // The user's own setups are passed over, even one made today for the same coin and interval.
    if (s.asset->name == a->name && s.interval == iv && s.created_by == "TERVANO" &&
        AlignDown(DailyInterval(), s.created) == AlignDown(DailyInterval(), kAnchor) && (!stored || s.created > stored->created))
      stored = std::move(s);
  }
  if (stored) {
    WriteSetup(w, *stored, true);
    return {};
  }
  // Nothing is recorded: the id holds all that the report needs, and repeating the request gives
  // the same id.
  const int64_t id = GeneratedId(m, *a, *iv);
  w.BeginObject();
  w.Key("id");
  w.Int(id);
  w.Key("symbol");
  w.String(a->name);
  w.Key("symbolName");
  w.String(a->friendly_name);
  w.Key("timeInterval");
  w.String(iv->id);
  w.Key("status");
  w.String("PENDING");
  w.Key("createdAt");
  // GeneratedSetup uses the same instant, so this answer and the report show the same creation
  // time.
  w.String(FormatTime(kAnchor));
  w.Key("createdBy");
  w.String("ME");
  w.Key("generatedVia");
  w.String("REST");
  w.Key("message");
  w.String("Generation started. Read the result with GET /api/v2/public/ai-trade-setup/" + std::to_string(id) + "/report.");
  w.EndObject();
  return {};
}

}  // namespace tv::mock
