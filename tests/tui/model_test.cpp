// The browser model without a terminal: keys, paging, generations,
// auto-loading, jumps, filters and the chart cache.
#include <gtest/gtest.h>

#include "helpers.h"

namespace tvtest {
namespace {

// Feeds hand-built messages and keys to browserModel::Update and checks both the state left behind
// and the Cmd that comes back. A Cmd that is not run leaves its request in flight, which lets a
// test look at the moment between request and reply; deliver feeds the resulting messages back in
// to finish the exchange. Generation, loadingPage, pendingJumpPage and the chart maps tie a reply
// to the request it answers. Replies made here carry the model's current generation unless a
// non-negative gen is passed, and page p is the last one once p + 1 reaches totalPages.
pageMsg pageFor(const browserModel& m, int p, int totalPages = 5, int gen = -1) {
  pageMsg pm;
  pm.generation = gen < 0 ? m.generation : gen;
  pm.requestedPage = p;
  pm.result = makePage(p, 50, totalPages, p + 1 >= totalPages);
  return pm;
}

TEST(BrowserModel, InitRequestsFirstPageAndQuota) {
  browserModel m = testModel();
  EXPECT_TRUE(m.loading);
  EXPECT_EQ(m.loadingPage, 0);
  EXPECT_EQ(m.chartPresetIndex, 2);
  auto msgs = runCmd(m.Init());
  // The order counts: the page reply comes first and the quota reply second, and the casts below
  // rely on it.
  ASSERT_EQ(msgs.size(), 2u);
  auto* pm = std::any_cast<pageMsg>(&msgs[0]);
  ASSERT_NE(pm, nullptr);
  EXPECT_EQ(pm->generation, 1);
  EXPECT_EQ(pm->requestedPage, 0);
  EXPECT_EQ(pm->result.Items.size(), 50u);
  EXPECT_NE(std::any_cast<quotaMsg>(&msgs[1]), nullptr);
}

TEST(BrowserModel, PresetIndexOutOfRangeStartsAtZero) {
  // With three presets the valid indexes are 0 to 2, so these are one below, one past the end and
  // one far beyond.
  for (int idx : {-1, 3, 7}) {
    browserModel m = newBrowserModel("t", {}, nullptr, {true, {{"HOURLY", 48}, {"DAILY", 30}, {"X", 1}}, idx});
    EXPECT_EQ(m.chartPresetIndex, 0) << idx;
  }
}

TEST(BrowserModel, FirstPageSelectsRowZeroAndLoadsItsChart) {
  browserModel m = testModel();
  Cmd c = m.Update(pageFor(m, 0));
  EXPECT_FALSE(m.loading);
  // -1 means that no page is in flight; 0 would be the first page.
  EXPECT_EQ(m.loadingPage, -1);
  EXPECT_EQ(m.items->size(), 50u);
  EXPECT_EQ(m.nextPage, 1);
  ASSERT_NE(m.selected(), nullptr);
  EXPECT_EQ(m.selected()->title, "Coin 0-0");
  // The key is symbol, interval and candle count. It is in chartLoading before the command has
  // run, so a second request for the same chart can be held back.
  EXPECT_TRUE(m.chartLoading.count("C0_0|DAILY|30"));
  auto msgs = runCmd(c);
  ASSERT_EQ(countOf<chartMsg>(msgs), 1);
  // The reply moves the key from chartLoading to charts.
  m.Update(msgs[0]);
  EXPECT_FALSE(m.chartLoading.count("C0_0|DAILY|30"));
  ASSERT_TRUE(m.charts.count("C0_0|DAILY|30"));
  EXPECT_EQ(m.charts["C0_0|DAILY|30"]->Candles.size(), 30u);
}

TEST(BrowserModel, PageMessagesOfAnotherGenerationChangeNothing) {
  browserModel m = testModel();
  // The reply is one generation ahead, not behind: only an equal generation is accepted.
  // loadingPage must stay 0, because the real first page is still expected.
  Cmd c = m.Update(pageFor(m, 0, 5, m.generation + 1));
  EXPECT_FALSE(c);
  EXPECT_EQ(m.loadingPage, 0);
  EXPECT_TRUE(m.loading);
  EXPECT_TRUE(m.items->empty());
}

TEST(BrowserModel, PageAlreadyAppendedOnlyClearsFlags) {
  browserModel m = loadedModel(2);
  m.startPageLoad(2, false);
  // requestedPage is 2, which is not loaded yet, so the duplicate can only be noticed from the
  // page number inside the result. The flags must still be cleared, or the model would go on
  // waiting for a page that has already answered.
  pageMsg again = pageFor(m, 2);
  again.result.Page = 1;  // the service reports a page we already have
  EXPECT_FALSE(m.Update(again));
  EXPECT_EQ(m.items->size(), 100u);
  EXPECT_EQ(m.loadingPage, -1);
  EXPECT_FALSE(m.incrementalLoading);
}

TEST(BrowserModel, LastPageEndsPaging) {
  // Either sign is enough to stop: the service's own last flag, or a total of 0 pages, which page
  // 0 has already reached.
  for (auto [last, total] : {std::pair{true, 5}, std::pair{false, 0}}) {
    browserModel m = testModel();
    pageMsg pm = pageFor(m, 0);
    pm.result.Last = last;
    pm.result.TotalPages = total;
    m.Update(pm);
    EXPECT_EQ(m.nextPage, -1);
    EXPECT_FALSE(m.Update(key("n")));
    // Row 49 is the last of the 50 loaded rows, where a model with more pages would start an
    // auto-load.
    m.list.Select(49);
    EXPECT_FALSE(m.autoLoadCmd());
  }
}

TEST(BrowserModel, NextPageKeyWhileFirstPageLoadsDoesNothing) {
  browserModel m = testModel();
  EXPECT_FALSE(m.Update(key("n")));
  // A jump recorded here would move the selection later, for a page nobody has requested.
  EXPECT_EQ(m.pendingJumpPage, -1);
}

TEST(BrowserModel, NextPageKeyFetchesAndJumps) {
  browserModel m = loadedModel(1);
  auto msgs = runCmd(m.Update(key("n")));
  EXPECT_EQ(m.pendingJumpPage, 1);
  EXPECT_TRUE(m.incrementalLoading);
  // Pages count from 0 inside the model and from 1 in the texts, so page 1 of 5 reads "2/5".
  EXPECT_NE(m.statusLine().find("loading page 2/5"), std::string::npos);
  ASSERT_EQ(msgs.size(), 1u);
  m.Update(msgs[0]);
  EXPECT_EQ(m.selected()->title, "Coin 1-0");
  EXPECT_EQ(m.pendingJumpPage, -1);
  // Each page has 50 rows here, so page 1 begins at row 50.
  EXPECT_EQ(m.list.GlobalIndex(), 50);
}

TEST(BrowserModel, AutoLoadNearTheEnd) {
  struct Case {
    int index;
    // Of 50 rows, row 39 has ten rows after it and does not load; row 40 has nine and does.
    bool requests;
  } cases[] = {{39, false}, {40, true}, {49, true}};
  for (const auto& c : cases) {
    browserModel m = loadedModel(1);
    // Starts one row earlier so that the key press itself crosses the threshold; Select alone
    // returns no command to check.
    m.list.Select(c.index - 1);
    Cmd cmd = m.Update(key("down"));
    EXPECT_EQ(m.list.GlobalIndex(), c.index);
    // Moving can also request the new row's chart, so only the page messages are counted.
    EXPECT_EQ(countOf<pageMsg>(runCmd(cmd)), c.requests ? 1 : 0) << c.index;
    EXPECT_EQ(m.loadingPage, c.requests ? 1 : -1) << c.index;
  }
}

TEST(BrowserModel, NoAutoLoadWhileFiltered) {
  for (bool apply : {false, true}) {
    browserModel m = loadedModel(1);
    typeFilter(m, "coin", apply);
    ASSERT_EQ(m.list.filter_state(), apply ? FilterState::Applied : FilterState::Filtering);
    // With an applied filter this moves to the last visible row, which without a filter would load
    // the next page.
    Cmd cmd = m.Update(key("end"));
    if (!apply) cmd = m.Update(key("end"));  // while typing, keys edit the filter
    EXPECT_EQ(countOf<pageMsg>(runCmd(cmd)), 0);
    EXPECT_EQ(m.loadingPage, -1);
  }
}

TEST(BrowserModel, PreviousPageJumps) {
  browserModel m = loadedModel(4);
  m.list.Select(10);
  // Row 10 is on page 0, which has no page before it, so the selection stays put instead of moving
  // to row 0.
  EXPECT_FALSE(m.Update(key("p")));
  EXPECT_EQ(m.list.GlobalIndex(), 10);
  m.list.Select(170);  // page 3
  m.Update(key("p"));
  // Row 170 is on page 3 (170 / 50), so the jump goes to the first row of page 2, 2 * 50 = 100.
  EXPECT_EQ(m.list.GlobalIndex(), 100);
  EXPECT_EQ(m.selected()->title, "Coin 2-0");
  // With a filter: the first visible row of page 2 ("odd" rows only).
  typeFilter(m, "odd", true);
  // Under a filter, Select takes a position among the visible rows while the items keep their
  // global index, so the first row of page 3 is found through GlobalIndexOf.
  for (int v = 0; v < m.list.VisibleCount(); ++v) {
    if (m.items->at(m.list.GlobalIndexOf(v)).pageNumber == 3) {
      m.list.Select(v);
      break;
    }
  }
  ASSERT_EQ(m.selected()->pageNumber, 3);
  m.Update(key("p"));
  EXPECT_EQ(m.selected()->pageNumber, 2);
  // Row 2-0 is hidden by the filter, so the jump lands on the next row of that page.
  EXPECT_EQ(m.selected()->title, "Coin 2-1");
}

TEST(BrowserModel, NextPageWithFilterSelectsFirstVisibleRowOfThePage) {
  browserModel m = loadedModel(1);
  typeFilter(m, "odd", true);
  deliver(m, m.Update(key("n")));
  // The page arrives with row 1-0 filtered out, so the pending jump settles on 1-1.
  EXPECT_EQ(m.selected()->title, "Coin 1-1");
  EXPECT_EQ(m.loadedStatus(), "loaded 100/250");
  EXPECT_NE(m.statusLine().find("searching loaded rows only"), std::string::npos);

  // A filter that hides every row of the new page keeps the selection.
  browserModel h = loadedModel(1);
  // This text matches a row of page 0 only, so the page fetched next adds rows but none that can
  // be selected.
  typeFilter(h, "Coin 0-7", true);
  std::string before = h.selectedKey();
  deliver(h, h.Update(key("n")));
  EXPECT_EQ(h.items->size(), 100u);
  EXPECT_EQ(h.selectedKey(), before);
}

TEST(BrowserModel, TypingFilterTakesEveryKeyButCtrlC) {
  browserModel m = loadedModel(1);
  m.Update(key("/"));
  // Outside the filter each of these is a shortcut. An empty command and the unchanged generation
  // below show that neither quit nor refresh ran.
  for (const char* k : {"q", "r", "n", "f", "z"}) EXPECT_FALSE(m.Update(key(k))) << k;
  EXPECT_EQ(m.list.filter_text(), "qrnfz");
  EXPECT_FALSE(m.showFilter);
  EXPECT_EQ(m.generation, 1);
  auto quit = runCmd(m.Update(key("ctrl+c")));
  ASSERT_EQ(quit.size(), 1u);
  EXPECT_NE(std::any_cast<QuitMsg>(&quit[0]), nullptr);
}

TEST(BrowserModel, KeyTable) {
  struct Case {
    const char* name;
    bool charts;
    std::vector<std::string> keys;
    std::function<void(const browserModel&)> check;
  } cases[] = {
      {"q quits", true, {}, nullptr},
      {"enter opens the detail", true, {"enter"}, [](auto& m) { EXPECT_TRUE(m.detailOnly); }},
      {"esc leaves the detail", true, {"enter", "esc"}, [](auto& m) { EXPECT_FALSE(m.detailOnly); }},
      {"backspace leaves the detail", true, {"enter", "backspace"}, [](auto& m) { EXPECT_FALSE(m.detailOnly); }},
      {"tab toggles focus", true, {"tab"}, [](auto& m) { EXPECT_EQ(m.focus, "detail"); }},
      {"tab twice", true, {"tab", "tab"}, [](auto& m) { EXPECT_EQ(m.focus, "list"); }},
      {"f shows the filter box", true, {"f"}, [](auto& m) { EXPECT_TRUE(m.showFilter); }},
      {"c toggles the mode", true, {"c"}, [](auto& m) { EXPECT_EQ(m.chartMode, "braille"); }},
      {"c twice", true, {"c", "c"}, [](auto& m) { EXPECT_EQ(m.chartMode, "candles"); }},
      {"c without charts", false, {"c"}, [](auto& m) { EXPECT_EQ(m.chartMode, "candles"); }},
      {"i cycles presets", true, {"i"}, [](auto& m) { EXPECT_EQ(m.chartPresetIndex, 0); }},
      {"i without charts", false, {"i"}, [](auto& m) { EXPECT_EQ(m.chartPresetIndex, 0); }},
      {"z zooms", true, {"z"},
       [](auto& m) {
         // Zooming from the two-column view also turns detailOnly on, so leaving zoom has to put
         // back the value from before. The next two cases cover both starting points.
         EXPECT_TRUE(m.chartZoom);
         EXPECT_TRUE(m.detailOnly);
       }},
      {"esc leaves zoom to two columns", true, {"z", "esc"},
       [](auto& m) {
         EXPECT_FALSE(m.chartZoom);
         EXPECT_FALSE(m.detailOnly);
       }},
      {"esc leaves zoom to the detail", true, {"enter", "z", "esc"},
       [](auto& m) {
         EXPECT_FALSE(m.chartZoom);
         // The detail was already open before zooming, so esc goes back to it and not to the two
         // columns.
         EXPECT_TRUE(m.detailOnly);
       }},
      {"z again leaves zoom", true, {"z", "z"}, [](auto& m) { EXPECT_FALSE(m.chartZoom); }},
      {"z without charts", false, {"z"}, [](auto& m) { EXPECT_FALSE(m.chartZoom); }},
      {"j moves down", true, {"j", "j"}, [](auto& m) { EXPECT_EQ(m.list.GlobalIndex(), 2); }},
      {"esc clears an applied filter", true, {"/", "o", "d", "d", "enter", "esc"},
       [](auto& m) { EXPECT_EQ(m.list.filter_state(), FilterState::Unfiltered); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    browserModel m = loadedModel(1, c.charts);
    // The commands are dropped, so each check sees only what Update changes at once, without any
    // reply.
    for (const auto& k : c.keys) m.Update(key(k));
    if (c.check) c.check(m);
  }
  browserModel m = loadedModel(1);
  // Quitting leaves no mark on the state and shows only in the returned command, so it is checked
  // outside the table.
  auto msgs = runCmd(m.Update(key("q")));
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_NE(std::any_cast<QuitMsg>(&msgs[0]), nullptr);
}

TEST(BrowserModel, ZoomOnARowWithoutSymbolDoesNothing) {
  browserModel m = testModel();
  pageMsg pm = pageFor(m, 0);
  for (auto& it : pm.result.Items) it.symbol.clear();
  m.Update(pm);
  EXPECT_FALSE(m.Update(key("z")));
  EXPECT_FALSE(m.chartZoom);
  EXPECT_TRUE(m.chartLoading.empty());
}

TEST(BrowserModel, RefreshStartsANewGeneration) {
  browserModel m = loadedModel(2);
  // Fills the chart cache first, so that the empty map after the refresh proves it was cleared.
  deliver(m, m.loadChartForSelection());
  m.quota.AvailablePermits = 5;
  auto msgs = runCmd(m.Update(key("r")));
  EXPECT_EQ(m.generation, 2);
  EXPECT_TRUE(m.items->empty());
  EXPECT_TRUE(m.loadedPages.empty());
  EXPECT_TRUE(m.charts.empty());
  EXPECT_TRUE(m.loading);
  EXPECT_EQ(m.loadingPage, 0);
  // The old figures stay until the new quota reply arrives, unlike rows and charts, which go at
  // once.
  EXPECT_EQ(m.quota.AvailablePermits, 5);
  EXPECT_EQ(countOf<pageMsg>(msgs), 1);
  EXPECT_EQ(countOf<quotaMsg>(msgs), 1);
  // A late page of the old generation is dropped.
  m.Update(pageFor(m, 2, 5, 1));
  EXPECT_TRUE(m.items->empty());
  EXPECT_EQ(m.loadingPage, 0);
}

TEST(BrowserModel, FailedPages) {
  browserModel first = testModel();
  pageMsg fail;
  fail.generation = 1;
  fail.err = tv::NewError("boom");
  first.Update(fail);
  EXPECT_FALSE(first.loading);
  ASSERT_TRUE(first.err);
  EXPECT_NE(first.View().find("boom"), std::string::npos);

  browserModel later = loadedModel(2);
  typeFilter(later, "coin", true);
  // The command is not run; the failure for page 2 is handed in below in place of its reply.
  later.Update(key("n"));
  EXPECT_EQ(later.pendingJumpPage, 2);
  pageMsg f2 = fail;
  f2.requestedPage = 2;
  EXPECT_FALSE(later.Update(f2));
  // err is for a failed first page. A later failure goes to incrementalErrorPage, so the loaded
  // rows stay, and the pending jump is dropped.
  EXPECT_FALSE(later.err);
  EXPECT_EQ(later.items->size(), 100u);
  EXPECT_EQ(later.pendingJumpPage, -1);
  EXPECT_EQ(later.incrementalErrorPage, 2);
  std::string line = later.statusLine();
  size_t a = line.find("searching loaded rows only"), b = line.find("page 3 load failed");
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  EXPECT_LT(a, b);
  // The next load clears the failure and tries again.
  EXPECT_TRUE(later.startPageLoad(2, false));
  EXPECT_EQ(later.incrementalErrorPage, -1);
}

TEST(BrowserModel, QuotaErrorKeepsTheFigures) {
  browserModel m = loadedModel(1);
  quotaMsg ok;
  ok.quota.AvailablePermits = 7;
  ok.quota.MonthlyAvailablePermits = 900;
  m.Update(ok);
  EXPECT_NE(m.statusLine().find("permits 7/900"), std::string::npos);
  quotaMsg bad;
  bad.err = tv::NewError("down");
  m.Update(bad);
  // The figures are kept in the model, but the status line shows the failure in their place.
  EXPECT_EQ(m.quota.AvailablePermits, 7);
  std::string line = m.statusLine();
  EXPECT_NE(line.find("quota unavailable"), std::string::npos);
  EXPECT_EQ(line.find("permits"), std::string::npos);
  quotaMsg partial;
  // The monthly figure is left unset, and the permits segment needs both.
  partial.quota.AvailablePermits = 7;
  m.Update(partial);
  EXPECT_EQ(m.statusLine().find("permits"), std::string::npos);
}

TEST(BrowserModel, ChartCache) {
  auto transport = ohlcvTransport(30, true);
  browserModel m = testModel(true, 5, transport);
  deliver(m, m.Update(pageFor(m, 0)));
  ASSERT_TRUE(m.charts.count("C0_0|DAILY|30"));
  EXPECT_TRUE(m.charts["C0_0|DAILY|30"]->Err);
  EXPECT_EQ(transport->count(), 3u);  // 500 is retried up to three attempts
  // A failed chart is fetched again when the selection comes back.
  deliver(m, m.Update(key("j")));
  // The next row's chart fails as well, which adds its own three attempts.
  EXPECT_EQ(transport->count(), 6u);
  Cmd back = m.Update(key("k"));
  EXPECT_TRUE(m.chartLoading.count("C0_0|DAILY|30"));
  // The failed entry is removed as soon as the retry starts, so the key is never in both maps.
  EXPECT_FALSE(m.charts.count("C0_0|DAILY|30"));
  EXPECT_EQ(countOf<chartMsg>(runCmd(back)), 1);
  // Good charts are cached and never requested twice; in-flight ones neither.
  browserModel g = testModel();
  Cmd first = g.Update(pageFor(g, 0));
  // first has not run yet, so the key is still in chartLoading and a second request is refused.
  EXPECT_FALSE(g.loadChartForSelection());
  deliver(g, first);
  EXPECT_FALSE(g.charts["C0_0|DAILY|30"]->Err);
  g.Update(key("j"));
  EXPECT_FALSE(g.Update(key("k")));
  // "i" moves to another preset: a new key.
  Cmd next = g.Update(key("i"));
  // The preset index wraps from 2, the last one, to 0. The symbol stays the same, but the interval
  // and count make a different key.
  EXPECT_TRUE(g.chartLoading.count("C0_0|HOURLY|48"));
  EXPECT_EQ(countOf<chartMsg>(runCmd(next)), 1);
}

TEST(BrowserModel, NoClientNeverRequestsCharts) {
  browserModel m = testModel();
  m.client.reset();
  m.Update(pageFor(m, 0));
  EXPECT_FALSE(m.loadChartForSelection());
  // A key recorded without a request would stay in chartLoading, since no reply could remove it.
  EXPECT_TRUE(m.chartLoading.empty());
}

TEST(BrowserModel, BatchCmds) {
  // With nothing to run the result is an empty Cmd, so callers can test it like any other.
  EXPECT_FALSE(batchCmds({nullptr, nullptr}));
  Cmd one = [] { return Msg(QuitMsg{}); };
  Cmd b = batchCmds({nullptr, one});
  EXPECT_NE(std::any_cast<QuitMsg>(&runCmd(b)[0]), nullptr);
  // Called directly and not through runCmd, to see the BatchMsg itself. The null is dropped, which
  // leaves two.
  Msg two = batchCmds({one, nullptr, one})();
  ASSERT_NE(std::any_cast<BatchMsg>(&two), nullptr);
  EXPECT_EQ(std::any_cast<BatchMsg>(&two)->cmds.size(), 2u);
}

}  // namespace
}  // namespace tvtest
