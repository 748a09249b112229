// Screener filter normalisation and ranking over a whole asset class.
#include <charconv>
#include <cstdint>
#include <set>

#include "platform/core/strings.h"
#include "tervano/client.h"
#include "tervano/endpoints.h"
#include "tervano/filters.h"

namespace tv::tervano {

namespace {

// The catalogue prefix of an asset class, or an error for an unknown one.
Result<std::string> ClassPrefix(std::string_view assetClass) {
  std::string c = ToLowerASCII(assetClass);
  // An empty class yields an empty prefix, which every name starts with, so nothing is filtered by
  // class.
  if (c.empty()) return std::string();
  if (c == "stock") return std::string("CS_");
  if (c == "forex") return std::string("FX_");
  return NewError("unknown asset class " + Quote(assetClass) + " (use stock or forex)");
}

// Base-10 integer with an optional sign and nothing else.
bool ParseInt(std::string_view s, int64_t& out) {
  bool neg = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    neg = s.front() == '-';
    s.remove_prefix(1);
  }
  // A lone sign ends up here as empty text and is refused; a second sign, as in "+-5", fails the
  // digit check.
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  uint64_t u = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), u);
  if (ec != std::errc() || p != s.data() + s.size()) return false;
  // The negative side reaches one further: 9223372036854775808 is accepted only after a minus
  // sign.
  if (u > static_cast<uint64_t>(INT64_MAX) + (neg ? 1 : 0)) return false;
  // Subtracting in unsigned arithmetic wraps instead of overflowing, so the lowest int64_t comes
  // out right as well.
  out = neg ? static_cast<int64_t>(0 - u) : static_cast<int64_t>(u);
  return true;
}

}  // namespace

namespace {

// Does haystack, upper-cased, contain needle (already upper case)?
bool ContainsUpper(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return true;
  if (needle.size() > haystack.size()) return false;
  // Folds one character at a time, which spares an upper-cased copy of each haystack. Only ASCII
  // letters change.
  auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  for (size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
    size_t k = 0;
    while (k < needle.size() && up(haystack[i + k]) == needle[k]) ++k;
    if (k == needle.size()) return true;
  }
  return false;
}

// Accepts an asset whose name has the class prefix and whose friendly name or name contains the
// search text. A forex pair also matches when written with a slash: "eur/usd" becomes "EURUSD",
// which equals "FX_EURUSD" without its first three characters. That last test needs the whole
// pair, not a part of it.
struct SymbolMatcher {
  std::string prefix;
  std::string q, qNoSlash;
  bool operator()(const AssetInfo& a) const {
    if (!a.Name.starts_with(prefix)) return false;
    return ContainsUpper(a.FriendlyName, q) || ContainsUpper(a.Name, q) ||
           (a.Name.starts_with("FX_") && std::string_view(a.Name).substr(3) == qNoSlash);
  }
};

Result<SymbolMatcher> NewSymbolMatcher(std::string_view assetClass, std::string_view search) {
  auto prefix = ClassPrefix(assetClass);
  if (!prefix.ok()) return prefix.error();
  // ContainsUpper folds only the haystack, so the search text must be upper-cased here. A blank
  // search becomes empty and matches every asset of the class.
  SymbolMatcher m{*prefix, ToUpperASCII(TrimSpace(search)), {}};
  for (char ch : m.q)
    if (ch != '/') m.qNoSlash += ch;
  return m;
}

}  // namespace

Result<std::vector<AssetInfo>> FilterSymbols(const std::vector<AssetInfo>& catalogue, std::string_view assetClass,
                                             std::string_view search) {
  auto match = NewSymbolMatcher(assetClass, search);
  if (!match.ok()) return match.error();
  std::vector<AssetInfo> out;
  for (const auto& a : catalogue)
    if ((*match)(a)) out.push_back(a);
  return out;
}

// Filters the caller's vector in place and moves it out, so no asset is copied. On an unknown
// class the vector is left as it was.
Result<std::vector<AssetInfo>> FilterSymbols(std::vector<AssetInfo>&& catalogue, std::string_view assetClass,
                                             std::string_view search) {
  auto match = NewSymbolMatcher(assetClass, search);
  if (!match.ok()) return match.error();
  std::erase_if(catalogue, [&](const AssetInfo& a) { return !(*match)(a); });
  return std::move(catalogue);
}

Result<std::function<bool(const AssetInfo&)>> SymbolFilter(std::string_view assetClass, std::string_view search) {
  auto match = NewSymbolMatcher(assetClass, search);
  if (!match.ok()) return match.error();
  // The matcher owns its strings, so the returned function stays valid after the views passed in
  // are gone.
  return std::function<bool(const AssetInfo&)>(std::move(*match));
}

// Takes "X" or ["X"] and returns the trimmed text. A blank string, a list of two, or "A,B" is an
// error, so a comma cannot slip several values into a single-value filter.
Result<std::string> scalarFilter(const json::Value& v) {
  const json::Value* s = &v;
  if (v.is_array() && v.as_array().size() == 1) s = &v.as_array().front();
  if (s->is_string()) {
    auto t = TrimSpace(s->as_string());
    if (!t.empty() && t.find(',') == std::string_view::npos) return std::string(t);
  }
  return NewError("expected exactly one value");
}

// Rewrites the filter in place to one form for each key and skips absent keys. A failure on a
// later key leaves the earlier ones already rewritten.
Error normalizeMarketFilter(json::Object& filter) {
  for (std::string_view key : {"tradingTypeFilter", "exchangeFilter"}) {
    json::Value* v = filter.find(key);
    if (!v) continue;
    auto s = scalarFilter(*v);
    if (!s.ok()) return Wrap(key, s.error());
    *v = json::Value(std::move(*s));
  }
  if (json::Value* v = filter.find("supportResistanceLookBackIntervals")) {
    std::string text;
    if (v->is_string()) {
      text = v->as_string();
    } else if (v->kind() == json::Kind::Int) {
      text = std::to_string(v->as_int());
    } else if (v->is_number()) {
      // The shortest decimal form, so 3.0 reads as 3.
      json::AppendDouble(text, *v->ToDouble());
    }
    // A value that is neither string nor number leaves the text empty, which ParseInt refuses.
    // "3", 3 and 3.0 all end as the integer 3, while 2.5 fails on its point.
    int64_t n = 0;
    if (!ParseInt(text, n) || n < 1 || n > 5)
      return NewError("supportResistanceLookBackIntervals must be an integer from 1 to 5");
    *v = json::Value(n);
  }
  return {};
}

// The answer for a selection known to be empty, made without a request. Sort and Content are set
// but empty, and First holds only for page 0.
Page<ScreenerSearchResult> emptyMarketPage(const Paging& paging) {
  Page<ScreenerSearchResult> p;
  p.Size = paging.Size;
  p.Number = paging.Page;
  p.First = paging.Page == 0;
  p.Last = true;
  p.Sort.emplace();
  p.Content.emplace();
  return p;
}

Result<Page<ScreenerSearchResult>> Client::MarketsSearch(const Context& ctx, const Paging& paging,
                                                         json::Object& filter) const {
  if (Error e = normalizeMarketFilter(filter)) return e;
  if (const json::Value* symbols = filter.find("symbols")) {
    if (!symbols->is_array()) return NewError("symbols must be an array of identifiers");
    // An empty list means that nothing is selected, so it is answered here and not sent.
    if (symbols->as_array().empty()) return emptyMarketPage(paging);
  }
  http::Query query;
  paging.Apply(query);
  Page<ScreenerSearchResult> out;
  if (Error e = Fetch(
          ctx, {.endpoint = endpoints::kMarketsSearch, .query = std::move(query), .body = RequestBody(filter)}, out))
    return e;
  return out;
}

Result<Page<ScreenerSearchResult>> Client::MarketsByClass(const Context& ctx, const Paging& paging,
                                                          json::Object& filter,
                                                          std::string_view assetClass) const {
  // Run on an empty catalogue just to check the class name, so that an unknown class fails before
  // any request.
  if (auto check = FilterSymbols({}, assetClass, ""); !check.ok()) return check.error();

  // Unset means the caller gave no symbols and the whole class is wanted; set but empty means
  // nothing is wanted.
  std::optional<std::set<std::string, std::less<>>> supplied;
  if (const json::Value* symbols = filter.find("symbols")) {
    if (!symbols->is_array()) return NewError("symbols must be an array of identifiers");
    supplied.emplace();
    for (const auto& s : symbols->as_array()) {
      if (!s.is_string()) return NewError("symbols must be an array of identifiers");
      supplied->insert(s.as_string());
    }
    if (supplied->empty()) return emptyMarketPage(paging);
  }

  auto catalogue = Symbols(ctx);
  if (!catalogue.ok()) {
    // In a dry run the catalogue is not fetched, so the IDs are unknown. The search is previewed
    // with the filter as supplied, and the catalogue request is attached to that preview as its
    // discovery step.
    const DryRunError* discovery = IsDryRun(catalogue.error());
    if (!discovery) return catalogue.error();
    auto search = MarketsSearch(ctx, paging, filter);
    if (search.ok()) return search;
    const DryRunError* dry = IsDryRun(search.error());
    // Anything but a dry run, such as a filter value refused by normalizeMarketFilter, is reported
    // as it is.
    if (!dry) return search.error();
    RequestPreview preview = dry->Preview;
    preview.Discovery = std::make_shared<const RequestPreview>(discovery->Preview);
    preview.Selection = "Resolve " + std::string(assetClass) +
                        " catalogue IDs, intersect any supplied symbols, then search once with all matching IDs. "
                        "Skip search on an empty selection.";
    return MakeError<DryRunError>(std::move(preview));
  }

  auto members = FilterSymbols(*catalogue, assetClass, "");
  if (!members.ok()) return members.error();
  json::Array kept;
  for (const auto& a : *members) {
    // Keeps the catalogue's order and drops supplied names outside the class: for stock, supplied
    // CS_A and FX_B leave only CS_A, provided the catalogue has it.
    if (!supplied || supplied->contains(a.Name)) kept.emplace_back(a.Name);
  }
  if (kept.empty()) return emptyMarketPage(paging);
  // Replaces the symbols in the caller's own filter, which therefore holds the resolved names
  // after the call.
  filter.set("symbols", json::Value(std::move(kept)));
  return MarketsSearch(ctx, paging, filter);
}

}  // namespace tv::tervano
