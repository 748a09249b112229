// The per-run factory: global options, output streams and the configuration
// store; it creates service clients and turns results into output.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/format.h"
#include "app/result.h"
#include "config/config.h"
#include "platform/core/context.h"
#include "platform/core/error.h"
#include "tervano/client.h"
#include "tervano/mcp.h"

namespace tv::app {

struct RootOptions {
  Format Output = Format::Table;
  bool DryRun = false;
  bool NoColor = false;
  std::vector<std::string> Fields;
  bool Verbose = false;
};

class Factory {
 public:
  Factory(RootOptions options, std::ostream* out, std::ostream* err, std::shared_ptr<config::Manager> cfg)
      : Options(std::move(options)), Stdout(out), Stderr(err), Config(std::move(cfg)) {}

  RootOptions Options;
  std::ostream* Stdout;
  std::ostream* Stderr;
  std::shared_ptr<config::Manager> Config;

  Result<config::Manager::Resolved> ResolveConfig() const;
  // A REST client; AuthRequiredError without a key outside a dry run.
  Result<tervano::Client> NewClient() const;
  // An MCP client, under the same rule for the key.
  Result<tervano::MCPClient> NewMCPClient() const;
  // Writes the result, or prints a dry-run preview, or passes the error up.
  Error HandleCommandResult(const OutputValue& value, const Error& err) const;
  Error WriteOutput(const OutputValue& value) const;

  // What a walk over pages is at, shown by the slow-request indicator on a
  // terminal; page -1 ends it.
  void SetWalkProgress(int page, int pages, int64_t rows) const;
  // The footer after a table that shows part of a result, when a person
  // reads both streams on a terminal.
  void ShowPagingFooter(int64_t shown, int64_t total, int nextPage) const;

 private:
  // Writes one line per HTTP exchange to Stderr under --verbose; else null.
  http::ExchangeObserver VerboseObserver(std::string apiKey) const;
  // The spinner for a slow answer when standard error is a terminal; else null.
  tervano::RequestWatch SlowRequestWatch() const;
  // Shared with the request watch of the clients made here.
  std::shared_ptr<std::string> progress_ = std::make_shared<std::string>();
};

Result<std::shared_ptr<Factory>> NewFactory(Format output, bool dry_run, bool no_color,
                                            std::vector<std::string> fields, std::ostream* out, std::ostream* err,
                                            bool verbose = false);

// Keeps the result until the process ends instead of freeing it when the
// caller lets go (see kFreeBeforeExit in platform/core/memory.h).
void KeepUntilExit(const OutputValue& value);

// The factory travels in the command's context under this key.
Context WithFactory(const Context& ctx, std::shared_ptr<Factory> f);
std::shared_ptr<Factory> FactoryFromContext(const Context& ctx);

}  // namespace tv::app
