/*
 * Calls the fuzzy matcher directly, then drives the list through key events and checks its cursor,
 * page, filter state and drawn text. Steps within a list test build on one another, so their order
 * matters. "/" starts a filter, enter applies it and esc clears it. Rows have two numberings, the
 * place among the visible rows and the place in the full item list, and GlobalIndex turns the
 * first into the second.
 */
#include "platform/ui/list.h"

#include <gtest/gtest.h>

#include "platform/ui/block.h"

namespace tv::ui {
namespace {

// A name not listed here becomes a Rune key with the whole name as its text. That covers single
// letters and "/", and also "left" and "right".
term::Key K(std::string_view name) {
  using term::KeyType;
  if (name == "enter") return {KeyType::Enter, "", false};
  if (name == "esc") return {KeyType::Esc, "", false};
  if (name == "backspace") return {KeyType::Backspace, "", false};
  if (name == "up") return {KeyType::Up, "", false};
  if (name == "down") return {KeyType::Down, "", false};
  if (name == "pgdown") return {KeyType::PageDown, "", false};
  if (name == "pgup") return {KeyType::PageUp, "", false};
  if (name == "home") return {KeyType::Home, "", false};
  if (name == "end") return {KeyType::End, "", false};
  return {KeyType::Rune, std::string(name), false};
}

// Sends one key per byte, so it suits ASCII text; a multi-byte character would arrive in pieces.
void Type(List& l, std::string_view keys) {
  for (char c : keys) l.HandleKey(K(std::string(1, c)));
}

std::vector<ListItem> Items(const std::vector<std::string>& names) {
  std::vector<ListItem> out;
  for (const std::string& n : names) out.push_back({n, "about " + n, n});
  return out;
}

// FuzzyRank reports candidates by index, so the ranked order is turned back into names for
// comparison.
std::vector<std::string> Ranked(std::string_view q, const std::vector<std::string_view>& cands) {
  std::vector<std::string> out;
  for (const FuzzyMatch& m : FuzzyRank(q, cands)) out.emplace_back(cands[m.index]);
  return out;
}

TEST(Fuzzy, MatchesCaseInsensitiveSubsequences) {
  struct Case {
    std::string query, candidate;
    bool match;
  };
  // Letters must appear in the order of the query but may have gaps: "bct" fails on "btc" because
  // no t follows the c. An empty query matches.
  const Case cases[] = {
      {"btc", "BTC", true},     {"btc", "Bitcoin Cash", true}, {"BTC", "btcusdt", true},
      {"bct", "btc", false},    {"eth", "Ethereum", true},     {"ethx", "Ethereum", false},
      {"", "anything", true},   {"a", "", false},              {"é", "café", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FuzzyScore(c.query, c.candidate).has_value(), c.match) << c.query << " in " << c.candidate;
  }
}

TEST(Fuzzy, RanksWordStartsAndRunsFirst) {
  struct Case {
    std::string query;
    std::vector<std::string_view> candidates;
    std::vector<std::string> want;
  };
  // A capital inside a word counts as a word start, which puts "DogeCoin" ahead of "abdcx" for
  // "dc". For "eth", "ethereum" and "ETH" tie although their lengths differ, so they stay in the
  // given order.
  const Case cases[] = {
      // A run beats scattered letters.
      {"sol", {"sxoxl", "solana"}, {"solana", "sxoxl"}},
      // Word starts beat letters inside words.
      {"bc", {"abc", "Bitcoin Cash"}, {"Bitcoin Cash", "abc"}},
      {"dc", {"abdcx", "DogeCoin"}, {"DogeCoin", "abdcx"}},
      // An earlier start beats a later one; ties keep their order.
      {"eth", {"xx-ethereum", "ethereum", "ETH"}, {"ethereum", "ETH", "xx-ethereum"}},
      // Non-matches are left out.
      {"ada", {"cardano", "ADA", "link"}, {"ADA", "cardano"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Ranked(c.query, c.candidates), c.want) << c.query;
}

TEST(Fuzzy, ReportsMatchedPositions) {
  auto m = FuzzyScore("bc", "Bitcoin Cash");
  ASSERT_TRUE(m);
  // The c at position 3 would match too, but the word start at 8 scores better, so the matcher
  // cannot simply take the first fitting letter.
  EXPECT_EQ(m->runes, (std::vector<size_t>{0, 8}));
  m = FuzzyScore("coin", "Bitcoin");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->runes, (std::vector<size_t>{3, 4, 5, 6}));
}

TEST(List, CursorAndPages) {
  List l;
  l.SetSize(30, 8);  // (8 + 1) / 3 = 3 rows a page
  std::vector<std::string> names;
  for (int i = 0; i < 10; ++i) names.push_back("row" + std::to_string(i));
  l.SetItems(Items(names));
  EXPECT_EQ(l.PerPage(), 3);
  // Ten rows at three a page fill three pages and leave one row on a fourth.
  EXPECT_EQ(l.PageCount(), 4);
  struct Step {
    std::string key;
    size_t cursor;
    int page;
  };
  // The steps run in sequence on one list. Paging lands on the first row of the new page instead
  // of keeping the offset: "pgdown" from row 2 goes to 3, not 5, and "h" from row 9 goes to 6.
  const Step steps[] = {
      {"down", 1, 0}, {"j", 2, 0},  {"j", 3, 1},      {"k", 2, 0},     {"pgdown", 3, 1}, {"l", 6, 2},
      {"l", 9, 3},    {"l", 9, 3},  {"h", 6, 2},      {"pgup", 3, 1},  {"end", 9, 3},    {"down", 9, 3},
      {"G", 9, 3},    {"g", 0, 0},  {"up", 0, 0},     {"home", 0, 0},  {"right", 3, 1},  {"left", 0, 0},
  };
  for (const Step& s : steps) {
    // A movement key counts as handled even when the cursor is already at the end and stays there.
    EXPECT_TRUE(l.HandleKey(K(s.key))) << s.key;
    EXPECT_EQ(*l.Index(), s.cursor) << s.key;
    EXPECT_EQ(l.Page(), s.page) << s.key;
  }
  // An unknown key is reported as not handled, which leaves it to the caller.
  EXPECT_FALSE(l.HandleKey(K("q")));
  // A shorter list pulls the cursor back.
  l.Select(8);
  l.SetItems(Items({"a", "b"}));
  EXPECT_EQ(*l.Index(), 1u);
  l.SetItems({});
  // With no rows there is no cursor, so Index must be checked before it is dereferenced.
  EXPECT_FALSE(l.Index().has_value());
}

TEST(List, FilterStates) {
  List l;
  l.SetSize(40, 20);
  l.SetItems(Items({"Bitcoin", "Ethereum", "Bitcoin Cash", "Solana"}));
  EXPECT_EQ(l.filter_state(), FilterState::Unfiltered);

  l.HandleKey(K("/"));
  EXPECT_EQ(l.filter_state(), FilterState::Filtering);
  EXPECT_EQ(l.VisibleCount(), 4u);  // nothing typed yet
  Type(l, "bc");
  EXPECT_EQ(l.filter_text(), "bc");
  ASSERT_EQ(l.VisibleCount(), 2u);
  // Both letters of "bc" start a word in "Bitcoin Cash", so visible row 0 is item 2 of the full
  // list.
  EXPECT_EQ(l.GlobalIndex(0), 2u);  // Bitcoin Cash ranks first
  EXPECT_EQ(l.GlobalIndex(1), 0u);
  // While typing, letters are text, not movement.
  Type(l, "j");
  EXPECT_EQ(l.filter_text(), "bcj");
  EXPECT_EQ(l.VisibleCount(), 0u);
  l.HandleKey(K("backspace"));
  EXPECT_EQ(l.VisibleCount(), 2u);
  l.HandleKey(K("enter"));
  EXPECT_EQ(l.filter_state(), FilterState::Applied);
  // Applied: keys move again and map through the filter.
  l.HandleKey(K("j"));
  EXPECT_EQ(*l.Index(), 1u);
  // The cursor is on visible row 1, which the filter maps to item 0, "Bitcoin".
  EXPECT_EQ(*l.SelectedGlobal(), 0u);
  // New rows are filtered too.
  auto more = Items({"Bitcoin", "Ethereum", "Bitcoin Cash", "Solana", "BCH"});
  l.SetItems(more);
  // The applied filter runs again on the new items, and "BCH" joins the two earlier matches.
  EXPECT_EQ(l.VisibleCount(), 3u);
  l.HandleKey(K("esc"));
  EXPECT_EQ(l.filter_state(), FilterState::Unfiltered);
  EXPECT_EQ(l.VisibleCount(), 5u);
  // Without a filter the visible and the full numbering are the same.
  EXPECT_EQ(l.GlobalIndex(3), 3u);

  // Esc while typing cancels; enter on an empty text leaves it unfiltered.
  l.HandleKey(K("/"));
  Type(l, "sol");
  l.HandleKey(K("esc"));
  EXPECT_EQ(l.filter_state(), FilterState::Unfiltered);
  l.HandleKey(K("/"));
  l.HandleKey(K("enter"));
  EXPECT_EQ(l.filter_state(), FilterState::Unfiltered);
  // A paste goes in inert.
  l.HandleKey(K("/"));
  l.HandleKey({term::KeyType::Paste, "so\x1b[2Jl", false});
  EXPECT_EQ(l.filter_text().find('\x1b'), std::string::npos);
}

TEST(List, ViewDrawsTwoLineRowsWithinItsWidth) {
  List l;
  l.SetSize(12, 8);
  // The first title is 18 characters and has to be cut to 12. The last item has no description but
  // still takes two lines, which the count of 8 relies on: three times 2 plus two blank lines.
  l.SetItems({{"Bitcoin long title", "desc one", "Bitcoin"}, {"Ether", "desc two", "Ether"}, {"C", "", "C"}});
  std::string v = l.View();
  std::vector<std::string_view> lines = Lines(v);
  ASSERT_EQ(lines.size(), 8u);  // three rows of two lines, blank lines between
  EXPECT_EQ(lines[2], "");
  EXPECT_NE(lines[3].find("Ether"), std::string_view::npos);
  EXPECT_NE(lines[4].find("desc two"), std::string_view::npos);
  for (std::string_view line : lines) EXPECT_LE(LineWidth(line), 12u) << line;
  // The filter line shows while typing.
  l.HandleKey(K("/"));
  Type(l, "eth");
  // The block character after the text is the typing cursor; it goes away once enter applies the
  // filter.
  EXPECT_EQ(Lines(l.View())[0], "Filter: eth\xe2\x96\x88");
  l.HandleKey(K("enter"));
  EXPECT_EQ(Lines(l.View())[0], "Filter: eth");
  Type(l, "");
  l.SetFilter("zzz");
  EXPECT_NE(l.View().find("Nothing matched."), std::string::npos);
}

}  // namespace
}  // namespace tv::ui
