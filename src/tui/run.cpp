// Opening a screen: the runner that puts the browser model on the terminal.
#include "platform/ui/loop.h"
#include "platform/ui/style.h"
#include "tui/browser.h"

namespace tv::tui {

Error runBrowser(browserModel& model) {
  if (model.noColor || !ui::ColorAllowedByEnvironment()) ui::SetColorEnabled(false);
  ui::ProgramOptions opts;
  opts.alt_screen = true;
  return ui::RunProgram(model, opts);
}

namespace {

chartConfig presets(int defaultIndex, int dailyBars) {
  return {true, {{"HOURLY", 48}, {"HOURS4", 42}, {"DAILY", dailyBars}}, defaultIndex};
}

class runner final : public Runner {
 public:
  explicit runner(browserModel m) : model_(std::move(m)) {}
  Error Run() override { return runBrowser(model_); }

 private:
  browserModel model_;
};

Result<std::unique_ptr<Runner>> screen(std::string title, Dependencies deps, loadFn load, chartConfig charts) {
  return std::unique_ptr<Runner>(
      std::make_unique<runner>(newBrowserModel(std::move(title), std::move(deps), std::move(load), std::move(charts))));
}

}  // namespace

Result<std::unique_ptr<Runner>> NewMarketsScreen(Dependencies deps) {
  return screen("Tervano Markets", std::move(deps), loadMarkets, presets(2, 30));
}
Result<std::unique_ptr<Runner>> NewSignalsScreen(Dependencies deps) {
  return screen("Tervano Signals", std::move(deps), loadSignals, presets(0, 30));
}
Result<std::unique_ptr<Runner>> NewTechnicalAnalysisScreen(Dependencies deps) {
  return screen("Tervano Technical Analysis", std::move(deps), loadTechnicalAnalysis, presets(2, 60));
}
Result<std::unique_ptr<Runner>> NewNewsScreen(Dependencies deps) {
  return screen("Tervano News", std::move(deps), loadNews, chartConfig{});
}

}  // namespace tv::tui
