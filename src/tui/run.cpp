// Opening a screen: the runner that puts the browser model on the terminal.
#include "platform/ui/loop.h"
#include "platform/ui/style.h"
#include "tui/browser.h"

namespace tv::tui {
namespace {

// Runs the event loop on the model until the user leaves.
Error RunBrowser(browserModel& model) {
  if (model.noColor || !ui::ColorAllowedByEnvironment()) ui::SetColorEnabled(false);
  ui::ProgramOptions opts;
  opts.alt_screen = true;
  return ui::RunProgram(model, opts);
}

chartConfig Presets(int defaultIndex, int dailyBars) {
  return {true, {{"HOURLY", 48}, {"HOURS4", 42}, {"DAILY", dailyBars}}, defaultIndex};
}

class BrowserRunner final : public Runner {
 public:
  explicit BrowserRunner(browserModel m) : model_(std::move(m)) {}
  Error Run() override { return RunBrowser(model_); }

 private:
  browserModel model_;
};

Result<std::unique_ptr<Runner>> Screen(std::string title, Dependencies deps, loadFn load, chartConfig charts) {
  return std::unique_ptr<Runner>(
      std::make_unique<BrowserRunner>(newBrowserModel(std::move(title), std::move(deps), std::move(load), std::move(charts))));
}

}  // namespace

Result<std::unique_ptr<Runner>> NewMarketsScreen(Dependencies deps) {
  return Screen("Tervano Markets", std::move(deps), loadMarkets, Presets(2, 30));
}
Result<std::unique_ptr<Runner>> NewSignalsScreen(Dependencies deps) {
  return Screen("Tervano Signals", std::move(deps), loadSignals, Presets(0, 30));
}
Result<std::unique_ptr<Runner>> NewTechnicalAnalysisScreen(Dependencies deps) {
  return Screen("Tervano Technical Analysis", std::move(deps), loadTechnicalAnalysis, Presets(2, 60));
}
Result<std::unique_ptr<Runner>> NewNewsScreen(Dependencies deps) {
  return Screen("Tervano News", std::move(deps), loadNews, chartConfig{});
}

}  // namespace tv::tui
