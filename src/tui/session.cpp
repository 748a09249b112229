// One session over the four screens: a screen is made and loaded on its
// first visit and keeps its state while another is shown. The tasks of a
// screen come back tagged with it, so that each reaches its own model.
#include "tui/browser.h"

namespace tv::tui {
namespace {

chartConfig Presets(int defaultIndex, int dailyBars) {
  return {true, {{"HOURLY", 48}, {"HOURS4", 42}, {"DAILY", dailyBars}}, defaultIndex};
}

// The task `cmd` whose messages, batches included, carry screen k.
Cmd TagTask(int k, Cmd cmd) {
  if (!cmd || ui::IsQuit(cmd)) return cmd;
  return [k, cmd = std::move(cmd)]() -> Msg {
    Msg m = cmd();
    if (!m.has_value()) return m;
    if (auto* b = ui::AsMsg<BatchMsg>(m)) {
      BatchMsg out;
      for (const Cmd& c : b->cmds) out.cmds.push_back(TagTask(k, c));
      return out;
    }
    return screenMsg{k, std::move(m)};
  };
}

}  // namespace

browserModel browserSession::MakeScreen(ScreenKind kind, Dependencies deps) {
  switch (kind) {
    case ScreenKind::Markets:
      return newBrowserModel("Tervano Markets", std::move(deps), loadMarkets, Presets(2, 30));
    case ScreenKind::Signals:
      return newBrowserModel("Tervano Signals", std::move(deps), loadSignals, Presets(0, 30));
    case ScreenKind::TechnicalAnalysis:
      return newBrowserModel("Tervano Technical Analysis", std::move(deps), loadTechnicalAnalysis, Presets(2, 60));
    case ScreenKind::News:
      break;
  }
  return newBrowserModel("Tervano News", std::move(deps), loadNews, chartConfig{});
}

browserSession::browserSession(Dependencies deps, ScreenKind first) : current_(static_cast<int>(first)) {
  screens_[current_] = std::make_unique<browserModel>(MakeScreen(first, deps));
  screens_[current_]->screenKeys = true;
  // The other screens start unfiltered: the command's filter was checked
  // for its own screen only.
  deps.Filter = json::Object();
  deps.FilterJSON = "{}";
  deps_ = std::move(deps);
}

Cmd browserSession::Tag(int k, Cmd cmd) const { return TagTask(k, std::move(cmd)); }

Cmd browserSession::Init() { return Tag(current_, screens_[current_]->Init()); }

Cmd browserSession::SwitchTo(int k) {
  if (k < 0 || k >= kScreenCount || k == current_) return nullptr;
  current_ = k;
  if (screens_[k]) return nullptr;
  screens_[k] = std::make_unique<browserModel>(MakeScreen(static_cast<ScreenKind>(k), deps_));
  screens_[k]->screenKeys = true;
  if (width_ > 0) screens_[k]->Update(WindowSizeMsg{width_, height_});
  return Tag(k, screens_[k]->Init());
}

Cmd browserSession::Update(const Msg& msg) {
  if (const auto* sm = ui::AsMsg<screenMsg>(msg)) {
    if (sm->screen < 0 || sm->screen >= kScreenCount || !screens_[sm->screen]) return nullptr;
    return Tag(sm->screen, screens_[sm->screen]->Update(sm->msg));
  }
  if (const auto* ws = ui::AsMsg<WindowSizeMsg>(msg)) {
    width_ = ws->width;
    height_ = ws->height;
    for (auto& s : screens_) {
      if (s) s->Update(msg);
    }
    return nullptr;
  }
  browserModel& cur = *screens_[current_];
  if (const auto* key = ui::AsMsg<KeyMsg>(msg)) {
    const std::string k = key->Name();
    // Digits are text while a search is typed; the key overlay keeps its keys.
    bool typing = cur.list.filter_state() == FilterState::Filtering;
    if (!typing && !cur.showKeys && k.size() == 1 && k[0] >= '1' && k[0] < '1' + kScreenCount) {
      return SwitchTo(k[0] - '1');
    }
  }
  return Tag(current_, cur.Update(msg));
}

std::string browserSession::View() const { return screens_[current_]->View(); }

void browserSession::Stop() {
  for (auto& s : screens_) {
    if (s) s->Stop();
  }
}

}  // namespace tv::tui
