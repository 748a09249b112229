// Opening the browser: the runner that puts a session on the terminal.
#include "platform/ui/loop.h"
#include "platform/ui/style.h"
#include "tui/browser.h"

namespace tv::tui {
namespace {

class BrowserRunner final : public Runner {
 public:
  BrowserRunner(Dependencies deps, ScreenKind first) : noColor_(deps.NoColor), session_(std::move(deps), first) {}

  // Runs the event loop on the session until the user leaves.
  Error Run() override {
    if (noColor_ || !ui::ColorAllowedByEnvironment()) ui::SetColorEnabled(false);
    ui::ProgramOptions opts;
    opts.alt_screen = true;
    return ui::RunProgram(session_, opts);
  }

 private:
  bool noColor_;
  browserSession session_;
};

Result<std::unique_ptr<Runner>> Open(Dependencies deps, ScreenKind first) {
  return std::unique_ptr<Runner>(std::make_unique<BrowserRunner>(std::move(deps), first));
}

}  // namespace

Result<std::unique_ptr<Runner>> NewMarketsScreen(Dependencies deps) {
  return Open(std::move(deps), ScreenKind::Markets);
}
Result<std::unique_ptr<Runner>> NewSignalsScreen(Dependencies deps) {
  return Open(std::move(deps), ScreenKind::Signals);
}
Result<std::unique_ptr<Runner>> NewTechnicalAnalysisScreen(Dependencies deps) {
  return Open(std::move(deps), ScreenKind::TechnicalAnalysis);
}
Result<std::unique_ptr<Runner>> NewNewsScreen(Dependencies deps) {
  return Open(std::move(deps), ScreenKind::News);
}

}  // namespace tv::tui
