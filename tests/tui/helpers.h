// Fixtures for the browser tests: pages of synthetic rows, a model over a
// scripted loader, and running the tasks the model returns.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tervano/fake_transport.h"
#include "tui/browser.h"

namespace tvtest {

using namespace tv::tui;

// Page p of a listing with rows per page: row titles "Coin p-i", symbols "C<p>_<i>".
inline browserPage makePage(int p, int rows, int totalPages, bool last = false) {
  browserPage page;
  for (int i = 0; i < rows; ++i) {
    browserItem it;
    it.title = "Coin " + std::to_string(p) + "-" + std::to_string(i);
    it.description = "Last price " + std::to_string(100 + i);
    it.filterValue = (i % 2 ? "odd " : "even ") + it.title;
    it.symbol = "C" + std::to_string(p) + "_" + std::to_string(i);
    it.details = {{"symbol", it.symbol}};
    page.Items.push_back(it);
  }
  page.Page = p;
  page.TotalPages = totalPages;
  page.TotalElements = static_cast<int64_t>(totalPages) * rows;
  page.NumberOfElements = rows;
  page.First = p == 0;
  page.Last = last;
  return page;
}

// Answers OHLCV history with `candles` daily rows, or fails with 500.
inline std::shared_ptr<FakeTransport> ohlcvTransport(int candles, bool fail = false) {
  return std::make_shared<FakeTransport>([candles, fail](const tv::http::Request&) {
    if (fail) return tv::Result<tv::http::Response>(JSONResponse(500, R"({"error":"boom"})"));
    std::string body = R"({"number":0,"totalPages":1,"totalElements":)" + std::to_string(candles) + R"(,"content":[)";
    for (int i = 0; i < candles; ++i) {
      if (i) body += ",";
      int day = 1 + i % 28;
      std::string d = (day < 10 ? "0" : "") + std::to_string(day);
      body += R"({"symbol":"C","time":"2025-0)" + std::to_string(1 + i / 28) + "-" + d +
              R"(T00:00:00Z","open":"10","high":"12","low":"9","close":")" + std::to_string(10 + i % 3) + R"("})";
    }
    body += "]}";
    return tv::Result<tv::http::Response>(JSONResponse(200, body));
  });
}

inline std::shared_ptr<const tv::tervano::Client> clientOver(std::shared_ptr<FakeTransport> t) {
  return std::make_shared<const tv::tervano::Client>(
      tv::tervano::NewClient("http://127.0.0.1:9", "key", "env", false, ClientOver(std::move(t))));
}

// The model of a markets-like screen whose loader serves makePage(page, 50, totalPages).
inline browserModel testModel(bool charts = true, int totalPages = 5,
                              std::shared_ptr<FakeTransport> transport = ohlcvTransport(30)) {
  Dependencies deps;
  deps.Client = clientOver(std::move(transport));
  deps.AuthSource = "env";
  deps.FilterJSON = "{}";
  chartConfig cc;
  if (charts) cc = {true, {{"HOURLY", 48}, {"HOURS4", 42}, {"DAILY", 30}}, 2};
  loadFn load = [totalPages](const tv::Context&, const tv::tervano::Client&, const tv::json::Object&,
                             const tv::tervano::Paging& p) -> tv::Result<browserPage> {
    return makePage(p.Page, 50, totalPages, p.Page + 1 >= totalPages);
  };
  browserModel m = newBrowserModel("Tervano Markets", deps, load, cc);
  m.Update(WindowSizeMsg{120, 40});
  return m;
}

// Every message the task yields, batches flattened, in order.
inline std::vector<Msg> runCmd(const Cmd& cmd) {
  std::vector<Msg> out;
  if (!cmd) return out;
  Msg m = cmd();
  if (auto* b = std::any_cast<BatchMsg>(&m)) {
    for (const auto& c : b->cmds) {
      auto sub = runCmd(c);
      out.insert(out.end(), sub.begin(), sub.end());
    }
  } else {
    out.push_back(std::move(m));
  }
  return out;
}

template <class T>
int countOf(const std::vector<Msg>& msgs) {
  int n = 0;
  for (const auto& m : msgs) n += std::any_cast<T>(&m) != nullptr;
  return n;
}

// Feeds the messages of cmd back into the model (one round).
inline void deliver(browserModel& m, const Cmd& cmd) {
  for (const auto& msg : runCmd(cmd)) m.Update(msg);
}

// The key press whose name is `name` ("q", "enter", "ctrl+c", "pgdown", ...).
inline KeyMsg key(const std::string& name) {
  using tv::term::KeyType;
  static const std::map<std::string, KeyType> named = {
      {"enter", KeyType::Enter}, {"esc", KeyType::Esc},       {"backspace", KeyType::Backspace},
      {"tab", KeyType::Tab},     {"ctrl+c", KeyType::CtrlC},  {"up", KeyType::Up},
      {"down", KeyType::Down},   {"left", KeyType::Left},     {"right", KeyType::Right},
      {"pgup", KeyType::PageUp}, {"pgdown", KeyType::PageDown}, {"home", KeyType::Home},
      {"end", KeyType::End}};
  KeyMsg k;
  if (auto it = named.find(name); it != named.end()) {
    k.key.type = it->second;
  } else {
    k.key.type = KeyType::Rune;
    k.key.text = name == "space" ? " " : name;
  }
  EXPECT_EQ(k.Name(), name);
  return k;
}

// Types a filter into the list, and applies it with enter.
inline void typeFilter(browserModel& m, const std::string& text, bool apply) {
  m.Update(key("/"));
  for (char c : text) m.Update(key(c == ' ' ? "space" : std::string(1, c)));
  if (apply) m.Update(key("enter"));
}

// Model with pages 0..n-1 loaded (through the real page messages).
inline browserModel loadedModel(int pages, bool charts = true, int totalPages = 5) {
  browserModel m = testModel(charts, totalPages);
  for (int p = 0; p < pages; ++p) {
    if (p > 0) m.startPageLoad(p, false);
    pageMsg pm;
    pm.generation = m.generation;
    pm.requestedPage = p;
    pm.result = makePage(p, 50, totalPages, p + 1 >= totalPages);
    m.Update(pm);
  }
  return m;
}

}  // namespace tvtest
