// Layout sizes: the Part's minimums below 80 columns, and from there up the
// whole screen exactly the terminal's size in every layout.
#include <gtest/gtest.h>

#include "helpers.h"
#include "tui/layout.h"
#include "platform/ui/block.h"
#include "tui/paint.h"

namespace tvtest {
namespace {

TEST(Layout, ColumnWidths) {
  struct Case {
    int width, left, right, list;
  } cases[] = {
      {60, 34, 42, 56},    // below the fit width: the list alone, as wide as the terminal
      {79, 38, 42, 75},    //
      {80, 34, 42, 32},    // minimums and borders exactly fill
      {86, 40, 42, 38},    //
      {100, 48, 48, 46},   //
      {120, 58, 58, 56},   //
      {200, 98, 98, 96},   //
      {201, 98, 99, 96},   //
  };
  for (const auto& c : cases) {
    ColumnWidths cw = TwoColumns(c.width);
    EXPECT_EQ(cw.left, c.left) << c.width;
    EXPECT_EQ(cw.right, c.right) << c.width;
    EXPECT_EQ(ListWidth(c.width), c.list) << c.width;
    if (c.width >= kFitWidth) {
      EXPECT_EQ(cw.left + cw.right + 4, c.width);
    }
  }
}

TEST(Layout, ColumnHeights) {
  EXPECT_EQ(BodyHeight(24), 20);
  EXPECT_EQ(BodyHeight(10), 10);
  struct Case {
    int height;
    bool filter;
    int chart, meta, filterH;
  } chart[] = {
      {20, false, 8, 10, 0},  // the chart box gives up rows so the column fits
      {40, false, 25, 13, 0},
      {40, true, 16, 10, 10},
      {10, true, 1, 3, 2},
  };
  for (const auto& c : chart) {
    auto h = ChartColumn(c.height, c.filter);
    EXPECT_EQ(h.chart, c.chart) << c.height;
    EXPECT_EQ(h.meta, c.meta) << c.height;
    EXPECT_EQ(h.filter, c.filterH) << c.height;
    EXPECT_EQ(h.chart + h.meta + h.filter + (c.filter ? 6 : 4), c.height + 2);
  }
  struct ZCase {
    int height;
    bool filter;
    int chart;
  } zoom[] = {{20, false, 11}, {40, false, 31}, {40, true, 19}, {56, false, 47}};
  for (const auto& c : zoom) {
    auto h = ZoomColumn(c.height, c.filter);
    EXPECT_EQ(h.chart, c.chart) << c.height;
    EXPECT_EQ(h.chart + h.summary + h.filter + (c.filter ? 6 : 4), c.height + 2);
  }
  for (int bh : {10, 20, 36}) {
    auto d = DetailColumn(bh, true);
    EXPECT_EQ(d.detail + d.filter + 4, bh + 2);
    EXPECT_EQ(DetailColumn(bh, false).detail, bh);
  }
}

// Every line of the screen as wide as the terminal, and as many lines as it has rows.
void expectExactScreen(const browserModel& m, const std::string& label) {
  std::string screen = m.View();
  auto lines = SplitLines(screen);
  EXPECT_EQ(static_cast<int>(lines.size()), m.height) << label;
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(static_cast<int>(WidthOf(lines[i])), m.width) << label << " line " << i << ": " << lines[i];
  }
}

TEST(Layout, WholeScreenMatchesTheTerminalInEveryLayout) {
  struct Layout {
    const char* name;
    bool charts;
    std::vector<std::string> keys;
  } layouts[] = {
      {"two columns", true, {}},
      {"two columns, filter box", true, {"f"}},
      {"detail only", true, {"enter"}},
      {"detail only, filter box", true, {"enter", "f"}},
      {"zoom", true, {"z"}},
      {"zoom, filter box", true, {"z", "f"}},
      {"zoom, braille", true, {"z", "c"}},
      {"no charts", false, {}},
      {"no charts, filter box", false, {"f"}},
      {"no charts, detail only", false, {"enter"}},
      {"no charts, detail only, filter box", false, {"enter", "f"}},
      {"typing a filter", true, {"/", "c", "o"}},
  };
  std::pair<int, int> sizes[] = {{80, 24}, {120, 40}, {200, 60}, {80, 14}, {97, 31}};
  for (const auto& l : layouts) {
    for (auto [w, h] : sizes) {
      browserModel m = loadedModel(2, l.charts);
      deliver(m, m.loadChartForSelection());
      m.Update(WindowSizeMsg{w, h});
      for (const auto& k : l.keys) deliver(m, m.Update(key(k)));
      expectExactScreen(m, std::string(l.name) + " " + std::to_string(w) + "x" + std::to_string(h));
    }
  }
  // Loading and error bodies too.
  browserModel loading = testModel();
  loading.Update(WindowSizeMsg{80, 24});
  expectExactScreen(loading, "loading");
  pageMsg fail;
  fail.generation = 1;
  fail.err = tv::NewError(std::string(300, 'x'));
  loading.Update(fail);
  expectExactScreen(loading, "error");
}

// Below the two columns' minimum width the screen still fits the terminal's
// width, every box with both borders: the list alone, and the detail views
// at full width.
TEST(Layout, BelowTheFitWidthTheScreenKeepsItsWidth) {
  struct Case {
    int width, height;
    bool charts;
    std::vector<std::string> keys;
  } cases[] = {
      {20, 5, false, {}},         {20, 5, false, {"enter"}}, {20, 5, false, {"f"}},
      {60, 10, true, {}},         {60, 10, true, {"enter"}}, {60, 10, true, {"z"}},
      {79, 24, true, {"?"}},      {20, 5, true, {"enter", "f"}},
  };
  for (const auto& c : cases) {
    browserModel m = loadedModel(1, c.charts);
    deliver(m, m.loadChartForSelection());
    m.Update(WindowSizeMsg{c.width, c.height});
    for (const auto& k : c.keys) deliver(m, m.Update(key(k)));
    std::string label = std::to_string(c.width) + "x" + std::to_string(c.height) + " " +
                        (c.keys.empty() ? std::string("list") : c.keys[0]);
    auto lines = SplitLines(m.View());
    EXPECT_EQ(static_cast<int>(lines.size()), std::max(c.height, 14)) << label;  // body height 10 at least
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(static_cast<int>(WidthOf(lines[i])), c.width) << label << " line " << i << ": " << lines[i];
    }
    // The box's top edge ends in its corner: the right border is on screen.
    std::string top = tv::ui::CutLine(lines[1], static_cast<size_t>(c.width));
    EXPECT_NE(top.find("\xe2\x95\xae"), std::string::npos) << label << ": " << top;
  }
}

TEST(Layout, LoadingPlaceholderBeforeTheFirstSize) {
  browserModel m = newBrowserModel("t", {}, nullptr, {});
  EXPECT_EQ(m.View(), "Loading...");
}

}  // namespace
}  // namespace tvtest
