// What the screen says: the status line's segments, the detail box and the
// chart box's messages.
#include <gtest/gtest.h>

#include "helpers.h"
#include "platform/ui/style.h"
#include "tui/paint.h"

namespace tvtest {
namespace {

// The screen without style sequences.
std::string plain(std::string s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\x1b') {
      while (i < s.size() && s[i] != 'm') ++i;
      continue;
    }
    out.push_back(s[i]);
  }
  return out;
}

TEST(StatusLine, RightAfterStart) {
  browserModel m = testModel();
  EXPECT_EQ(m.statusLine(),
            "j/k or arrows move  |  / search  |  n next api page  |  p prev api page  |  Enter detail  |  "
            "Esc back  |  Tab focus  |  f filter  |  z zoom  |  c chart mode  |  i interval  |  r refresh  |  "
            "loaded 0/0  |  api page 1/1  |  chart CANDLES  |  DAILY x30  |  auth env");
}

TEST(StatusLine, NewsScreenHasNoChartSegments) {
  browserModel m = loadedModel(1, false);
  std::string line = m.statusLine();
  for (const char* seg : {"z zoom", "c chart mode", "i interval", "chart ", " x30"}) {
    EXPECT_EQ(line.find(seg), std::string::npos) << seg;
  }
  EXPECT_NE(line.find("f filter  |  r refresh  |  loaded 50/250  |  api page 1/5  |  updated "), std::string::npos)
      << line;
}

TEST(StatusLine, ApiPageFollowsTheSelection) {
  browserModel m = loadedModel(3);
  m.list.Select(120);
  EXPECT_EQ(m.apiPageStatus(), "api page 3/5");
  browserModel empty = testModel();
  empty.loadingPage = -1;
  empty.loading = false;
  EXPECT_EQ(empty.apiPageStatus(), "api page 0/0");
}

TEST(Detail, MetadataLines) {
  browserModel m = testModel();
  pageMsg pm;
  pm.generation = 1;
  pm.result = makePage(0, 2, 1, true);
  pm.result.Items[0].details = {{"b", "2"}, {"a", "1"}, {"B", "0"}};
  pm.result.Items[1].description.clear();
  m.Update(pm);
  EXPECT_EQ(plain(m.renderMetadata()), "Coin 0-0\nLast price 100\n\nB: 0\na: 1\nb: 2");
  m.Update(key("j"));
  EXPECT_EQ(plain(m.renderMetadata()), "Coin 0-1\nsymbol: C0_1");
  browserModel none = testModel();
  EXPECT_EQ(none.renderMetadata(), "No items loaded.");
}

TEST(ChartBox, MessagesBeforeAndAfterTheData) {
  browserModel m = testModel();
  m.Update(WindowSizeMsg{120, 40});
  EXPECT_NE(plain(m.renderChartBox(60, 20)).find("No selection."), std::string::npos);
  Cmd chart = m.Update([&] {
    pageMsg pm;
    pm.generation = 1;
    pm.result = makePage(0, 50, 5);
    return pm;
  }());
  std::string loading = plain(m.renderChartBox(60, 20));
  EXPECT_NE(loading.find("C0_0  DAILY  30 candles"), std::string::npos) << loading;
  EXPECT_NE(loading.find("Loading OHLCV history..."), std::string::npos);
  deliver(m, chart);
  std::string drawn = plain(m.renderChartBox(60, 20));
  EXPECT_NE(drawn.find("O 10  H 12  L 9  C "), std::string::npos) << drawn;
  m.Update(key("i"));  // HOURLY x48: requested, not yet here
  m.chartLoading.clear();
  EXPECT_NE(plain(m.renderChartBox(60, 20)).find("Waiting for chart data..."), std::string::npos);
}

TEST(ChartBox, RowWithoutSymbol) {
  browserModel m = testModel();
  pageMsg pm;
  pm.generation = 1;
  pm.result = makePage(0, 3, 1, true);
  pm.result.Items[0].symbol.clear();
  m.Update(pm);
  EXPECT_NE(plain(m.renderChartBox(60, 20)).find("This item does not expose a tradable symbol."), std::string::npos);
  renderedChart rc = m.currentRenderedChart(40, 10);
  EXPECT_EQ(rc.heading, "OHLCV");
  EXPECT_EQ(rc.caption, "No symbol selected.");
}

TEST(Screen, HeaderBodyAndStatusInOrder) {
  browserModel m = loadedModel(1);
  m.Update(WindowSizeMsg{120, 40});
  auto lines = SplitLines(plain(m.View()));
  ASSERT_EQ(lines.size(), 40u);
  EXPECT_EQ(lines[0].rfind(" Tervano Markets ", 0), 0u);
  EXPECT_EQ(lines[39].rfind(" ? keys  |  loaded 50/250  |  ", 0), 0u);  // the hints do not fit in 120
  // Zoom: the summary box with the mode line.
  m.Update(key("z"));
  std::string zoom = plain(m.View());
  EXPECT_NE(zoom.find("Chart Focus"), std::string::npos);
  EXPECT_NE(zoom.find("Mode CANDLES  |  Interval DAILY x30  |  c toggle  |  i cycle  |  Esc back"), std::string::npos);
  m.Update(key("f"));
  EXPECT_NE(plain(m.View()).find("Active Filter"), std::string::npos);
}

TEST(Screen, NoColorDrawsWithoutColour) {
  browserModel m = loadedModel(1);
  m.Update(WindowSizeMsg{120, 40});
  tv::ui::SetColorEnabled(false);
  std::string screen = m.View();
  tv::ui::SetColorEnabled(true);
  EXPECT_EQ(screen.find("\x1b[38;5;"), std::string::npos);
  EXPECT_NE(screen.find("\x1b[1m"), std::string::npos);  // bold stays
  EXPECT_NE(m.View().find("\x1b[38;5;"), std::string::npos);
}

}  // namespace
}  // namespace tvtest

namespace tvtest {
namespace {

// The status line at a width: the whole line when it fits; else "? keys"
// and the state in its order; cut only when even that does not fit.
TEST(StatusLine, GivesWayToTheStateWhenItDoesNotFit) {
  browserModel m = loadedModel(2);
  m.quota.AvailablePermits = 90;
  m.quota.MonthlyAvailablePermits = 1000;
  m.lastRefresh = {};
  const std::string full = m.statusLine();
  const std::string state =
      "? keys  |  loaded 100/250  |  api page 1/5  |  permits 90/1000  |  chart CANDLES  |  DAILY x30  |  auth env";
  ASSERT_EQ(full.rfind("j/k or arrows move", 0), 0u);
  int fw = static_cast<int>(full.size()), sw = static_cast<int>(state.size());
  struct Case {
    int width;
    std::string want;
  } cases[] = {
      {fw + 40, full},
      {fw, full},
      {fw - 1, state},
      {sw, state},
      {sw - 1, state.substr(0, state.size() - 1)},
      {30, "? keys  |  loaded 100/250  |  "},
      {6, "? keys"},
      {0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(m.statusLineFor(c.width), c.want) << c.width;
  // Every state segment keeps the Part's order, the failures included.
  m.incrementalError = tv::NewError("boom");
  m.incrementalErrorPage = 2;
  m.quotaErr = tv::NewError("down");
  m.list.SetItems(m.items);
  typeFilter(m, "coin", true);
  const std::string failing =
      "? keys  |  loaded 100/250  |  api page 1/5  |  searching loaded rows only  |  page 3 load failed  |  "
      "quota unavailable  |  chart CANDLES  |  DAILY x30  |  auth env";
  EXPECT_EQ(m.statusLineFor(static_cast<int>(failing.size())), failing);
}

TEST(StatusLine, OnScreenAtCommonWidthsTheStateShows) {
  for (int w : {80, 120, 200}) {
    browserModel m = loadedModel(1);
    m.Update(WindowSizeMsg{w, 30});
    auto lines = SplitLines(plain(m.View()));
    const std::string& last = lines.back();
    EXPECT_EQ(last.rfind(" ? keys  |  loaded 50/250  |  api page 1/5", 0), 0u) << w << ": " << last;
    EXPECT_EQ(WidthOf(last), static_cast<size_t>(w));
  }
}

// The key overlay: every key of the screen, fitted to the terminal, closed
// with ? or Esc; other keys do nothing while it is open.
TEST(KeysOverlay, ListsEveryKeyAndFits) {
  struct Case {
    int width, height;
    bool charts;
  } cases[] = {{80, 24, true}, {200, 60, true}, {80, 24, false}, {200, 60, false}, {80, 14, true}};
  for (const auto& c : cases) {
    std::string label = std::to_string(c.width) + "x" + std::to_string(c.height) + (c.charts ? " charts" : "");
    browserModel m = loadedModel(1, c.charts);
    m.Update(WindowSizeMsg{c.width, c.height});
    m.Update(key("?"));
    ASSERT_TRUE(m.showKeys) << label;
    // Everything seen while scrolling to the end.
    std::string seen;
    for (int i = 0; i < 40; ++i) {
      std::string screen = plain(m.View());
      auto lines = SplitLines(screen);
      ASSERT_EQ(static_cast<int>(lines.size()), c.height) << label;
      for (const auto& l : lines) ASSERT_EQ(static_cast<int>(WidthOf(l)), c.width) << label << ": " << l;
      seen += screen;
      m.Update(key("j"));
    }
    for (const char* k : {"j k  Down Up", "PgUp PgDn", "J K", "/", "n ", "p ", "Enter", "Esc Backspace", "Tab",
                          "f ", "r ", "? ", "q  Ctrl+C"}) {
      EXPECT_NE(seen.find(std::string("│") + k), std::string::npos) << label << ": " << k;
    }
    for (const char* k : {"z ", "c ", "i "}) {
      EXPECT_EQ(seen.find(std::string("│") + k) != std::string::npos, c.charts) << label << ": " << k;
    }
    EXPECT_EQ(seen.find("1 2 3 4"), std::string::npos) << "a lone screen has no screen keys";
    // Two lines of heading and one per key: scrolled only where they do not fit.
    bool fits = static_cast<int>(m.keyHelp().size()) + 2 <= c.height - 4;
    EXPECT_EQ(seen.find("j/k PgUp/PgDn scroll") == std::string::npos, fits) << label;
    // Keys of the browser do nothing under the overlay; ? and Esc close it.
    int cursor = m.list.Index();
    EXPECT_FALSE(m.Update(key("n")));
    m.Update(key("enter"));
    EXPECT_FALSE(m.detailOnly);
    EXPECT_EQ(m.list.Index(), cursor);
    m.Update(key(c.charts ? "?" : "esc"));
    EXPECT_FALSE(m.showKeys);
  }
}

TEST(KeysOverlay, FollowsTheFocusAndHasNoColourUnderNoColor) {
  browserModel m = loadedModel(1);
  m.Update(WindowSizeMsg{200, 60});
  m.Update(key("?"));
  EXPECT_NE(plain(m.View()).find("PgUp PgDn        previous / next page of the list"), std::string::npos);
  m.Update(key("esc"));
  m.Update(key("tab"));
  m.Update(key("?"));
  std::string screen = plain(m.View());
  EXPECT_NE(screen.find("PgUp PgDn        scroll the detail box"), std::string::npos) << screen;
  EXPECT_NE(screen.find("focus the list (now: detail)"), std::string::npos);
  tv::ui::SetColorEnabled(false);
  std::string mono = m.View();
  tv::ui::SetColorEnabled(true);
  EXPECT_EQ(mono.find("\x1b[38;5;"), std::string::npos);
  EXPECT_NE(m.View().find("\x1b[38;5;"), std::string::npos);
}

// A row with more entries than the box: PgUp/PgDn (focus on the detail)
// and J/K move a window over them, stopping at both ends.
TEST(DetailScroll, MovesWithinTheEntries) {
  browserModel m = testModel(false);
  pageMsg pm;
  pm.generation = 1;
  pm.result = makePage(0, 2, 1, true);
  for (int i = 0; i < 60; ++i) {
    pm.result.Items[0].details[(i < 10 ? "k0" : "k") + std::to_string(i)] = "v" + std::to_string(i);
  }
  m.Update(pm);
  m.Update(WindowSizeMsg{120, 24});  // detail box 20 high: 19 entries and the position line
  auto detail = [&] { return plain(m.renderStandardDetailBox(m.detailBoxSize().first, m.detailBoxSize().second)); };
  ASSERT_EQ(m.detailBoxSize(), (std::pair<int, int>{58, 20}));
  const int n = 1 + 2 + 61;  // title, description and a blank, the entries
  struct Step {
    const char* key;
    int first;  // first line shown, 1-based
    const char* shows;
  } steps[] = {
      {"tab", 1, "Coin 0-0"},
      {"pgup", 1, "Coin 0-0"},    // at the top already
      {"J", 2, "Last price 100"},
      {"pgdown", 20, "k16: v16"},
      {"pgdown", 38, "k34: v34"},
      {"pgdown", n - 18, "k59: v59"},
      {"pgdown", n - 18, "k59: v59"},  // at the end
      {"K", n - 19, "k44: v44"},
      {"pgup", n - 37, "k26: v26"},
  };
  for (const auto& s : steps) {
    m.Update(key(s.key));
    std::string d = detail();
    std::string pos = "lines " + std::to_string(s.first) + "-" + std::to_string(s.first + 18) + " of " + std::to_string(n);
    EXPECT_NE(d.find(pos), std::string::npos) << s.key << "\n" << d;
    EXPECT_NE(d.find(s.shows), std::string::npos) << s.key << "\n" << d;
  }
  EXPECT_EQ(m.list.Index(), 0);  // the detail keys never moved the list
  // Another row starts at its top.
  m.Update(key("j"));
  EXPECT_EQ(detail().find("lines "), std::string::npos);  // its entries fit
  m.Update(key("k"));
  EXPECT_NE(detail().find("lines 1-19 of 64"), std::string::npos) << detail();
}

}  // namespace
}  // namespace tvtest
