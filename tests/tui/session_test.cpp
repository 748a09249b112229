// One session, four screens: keys 1-4 switch, each screen keeps its own
// rows, selection, filter and charts, and is loaded on its first visit only.
#include <gtest/gtest.h>

#include "helpers.h"
#include "tui/paint.h"

namespace tvtest {
namespace {

// Answers every endpoint with a page of `rows` records whose texts name the
// endpoint, so that each screen's rows are told apart.
std::shared_ptr<FakeTransport> serviceTransport(int rows = 30) {
  return std::make_shared<FakeTransport>([rows](const tv::http::Request& req) {
    std::string item;
    if (req.url.find("screener-data") != std::string::npos) {
      item = R"({"symbol":"M%","name":"Market %","lastPrice":"1"})";
    } else if (req.url.find("signals-feed") != std::string::npos) {
      item = R"({"symbol":"S%","signalName":"Signal %","timestamp":"2025-06-30T09:05:00Z"})";
    } else if (req.url.find("technical-analysis") != std::string::npos) {
      item = R"({"symbol":"T%","friendlyName":"Analysis %","updatedDate":"2025-06-30T08:00:00Z"})";
    } else if (req.url.find("news-summary") != std::string::npos) {
      item = R"({"messageId":1,"title":"News %","timestamp":"2025-06-30T09:05:00Z"})";
    } else if (req.url.find("permits") != std::string::npos) {
      return tv::Result<tv::http::Response>(JSONResponse(200, R"({"availablePermits":5,"monthlyAvailablePermits":9})"));
    } else {  // OHLCV
      return tv::Result<tv::http::Response>(JSONResponse(200, R"({"number":0,"totalPages":1,"content":[]})"));
    }
    std::string body = R"({"number":0,"totalPages":1,"totalElements":)" + std::to_string(rows) +
                       R"(,"last":true,"content":[)";
    for (int i = 0; i < rows; ++i) {
      std::string it = item;
      for (size_t p; (p = it.find('%')) != std::string::npos;) it.replace(p, 1, std::to_string(i));
      body += (i ? "," : "") + it;
    }
    return tv::Result<tv::http::Response>(JSONResponse(200, body + "]}"));
  });
}

size_t requestsTo(FakeTransport& t, const std::string& part) {
  size_t n = 0;
  for (const auto& r : t.requests()) n += r.url.find(part) != std::string::npos;
  return n;
}

// Runs a task of the session to the end: its messages and theirs, in turn.
void settle(browserSession& s, Cmd cmd) {
  std::vector<Cmd> todo{std::move(cmd)};
  for (int round = 0; round < 20 && !todo.empty(); ++round) {
    std::vector<Cmd> next;
    for (const auto& c : todo) {
      for (const auto& m : runCmd(c)) {
        if (Cmd more = s.Update(m)) next.push_back(std::move(more));
      }
    }
    todo = std::move(next);
  }
}

struct Fixture {
  std::shared_ptr<FakeTransport> transport = serviceTransport();
  browserSession session;
  explicit Fixture(ScreenKind first, std::string filterJSON = "{}")
      : session([&] {
          Dependencies d;
          d.Client = clientOver(transport);
          d.AuthSource = "env";
          d.FilterJSON = std::move(filterJSON);
          return d;
        }(),
                first) {
    session.Update(WindowSizeMsg{120, 36});
    settle(session, session.Init());
  }
  Cmd press(const std::string& k) { return session.Update(key(k)); }
  void pressAndSettle(const std::string& k) { settle(session, press(k)); }
  std::string header() const { return SplitLines(session.View())[0]; }
};

TEST(Session, OpensOnTheGivenScreenAndLoadsOnlyThatOne) {
  struct Case {
    ScreenKind first;
    const char* title;
    const char* path;
  } cases[] = {
      {ScreenKind::Markets, "Tervano Markets", "screener-data"},
      {ScreenKind::Signals, "Tervano Signals", "signals-feed"},
      {ScreenKind::TechnicalAnalysis, "Tervano Technical Analysis", "technical-analysis"},
      {ScreenKind::News, "Tervano News", "news-summary"},
  };
  for (const auto& c : cases) {
    Fixture f(c.first);
    EXPECT_EQ(f.session.current(), static_cast<int>(c.first));
    EXPECT_NE(f.header().find(c.title), std::string::npos) << f.header();
    for (const char* p : {"screener-data", "signals-feed", "technical-analysis", "news-summary"}) {
      EXPECT_EQ(requestsTo(*f.transport, p), std::string(p) == c.path ? 1u : 0u) << c.title << " " << p;
    }
    for (int k = 0; k < kScreenCount; ++k) {
      EXPECT_EQ(f.session.screen(k) != nullptr, k == static_cast<int>(c.first)) << c.title << " " << k;
    }
  }
}

TEST(Session, SwitchingKeepsEachScreensStateAndLoadsOnce) {
  Fixture f(ScreenKind::Markets);
  browserModel& markets = *f.session.screen(0);
  f.pressAndSettle("j");
  f.pressAndSettle("j");
  f.pressAndSettle("tab");
  f.pressAndSettle("i");  // HOURLY x48
  ASSERT_EQ(markets.selected()->title, "Market 2 (M2)");
  size_t chartsBefore = markets.charts.size();

  struct Step {
    const char* key;
    int screen;
    const char* title;     // in the header
    const char* selected;  // the selected row's title
  } steps[] = {
      {"2", 1, "Tervano Signals", "S0 Signal 0"},
      {"j", 1, "Tervano Signals", "S1 Signal 1"},
      {"3", 2, "Tervano Technical Analysis", "Analysis 0 (T0)"},
      {"4", 3, "Tervano News", "News 0"},
      {"1", 0, "Tervano Markets", "Market 2 (M2)"},
      {"2", 1, "Tervano Signals", "S1 Signal 1"},
      {"2", 1, "Tervano Signals", "S1 Signal 1"},  // the shown screen: nothing happens
  };
  for (const auto& s : steps) {
    f.pressAndSettle(s.key);
    EXPECT_EQ(f.session.current(), s.screen) << s.key;
    EXPECT_NE(f.header().find(s.title), std::string::npos) << s.key << ": " << f.header();
    ASSERT_NE(f.session.screen(s.screen)->selected(), nullptr) << s.key;
    EXPECT_EQ(f.session.screen(s.screen)->selected()->title, s.selected) << s.key;
  }
  // Each list was fetched once; the markets screen kept its focus, preset
  // and charts while away.
  for (const char* p : {"screener-data", "signals-feed", "technical-analysis", "news-summary"}) {
    EXPECT_EQ(requestsTo(*f.transport, p), 1u) << p;
  }
  EXPECT_EQ(markets.focus, "detail");
  EXPECT_EQ(markets.CurrentPreset().Interval, "HOURLY");
  EXPECT_EQ(markets.charts.size(), chartsBefore);
  // Every screen was sized while away and fills the terminal.
  f.session.Update(WindowSizeMsg{200, 60});
  for (int k = 0; k < kScreenCount; ++k) {
    EXPECT_EQ(f.session.screen(k)->width, 200) << k;
  }
  // The other screens opened without the command's filter.
  EXPECT_EQ(f.session.screen(1)->filterJSON, "{}");
}

TEST(Session, SwitchingToACachedScreenAsksForNothing) {
  Fixture f(ScreenKind::Markets);
  f.pressAndSettle("2");
  size_t before = f.transport->count();
  EXPECT_FALSE(f.press("1"));
  EXPECT_FALSE(f.press("2"));
  EXPECT_EQ(f.transport->count(), before);
}

TEST(Session, DigitsGoToTheFilterWhileItIsTyped) {
  Fixture f(ScreenKind::Markets, R"({"symbol":"X"})");
  f.pressAndSettle("/");
  for (const char* k : {"1", "2"}) f.pressAndSettle(k);
  browserModel& m = *f.session.screen(0);
  EXPECT_EQ(f.session.current(), 0);
  EXPECT_EQ(m.list.filter_text(), "12");
  EXPECT_EQ(m.list.VisibleCount(), 2);  // "Market 12 M12" and "Market 21 M21"
  f.pressAndSettle("enter");
  // An applied filter no longer takes keys: the digit switches.
  f.pressAndSettle("4");
  EXPECT_EQ(f.session.current(), 3);
  f.pressAndSettle("1");
  EXPECT_EQ(m.list.filter_text(), "12");
  EXPECT_EQ(m.filterJSON, R"({"symbol":"X"})");
  // Under the key overlay the digits are not screen keys either.
  f.pressAndSettle("?");
  f.pressAndSettle("3");
  EXPECT_EQ(f.session.current(), 0);
  EXPECT_NE(f.session.View().find("1 2 3 4"), std::string::npos);
}

TEST(Session, TasksReachTheScreenThatStartedThem) {
  Fixture f(ScreenKind::Markets);
  // Start the signals screen's first page, but leave for news before it lands.
  Cmd signals = f.press("2");
  f.pressAndSettle("4");
  settle(f.session, signals);
  EXPECT_EQ(f.session.current(), 3);
  EXPECT_EQ(f.session.screen(1)->items->size(), 30u);
  EXPECT_EQ(f.session.screen(3)->items->size(), 30u);
  EXPECT_EQ(f.session.screen(1)->items->at(0).title, "S0 Signal 0");
  EXPECT_EQ(f.session.screen(3)->items->at(0).title, "News 0");
}

TEST(Session, QuitKeysQuit) {
  for (const char* k : {"q", "ctrl+c"}) {
    Fixture f(ScreenKind::Signals);
    EXPECT_TRUE(tv::ui::IsQuit(f.press(k))) << k;
  }
}

}  // namespace
}  // namespace tvtest
