#include "cmd/helpers.h"
#include "cmd/root.h"
#include "cmd/safety.h"

namespace tv::cmd {
namespace {

// A quota command: one GET, no flags, the standard shape.
template <class Call>
std::unique_ptr<cli::Command> newQuotaLeaf(std::string use, std::string short_text, std::string_view path,
                                           Call call) {
  auto cmd = std::make_unique<cli::Command>(std::move(use), std::move(short_text));
  markRemoteQuery(*cmd, "GET", path);
  cmd->run = [call](cli::Command& c) -> Error {
    auto client = clientFor(c);
    if (!client) return client.error();
    return handleResult(c, call(*client, c.context()));
  };
  return cmd;
}

}  // namespace

std::unique_ptr<cli::Command> newQuotaCommand() {
  auto cmd = std::make_unique<cli::Command>("quota", "Inspect current permit quotas");
  cmd->AddCommand(newQuotaLeaf("current", "Show currently available permits", "/api/v2/public/available-permits",
                               [](const tervano::Client& c, const Context& ctx) { return c.AvailablePermits(ctx); }));
  cmd->AddCommand(newQuotaLeaf(
      "monthly", "Show monthly remaining permits", "/api/v2/public/monthly-available-permits",
      [](const tervano::Client& c, const Context& ctx) { return c.MonthlyAvailablePermits(ctx); }));
  cmd->AddCommand(newQuotaLeaf(
      "all", "Show both current and monthly permit values", "/api/v2/public/all-available-permits",
      [](const tervano::Client& c, const Context& ctx) { return c.AllAvailablePermits(ctx); }));
  return cmd;
}

}  // namespace tv::cmd
