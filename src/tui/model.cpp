// The browser model: messages, keys, paging with generations, the quota and
// chart loading.
#include <algorithm>

#include "platform/core/strings.h"
#include "tui/browser.h"
#include "tui/layout.h"

namespace tv::tui {

browserModel newBrowserModel(std::string title, Dependencies deps, loadFn load, chartConfig charts) {
  browserModel m;
  m.title = title;
  m.client = std::move(deps.Client);
  m.authSource = std::move(deps.AuthSource);
  // Shared and const, so that each page command can hold the filter without copying it.
  m.filter = std::make_shared<const json::Object>(std::move(deps.Filter));
  m.filterJSON = std::move(deps.FilterJSON);
  m.load = std::move(load);
  m.noColor = deps.NoColor;
  m.list = RowList(std::move(title));
  m.list.SetItems(m.items);
  m.chartConfig_ = std::move(charts);
  int n = static_cast<int>(m.chartConfig_.Presets.size());
  int d = m.chartConfig_.DefaultIndex;
  // An index outside the presets becomes 0. With no presets it is 0 as well, and CurrentPreset
  // checks for the empty list.
  m.chartPresetIndex = (d < 0 || d >= n) ? 0 : d;
  m.renewTaskContext();
  return m;
}

// Commands copy taskCtx when they are made. After a renewal the older ones keep the cancelled
// context while new ones get a live one, so cancelTasks has to be called before this replaces it.
void browserModel::renewTaskContext() {
  auto [ctx, cancel] = Context().WithCancel();
  taskCtx = std::move(ctx);
  cancelTasks = std::move(cancel);
}

void browserModel::Stop() { cancelTasks(); }

Cmd batchCmds(std::vector<Cmd> cmds) { return Batch(std::move(cmds)); }

Cmd browserModel::Init() { return batchCmds({loadPageCmd(0, generation), quotaCmd()}); }

// The command captures copies instead of the model, so later changes to the model do not reach it.
// It carries gen back in its message, by which handlePageMsg tells an outdated answer from a
// current one.
Cmd browserModel::loadPageCmd(int page, int gen) const {
  return [load = load, client = client, filter = filter, ctx = taskCtx, page, gen]() -> Msg {
    pageMsg m;
    m.generation = gen;
    m.requestedPage = page;
    if (!client || !load) {
      m.err = NewError("no client");
      return m;
    }
    auto r = load(ctx, *client, *filter, tervano::Paging{page, 50, {}});
    if (r.ok()) m.result = std::move(*r);
    else m.err = r.error();
    return m;
  };
}

Cmd browserModel::quotaCmd() const {
  return [client = client, ctx = taskCtx]() -> Msg {
    quotaMsg m;
    if (!client) {
      m.err = NewError("no client");
      return m;
    }
    auto r = client->AllAvailablePermits(ctx);
    if (r.ok()) m.quota = *r;
    else m.err = r.error();
    return m;
  };
}

// Applies one message to the model and returns the follow-up command, or null for none. Messages
// of no type known here go to the list through ListPath.
Cmd browserModel::Update(const Msg& msg) {
  if (const auto* ws = std::any_cast<WindowSizeMsg>(&msg)) {
    width = ws->width;
    height = ws->height;
    resize();
    return nullptr;
  }
  if (const auto* key = std::any_cast<KeyMsg>(&msg)) return HandleKey(*key);
  if (const auto* cm = std::any_cast<chartMsg>(&msg)) {
    // A load stopped by a refresh: its key was forgotten with the cache.
    if (cm->state && IsContextCanceled(cm->state->Err)) return nullptr;
    chartLoading.erase(cm->key);
    // Failed states are stored too, so the error can be drawn; loadChartForSelection drops such an
    // entry and fetches again.
    charts[cm->key] = cm->state;
    return nullptr;
  }
  if (const auto* pm = std::any_cast<pageMsg>(&msg)) return handlePageMsg(*pm);
  if (const auto* qm = std::any_cast<quotaMsg>(&msg)) {
    if (IsContextCanceled(qm->err)) return nullptr;
    if (qm->err) {
      // The last quota value is left in place beside the error.
      quotaErr = qm->err;
    } else {
      quota = qm->quota;
      quotaErr = Error{};
    }
    return nullptr;
  }
  return ListPath(msg);
}

// Handles keys while the help overlay is open. Keys without a meaning here are swallowed, so they
// cannot act on the browser behind it.
Cmd browserModel::KeysOverlayKey(const std::string& k) {
  if (k == "?" || k == "esc") {
    showKeys = false;
    keysScroll = 0;
  } else if (k == "q") {
    return Quit();
  } else if (k == "j" || k == "down") {
    ++keysScroll;
  } else if (k == "k" || k == "up") {
    --keysScroll;
  } else if (k == "pgdown" || k == "space") {
    // One line less than the lines shown, so a page step keeps one line of overlap: a body of 20
    // shows 19 and moves by 18.
    keysScroll += std::max(BodyHeight(height) - 2, 1);
  } else if (k == "pgup") {
    keysScroll -= std::max(BodyHeight(height) - 2, 1);
  } else if (k == "home" || k == "g") {
    keysScroll = 0;
  } else if (k == "end" || k == "G") {
    // Deliberately past the last offset; the clamp below brings it back. With 40 help entries and
    // a body of 20, 42 lines less 19 shown give 23.
    keysScroll = static_cast<int>(keyHelp().size());
  }
  // Clamped by the drawing's own rule, so that a scroll past the end does
  // not have to be undone key by key.
  int lines = static_cast<int>(keyHelp().size()) + 2;
  int shown = std::max(BodyHeight(height) - 1, 1);
  keysScroll = std::clamp(keysScroll, 0, std::max(lines - shown, 0));
  return nullptr;
}

void browserModel::ScrollDetail(int delta) {
  std::string key = selectedKey();
  // The offset belongs to one row. When another row is selected, it starts again from the top
  // before delta is applied.
  if (key != detailScrollKey) {
    detailScrollKey = key;
    detailScroll = 0;
  }
  auto [w, h] = detailBoxSize();
  if (w <= 0 || h <= 0) return;
  int n = static_cast<int>(metadataLines(w).size());
  int shown = std::max(h - 1, 1);
  // Text that fits the box does not scroll. Otherwise one row of the box is not counted as text:
  // 30 lines in a box of 10 show 9 and scroll to at most 21.
  int maxOff = n > h ? n - shown : 0;
  detailScroll = std::clamp(detailScroll + delta, 0, maxOff);
}

// The order of the tests sets the precedence: ctrl+c quits from everywhere, then an open filter
// input takes the keys, then the help overlay, then the browser's own shortcuts. Whatever remains
// goes to the list.
Cmd browserModel::HandleKey(const KeyMsg& key) {
  const std::string k = key.Name();
  if (k == "ctrl+c") return Quit();
  // Must come before the shortcuts, or letters such as q and r would act instead of being typed
  // into the filter.
  if (list.filter_state() == FilterState::Filtering) return ListPath(key);
  if (showKeys) return KeysOverlayKey(k);
  bool chartsOn = chartConfig_.Enabled;
  if (k == "?") {
    showKeys = true;
    keysScroll = 0;
    return nullptr;
  }
  if (k == "J" || k == "K") {
    ScrollDetail(k == "J" ? 1 : -1);
    return nullptr;
  }
  if (focus == "detail" && (k == "pgdown" || k == "pgup")) {
    int page = std::max(detailBoxSize().second - 2, 1);
    ScrollDetail(k == "pgdown" ? page : -page);
    return nullptr;
  }
  if (k == "q") return Quit();
  if (k == "r") {
    // Requests of the old generation stop here rather than run to their end.
    cancelTasks();
    renewTaskContext();
    // The context and the generation must both be renewed before the commands below are made,
    // since these capture them. Answers that still arrive from earlier page requests then fail the
    // generation test.
    ++generation;
    resetPageState();
    loading = true;
    err = Error{};
    quotaErr = Error{};
    // Set after resetPageState, which puts it at -1. It marks page 0 as under way, so
    // startPageLoad refuses other pages until the answer is in.
    loadingPage = 0;
    charts.clear();
    chartLoading.clear();
    return batchCmds({loadPageCmd(0, generation), quotaCmd()});
  }
  // After the last page nextPage is -1, which startPageLoad refuses.
  if (k == "n") return startPageLoad(nextPage, true);
  if (k == "p") return jumpToPreviousLoadedPage() ? loadChartForSelection() : nullptr;
  if (k == "enter") {
    if (selected()) detailOnly = true;
    return nullptr;
  }
  if (k == "esc" || k == "backspace") {
    // Each press goes back one level: first out of the zoom, then out of the detail view, and only
    // then to the list.
    if (chartZoom) {
      chartZoom = false;
      detailOnly = zoomRestoreDetailOnly;
      return nullptr;
    }
    if (detailOnly) {
      detailOnly = false;
      return nullptr;
    }
    return ListPath(key);
  }
  if (k == "tab") {
    focus = focus == "list" ? "detail" : "list";
    return nullptr;
  }
  if (k == "f") {
    showFilter = !showFilter;
    return nullptr;
  }
  if (k == "z") {
    const browserItem* row = selected();
    if (!chartsOn || !row || row->symbol.empty()) return nullptr;
    if (chartZoom) {
      chartZoom = false;
      detailOnly = zoomRestoreDetailOnly;
    } else {
      // Zooming forces detailOnly on, so the earlier value is kept for both ways out of the zoom.
      zoomRestoreDetailOnly = detailOnly;
      detailOnly = true;
      chartZoom = true;
    }
    return loadChartForSelection();
  }
  if (k == "c") {
    if (chartsOn) chartMode = chartMode == kModeCandles ? std::string(kModeBraille) : std::string(kModeCandles);
    return nullptr;
  }
  if (k == "i") {
    int n = static_cast<int>(chartConfig_.Presets.size());
    if (!chartsOn || n == 0) return nullptr;
    chartPresetIndex = (chartPresetIndex + 1) % n;
    if (chartPresetIndex < 0) chartPresetIndex = 0;
    return loadChartForSelection();
  }
  return ListPath(key);
}

// Passes a message to the list and compares the selected row before and after. Only a changed
// selection resets the detail scroll, loads the row's chart and checks whether the next page is
// due.
Cmd browserModel::ListPath(const Msg& msg) {
  std::string before = selectedKey();
  Cmd listCmd = list.Update(msg);
  if (selectedKey() == before) return listCmd;
  detailScroll = 0;
  detailScrollKey.clear();
  return batchCmds({std::move(listCmd), loadChartForSelection(), autoLoadCmd()});
}

const browserItem* browserModel::selected() const { return list.SelectedItem(); }

// Identifies a row by page, symbol and title, so that equal entries on different pages stay
// distinct. It is empty when nothing is selected.
std::string browserModel::selectedKey() const {
  const browserItem* row = selected();
  if (!row) return {};
  return std::to_string(row->pageNumber) + "|" + row->symbol + "|" + row->title;
}

Cmd browserModel::handlePageMsg(const pageMsg& m) {
  // Tested before any state changes: an outdated answer must not clear loadingPage, which by now
  // belongs to a newer request.
  if (m.generation != generation) return nullptr;
  loadingPage = -1;
  // Has to be taken before appendPage, which fills items.
  bool first = m.requestedPage == 0 && items->empty();
  if (m.err) {
    if (first) {
      loading = false;
      err = m.err;
    } else {
      incrementalLoading = false;
      // A later page that fails leaves the loaded rows in place; only a failure of the first load
      // goes to err.
      incrementalError = m.err;
      incrementalErrorPage = m.requestedPage;
      if (pendingJumpPage == m.requestedPage) pendingJumpPage = -1;
    }
    return nullptr;
  }
  loading = false;
  err = Error{};
  incrementalLoading = false;
  incrementalError = Error{};
  incrementalErrorPage = -1;
  // Appending the same page twice would duplicate its rows and move its entry in pageStarts.
  if (loadedPages.count(m.result.Page)) return nullptr;
  appendPage(m.result);
  lastRefresh = now();
  // The list gets the new rows before one of them is selected.
  syncListItems();
  if (first) list.Select(0);
  bool jumped = false;
  if (pendingJumpPage >= 0) {
    jumped = jumpToPage(pendingJumpPage);
    pendingJumpPage = -1;
  }
  return (first || jumped) ? loadChartForSelection() : nullptr;
}

Cmd browserModel::startPageLoad(int page, bool jump) {
  // Only one page is loaded at a time, and no page twice. While totalPages is 0 the upper bound is
  // not checked.
  if (page < 0 || loadingPage >= 0 || loadedPages.count(page) || (totalPages > 0 && page >= totalPages)) {
    return nullptr;
  }
  if (!items->empty() || page != 0) incrementalLoading = true;
  else loading = true;
  incrementalError = Error{};
  incrementalErrorPage = -1;
  loadingPage = page;
  // The jump waits until handlePageMsg has appended the page; a failed load of that page cancels
  // it.
  if (jump) pendingJumpPage = page;
  return loadPageCmd(page, generation);
}

void browserModel::appendPage(const browserPage& page) {
  // Taken before the rows are added, so it is the index of the page's first row in items.
  int start = static_cast<int>(items->size());
  items->reserve(items->size() + page.Items.size());
  for (const auto& it : page.Items) {
    items->push_back(it);
    items->back().pageNumber = page.Page;
  }
  loadedPages[page.Page] = true;
  pageStarts[page.Page] = start;
  totalPages = page.TotalPages;
  totalElements = page.TotalElements;
  // Pages count from 0: with three pages in total, page 2 is the last, since 2 + 1 >= 3. The -1
  // stops both the n key and the automatic loading.
  if (page.Last || page.TotalPages == 0 || page.Page + 1 >= page.TotalPages) nextPage = -1;
  else nextPage = page.Page + 1;
}

void browserModel::syncListItems() { list.SetItems(items); }

Cmd browserModel::autoLoadCmd() {
  if (loading || incrementalLoading || loadingPage >= 0) return nullptr;
  if (nextPage < 0) return nullptr;
  if (list.filter_state() != FilterState::Unfiltered || items->empty()) return nullptr;
  int g = list.GlobalIndex();
  if (g < 0) return nullptr;
  // Loads ahead once at most ten rows remain, counting the selected one: with 50 rows, from index
  // 40 on.
  if (static_cast<int>(items->size()) - g > 10) return nullptr;
  return startPageLoad(nextPage, false);
}

bool browserModel::jumpToPage(int page) {
  if (page < 0 || !loadedPages.count(page)) return false;
  // Without a filter, a row's place in the list is its index in items, so the page's start can be
  // selected directly.
  if (list.filter_state() == FilterState::Unfiltered) {
    auto it = pageStarts.find(page);
    if (it == pageStarts.end()) return false;
    list.Select(it->second);
    return true;
  }
  // With a filter, positions differ from indexes. The first visible row of the page is taken, and
  // the jump fails if the filter hides them all.
  for (int v = 0; v < list.VisibleCount(); ++v) {
    if ((*items)[list.GlobalIndexOf(v)].pageNumber == page) {
      list.Select(v);
      return true;
    }
  }
  return false;
}

bool browserModel::jumpToPreviousLoadedPage() {
  const browserItem* row = selected();
  if (!row || row->pageNumber <= 0) return false;
  return jumpToPage(row->pageNumber - 1);
}

void browserModel::resetPageState() {
  items = std::make_shared<std::vector<browserItem>>();
  loadedPages.clear();
  pageStarts.clear();
  nextPage = 0;
  totalPages = 0;
  totalElements = 0;
  loadingPage = -1;
  incrementalLoading = false;
  incrementalError = Error{};
  incrementalErrorPage = -1;
  pendingJumpPage = -1;
  lastRefresh = {};
  list.Select(0);
  syncListItems();
}

// Falls back to the first preset for an index out of range, and to a default one when there are
// none.
chartPreset browserModel::CurrentPreset() const {
  const auto& ps = chartConfig_.Presets;
  if (ps.empty()) return {};
  int i = chartPresetIndex;
  if (i < 0 || i >= static_cast<int>(ps.size())) i = 0;
  return ps[i];
}

Cmd browserModel::loadChartForSelection() {
  if (!chartConfig_.Enabled || !client) return nullptr;
  const browserItem* row = selected();
  if (!row || row->symbol.empty()) return nullptr;
  chartPreset preset = CurrentPreset();
  if (preset.Interval.empty() || preset.Bars <= 0) return nullptr;
  std::string key = chartCacheKey(row->symbol, preset.Interval, preset.Bars);
  if (auto it = charts.find(key); it != charts.end()) {
    // A good chart is reused as it is. A failed one is removed, so selecting the row again retries
    // the request.
    if (!it->second || !it->second->Err) return nullptr;
    charts.erase(it);
  }
  if (chartLoading.count(key)) return nullptr;
  // Marked before the command is handed out, so that selecting the row again meanwhile starts no
  // second request. Update removes the mark when the chart arrives.
  chartLoading[key] = true;
  return [client = client, ctx = taskCtx, symbol = row->symbol, preset, key]() -> Msg {
    json::Object body{{"symbol", symbol}, {"timeInterval", preset.Interval}};
    auto r = client->OHLCVHistory(ctx, tervano::Paging{0, preset.Bars, {}}, tervano::RequestBody(body));
    std::vector<tervano::OHLCVData> rows;
    Error e;
    if (r.ok()) {
      if (r->Content) rows = std::move(*r->Content);
    } else {
      e = r.error();
    }
    // The key travels with the result, which is therefore stored for the row it was requested for
    // even if the selection has moved on. Errors come back as a state without rows.
    return chartMsg{key, std::make_shared<const chartState>(newChartState(symbol, preset.Interval, preset.Bars,
                                                                          rows, e))};
  };
}

}  // namespace tv::tui
