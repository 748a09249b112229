#include "app/factory.h"

#include "app/errors.h"
#include "app/output.h"
#include "config/defaults.h"

namespace tv::app {

// The configuration's default and the client's own fallback are one place.
static_assert(config::kDefaultBaseURL == tervano::endpoints::kDefaultOrigin);

namespace {
// A key type of this package's own, so no other package can collide with it.
const std::string kFactoryKey = "app.contextKey:factory";
}  // namespace

Result<std::shared_ptr<Factory>> NewFactory(Format output, bool dry_run, bool no_color,
                                            std::vector<std::string> fields, std::ostream* out, std::ostream* err) {
  auto path = config::DefaultPath("tv");
  if (!path) return path.error();
  RootOptions opts{output, dry_run, no_color, std::move(fields)};
  return std::make_shared<Factory>(std::move(opts), out, err, config::NewManager(*path));
}

Result<config::Manager::Resolved> Factory::ResolveConfig() const { return Config->Resolve(); }

Result<tervano::Client> Factory::NewClient() const {
  auto resolved = ResolveConfig();
  if (!resolved) return resolved.error();
  if (!resolved->hasKey && !Options.DryRun) {
    return MakeError<AuthRequiredError>(
        "Tervano API key not configured. Run `tv auth set` or export TERVANO_API_KEY.");
  }
  return tervano::NewClient(resolved->settings.BaseURL, resolved->hasKey ? resolved->settings.APIKey : "",
                            resolved->authSource, Options.DryRun, std::nullopt);
}

Error Factory::HandleCommandResult(const OutputValue& value, const Error& err) const {
  return app::HandleCommandResult(*Stdout, value, err, Options.Output, Options.Fields);
}

Error Factory::WriteOutput(const OutputValue& value) const {
  return app::WriteOutput(*Stdout, value, Options.Output, Options.Fields);
}

Context WithFactory(const Context& ctx, std::shared_ptr<Factory> f) { return ctx.WithValue(kFactoryKey, std::move(f)); }

std::shared_ptr<Factory> FactoryFromContext(const Context& ctx) {
  const std::any* v = ctx.Value(kFactoryKey);
  if (!v) return nullptr;
  if (auto* f = std::any_cast<std::shared_ptr<Factory>>(v)) return *f;
  return nullptr;
}

}  // namespace tv::app
