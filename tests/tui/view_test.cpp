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
  EXPECT_EQ(lines[39].rfind(" j/k or arrows move  |  ", 0), 0u);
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
