/*
 * Finds the configuration path, builds REST and MCP clients from the resolved settings, and passes
 * results on to the output code. Each client is made from a new call to ResolveConfig, then gets
 * up to two hooks: one writes a line per HTTP exchange, the other shows a spinner during a slow
 * request. The progress text is shared with the spinner hook, so what SetWalkProgress stores after
 * a client was made still reaches its later requests. Commands get the factory itself from a
 * Context, under a single string key.
 */
#include "app/factory.h"

#include "app/errors.h"
#include "app/output.h"
#include "app/walk.h"
#include "config/defaults.h"
#include "platform/core/memory.h"
#include "platform/term/spinner.h"
#include "platform/term/term.h"

namespace tv::app {

// The configuration's default and the client's own fallback are one place.
static_assert(config::kDefaultBaseURL == tervano::endpoints::kDefaultOrigin);
static_assert(config::kDefaultMCPURL == tervano::endpoints::kDefaultMCPURL);

namespace {
// The factory's context key; the module prefix keeps other keys from colliding with it.
const std::string kFactoryKey = "app.contextKey:factory";
// How long a request may take before the wait is shown.
constexpr std::chrono::milliseconds kSlowRequest{1000};
}  // namespace

Result<std::shared_ptr<Factory>> NewFactory(Format output, bool dry_run, bool no_color,
                                            std::vector<std::string> fields, std::ostream* out, std::ostream* err,
                                            bool verbose) {
  auto path = config::DefaultPath("tv");
  if (!path) return path.error();
  RootOptions opts{output, dry_run, no_color, std::move(fields), verbose};
  return std::make_shared<Factory>(std::move(opts), out, err, config::NewManager(*path));
}

Result<config::Manager::Resolved> Factory::ResolveConfig() const { return Config->Resolve(); }

Result<tervano::Client> Factory::NewClient() const {
  auto resolved = ResolveConfig();
  if (!resolved) return resolved.error();
  // A missing key stops only a real run; a dry run goes on with an empty key in its place.
  if (!resolved->hasKey && !Options.DryRun) {
    return MakeError<AuthRequiredError>(
        "Tervano API key not configured. Run `tv auth set` or export TERVANO_API_KEY.");
  }
  auto client = tervano::NewClient(resolved->settings.BaseURL, resolved->hasKey ? resolved->settings.APIKey : "",
                                   resolved->authSource, Options.DryRun, std::nullopt);
  // The With calls hand back the client to use from here on, so the result is assigned; an empty
  // hook tests false and leaves the client as it was.
  if (auto observe = VerboseObserver(resolved->settings.APIKey)) client = client.WithExchangeObserver(std::move(observe));
  if (auto watch = SlowRequestWatch()) client = client.WithRequestWatch(std::move(watch));
  return client;
}

Result<tervano::MCPClient> Factory::NewMCPClient() const {
  auto resolved = ResolveConfig();
  if (!resolved) return resolved.error();
  if (!resolved->hasKey && !Options.DryRun) {
    return MakeError<AuthRequiredError>(
        "Tervano API key not configured. Run `tv auth set` or export TERVANO_API_KEY.");
  }
  // Unlike in NewClient, the auth source is blanked too when there is no key.
  auto client =
      tervano::NewMCPClient(resolved->settings.MCPURL, resolved->hasKey ? resolved->settings.APIKey : "",
                            resolved->hasKey ? resolved->authSource : "", Options.DryRun, std::nullopt);
  if (auto observe = VerboseObserver(resolved->settings.APIKey)) client = client.WithExchangeObserver(std::move(observe));
  if (auto watch = SlowRequestWatch()) client = client.WithRequestWatch(std::move(watch));
  return client;
}

tervano::RequestWatch Factory::SlowRequestWatch() const {
  // A person at a terminal learns that a slow answer is still coming; a
  // script reading the error stream sees nothing of it.
  std::optional<int> errFd = Stderr ? term::StreamFd(*Stderr) : std::nullopt;
  // The empty watch returned here tests false in NewClient and NewMCPClient, which then attach
  // none.
  if (Options.DryRun || !errFd || !term::IsTerminal(*errFd)) return {};
  int fd = *errFd;
  std::ostream* errStream = Stderr;
  // The closure holds this shared pointer and not the factory, so the progress text lives as long
  // as the closure does. The stream is held as a raw pointer and must outlive it.
  std::shared_ptr<const std::string> progress = progress_;
  return [fd, errStream, progress](const std::atomic<uint64_t>& received) -> std::shared_ptr<void> {
    // The spinner gets the bare descriptor and not the stream, so text still in the stream's
    // buffer has to go out first to keep its place.
    errStream->flush();
    std::string label = "waiting for the Tervano service";
    if (!progress->empty()) label += " (" + *progress + ")";
    // The caller owns the spinner through this pointer, and letting go of the last copy destroys
    // it. The counter is passed by address and must live as long as the spinner.
    return std::make_shared<term::Spinner>(fd, std::move(label), kSlowRequest, &received);
  };
}

http::ExchangeObserver Factory::VerboseObserver(std::string apiKey) const {
  if (!Options.Verbose || !Stderr) return {};
  std::ostream* err = Stderr;
  return [err, apiKey = std::move(apiKey)](const http::Exchange& x) {
    *err << VerboseLine(x, apiKey) << '\n';
    err->flush();
  };
}

// Pages count from zero here and from one in the text: (2, 7, 300) gives "page 3 of 7, 300 rows so
// far", and with pages at 0 the " of 7" is left out. A label is built when the watch is called, so
// a spinner already made keeps its old text.
void Factory::SetWalkProgress(int page, int pages, int64_t rows) const {
  if (page < 0) {
    progress_->clear();
    return;
  }
  *progress_ = "page " + std::to_string(page + 1);
  if (pages > 0) *progress_ += " of " + std::to_string(pages);
  *progress_ += ", " + std::to_string(rows) + " rows so far";
}

void Factory::ShowPagingFooter(int64_t shown, int64_t total, int nextPage) const {
  if (Options.Output != Format::Table || !Stdout || !Stderr) return;
  if (!term::IsTerminalOutput(*Stdout) || !term::IsTerminalOutput(*Stderr)) return;
  *Stderr << PagingFooter(shown, total, nextPage) << '\n';
  Stderr->flush();
}

void KeepUntilExit(const OutputValue& value) {
  // The slot below is allocated and not deleted, so no static destructor frees the last result at
  // exit.
  if constexpr (kFreeBeforeExit) return;
  // One slot: a process that writes many results keeps only the last.
  static OutputValue* const last = new OutputValue();
  *last = value;
}

// The value is kept after the write, whether or not that failed or err was set. Stdout must not be
// null here or in WriteOutput.
Error Factory::HandleCommandResult(const OutputValue& value, const Error& err) const {
  Error e = app::HandleCommandResult(*Stdout, value, err, Options.Output, Options.Fields);
  KeepUntilExit(value);
  return e;
}

Error Factory::WriteOutput(const OutputValue& value) const {
  return app::WriteOutput(*Stdout, value, Options.Output, Options.Fields);
}

Context WithFactory(const Context& ctx, std::shared_ptr<Factory> f) { return ctx.WithValue(kFactoryKey, std::move(f)); }

std::shared_ptr<Factory> FactoryFromContext(const Context& ctx) {
  const std::any* v = ctx.Value(kFactoryKey);
  if (!v) return nullptr;
  // The cast matches only the exact type WithFactory stored, a shared_ptr to a non-const Factory;
  // anything else under the key gives null, as an absent key does.
  if (auto* f = std::any_cast<std::shared_ptr<Factory>>(v)) return *f;
  return nullptr;
}

}  // namespace tv::app
