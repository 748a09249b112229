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
  // Fields in the order of their meaning; package-internal, read by tests.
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

  // Clock for lastRefresh; tests replace it.
  std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };

  Cmd Init() override;
  Cmd Update(const Msg& msg) override;
  std::string View() const override;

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
  std::string apiPageStatus() const;
  std::string loadedStatus() const;
  bool hasLocalFilter() const;
  renderedChart currentRenderedChart(int width, int height) const;

 private:
  Cmd HandleKey(const KeyMsg& key);
  Cmd handlePageMsg(const pageMsg& m);
  Cmd ListPath(const Msg& msg);
};

browserModel newBrowserModel(std::string title, Dependencies deps, loadFn load, chartConfig charts);

// batchCmds drops absent tasks: none when none is left, the one task, or a batch.
Cmd batchCmds(std::vector<Cmd> cmds);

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
