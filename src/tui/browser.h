// The terminal browser: one model value over a page-by-page list of service
// records, a detail view and OHLCV charts. The model changes only inside
// Update, on the event loop's thread; page loads, the quota read and chart
// loads run as tasks and come back as messages.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/context.h"
#include "platform/core/error.h"
#include "platform/json/value.h"
#include "tervano/client.h"
#include "tervano/types.h"
#include "tui/chart.h"
#include "tui/loop.h"
#include "tui/rowlist.h"

namespace tv::tui {

// One page of rows as a loader returns it.
struct browserPage {
  std::vector<browserItem> Items;
  int Page = 0;
  int TotalPages = 0;
  int64_t TotalElements = 0;
  int NumberOfElements = 0;
  bool First = false;
  bool Last = false;
};

// A screen's page loader.
using loadFn = std::function<Result<browserPage>(const Context&, const tervano::Client&, const json::Object& filter,
                                                 const tervano::Paging&)>;

// What a screen needs from the command that opens it.
struct Dependencies {
  std::shared_ptr<const tervano::Client> Client;  // absent: charts are never requested
  std::string AuthSource;
  json::Object Filter;
  std::string FilterJSON;
  bool NoColor = false;
};

struct chartPreset {
  std::string Interval;
  int Bars = 0;
};

struct chartConfig {
  bool Enabled = false;
  std::vector<chartPreset> Presets;
  int DefaultIndex = 0;
};

inline constexpr std::string_view kModeCandles = kChartModeCandles;
inline constexpr std::string_view kModeBraille = kChartModeBraille;

// Messages of the browser's own tasks.
struct pageMsg {
  int generation = 0;
  int requestedPage = 0;
  browserPage result;
  Error err;
};
struct chartMsg {
  std::string key;
  std::shared_ptr<const chartState> state;
};
struct quotaMsg {
  tervano::PermitsInfo quota;
  Error err;
};

class browserModel : public ui::Model {
 public:
  // Fields in the order of their meaning; public so that tests can set up a
  // state and read it back.
  std::string title;
  std::shared_ptr<const tervano::Client> client;
  std::string authSource;
  std::shared_ptr<const json::Object> filter;  // never modified
  std::string filterJSON;
  loadFn load;
  RowList list;
  bool loading = true;
  Error err;
  tervano::PermitsInfo quota;
  Error quotaErr;
  int width = 0, height = 0;
  bool showFilter = false;
  bool detailOnly = false;
  std::string focus = "list";
  std::chrono::system_clock::time_point lastRefresh{};
  chartConfig chartConfig_;
  std::string chartMode{kModeCandles};
  int chartPresetIndex = 0;
  bool chartZoom = false;
  bool zoomRestoreDetailOnly = false;
  std::map<std::string, std::shared_ptr<const chartState>> charts;
  std::map<std::string, bool> chartLoading;
  int generation = 1;
  std::shared_ptr<std::vector<browserItem>> items = std::make_shared<std::vector<browserItem>>();
  std::map<int, bool> loadedPages;
  std::map<int, int> pageStarts;
  int nextPage = 0;
  int totalPages = 0;
  int64_t totalElements = 0;
  int loadingPage = 0;
  bool incrementalLoading = false;
  Error incrementalError;
  int incrementalErrorPage = -1;
  int pendingJumpPage = -1;
  bool noColor = false;
  // Every task of this screen runs under taskCtx; refresh and Stop cancel it.
  Context taskCtx;
  std::function<void()> cancelTasks = [] {};
  // The key overlay ("?") and its first shown line.
  bool showKeys = false;
  int keysScroll = 0;
  // First shown line of the detail entries, for the row of detailScrollKey.
  int detailScroll = 0;
  std::string detailScrollKey;
  // The model is one of the session's screens: digits switch screens.
  bool screenKeys = false;

  // Clock for lastRefresh; tests replace it.
  std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };

  Cmd Init() override;
  Cmd Update(const Msg& msg) override;
  std::string View() const override;
  // Cancels the requests in flight.
  void Stop() override;
  // A fresh task context (at start and on refresh).
  void renewTaskContext();

  // ---- paging and selection
  Cmd startPageLoad(int page, bool jump);
  void appendPage(const browserPage& page);
  void syncListItems();
  Cmd autoLoadCmd();
  bool jumpToPage(int page);
  bool jumpToPreviousLoadedPage();
  void resetPageState();
  void resize();
  const browserItem* selected() const;
  std::string selectedKey() const;
  Cmd quotaCmd() const;
  Cmd loadPageCmd(int page, int generation) const;
  Cmd loadChartForSelection();
  // The current preset; an index out of range counts as 0; none gives {"", 0}.
  chartPreset CurrentPreset() const;

  // ---- drawing (view.cpp, charts.cpp)
  std::string renderBody() const;
  std::string renderChartDetailColumn(int width, int height) const;
  std::string renderZoomBody(int width, int height) const;
  std::string renderStandardDetailBox(int width, int height) const;
  std::string renderMetadataBox(int width, int height) const;
  std::string renderChartBox(int width, int height) const;
  std::string renderZoomSummaryBox(int width, int height) const;
  std::string renderFilterBox(int width, int height) const;
  std::string renderMetadata() const;
  std::string statusLine() const;
  // The status line for `width` cells: the whole line when it fits, else
  // "? keys" and the state segments, cut only when those do not fit.
  std::string statusLineFor(int width) const;
  std::vector<std::string> stateSegments() const;
  // The key overlay: one (keys, what they do) pair per line.
  std::vector<std::pair<std::string, std::string>> keyHelp() const;
  std::string renderKeysOverlay(int width, int height) const;
  // The detail entries wrapped at width; the size of the box they are shown
  // in now ({0, 0} when none is shown).
  std::vector<std::string> metadataLines(int width) const;
  std::pair<int, int> detailBoxSize() const;
  std::string apiPageStatus() const;
  std::string loadedStatus() const;
  bool hasLocalFilter() const;
  renderedChart currentRenderedChart(int width, int height) const;

 private:
  Cmd HandleKey(const KeyMsg& key);
  Cmd KeysOverlayKey(const std::string& k);
  void ScrollDetail(int lines);
  Cmd handlePageMsg(const pageMsg& m);
  Cmd ListPath(const Msg& msg);
};

browserModel newBrowserModel(std::string title, Dependencies deps, loadFn load, chartConfig charts);

// batchCmds drops absent tasks: none when none is left, the one task, or a batch.
Cmd batchCmds(std::vector<Cmd> cmds);

// A screen's message, tagged with the screen it belongs to.
struct screenMsg {
  int screen = 0;
  Msg msg;
};

// The screens of one session, in the order of their keys 1 to 4.
enum class ScreenKind { Markets = 0, Signals, TechnicalAnalysis, News };
inline constexpr int kScreenCount = 4;

// One browser session: the four screens, each with its own rows, paging,
// filter and charts, made and loaded on its first visit. Keys 1-4 switch
// screens; everything else goes to the current one.
class browserSession : public ui::Model {
 public:
  // `deps` serve every screen; their filter is the first screen's only.
  browserSession(Dependencies deps, ScreenKind first);

  Cmd Init() override;
  Cmd Update(const Msg& msg) override;
  std::string View() const override;
  void Stop() override;

  int current() const { return current_; }
  // The screen, or nullptr when it was never visited.
  browserModel* screen(int k) { return screens_[k].get(); }
  const browserModel* screen(int k) const { return screens_[k].get(); }
  // Switches to screen k; the first visit makes and loads it.
  Cmd SwitchTo(int k);

  // Makes a screen's model (used for the first screen too).
  static browserModel MakeScreen(ScreenKind kind, Dependencies deps);

 private:
  Cmd Tag(int k, Cmd cmd) const;

  Dependencies deps_;
  std::unique_ptr<browserModel> screens_[kScreenCount];
  int current_ = 0;
  int width_ = 0, height_ = 0;
};

// The screens.
class Runner {
 public:
  virtual ~Runner() = default;
  virtual Error Run() = 0;
};

Result<std::unique_ptr<Runner>> NewMarketsScreen(Dependencies deps);
Result<std::unique_ptr<Runner>> NewSignalsScreen(Dependencies deps);
Result<std::unique_ptr<Runner>> NewTechnicalAnalysisScreen(Dependencies deps);
Result<std::unique_ptr<Runner>> NewNewsScreen(Dependencies deps);

// Texts of the rows: a time as YYYY-MM-DD HH:MM, or with seconds and its
// zone, both in the zone it was received in.
std::string FormatDateTime(const Time& t);
std::string FormatFullDateTime(const Time& t);

// The page loaders.
Result<browserPage> loadMarkets(const Context& ctx, const tervano::Client& c, const json::Object& filter,
                                const tervano::Paging& paging);
Result<browserPage> loadSignals(const Context& ctx, const tervano::Client& c, const json::Object& filter,
                                const tervano::Paging& paging);
Result<browserPage> loadTechnicalAnalysis(const Context& ctx, const tervano::Client& c, const json::Object& filter,
                                          const tervano::Paging& paging);
Result<browserPage> loadNews(const Context& ctx, const tervano::Client& c, const json::Object& filter,
                             const tervano::Paging& paging);

}  // namespace tv::tui
