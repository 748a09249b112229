// quota: permit quotas, three flagless remote leaves.
#include "cmd/helpers.h"
#include "cmd/root.h"

namespace tv::cmd {

// Builds the quota command from three leaves, each joining an endpoint constant with the client
// call that fetches it. The two must name the same request, as kMonthlyAvailablePermits and
// MonthlyAvailablePermits do. The lambdas capture nothing; client and context arrive as arguments
// when a leaf runs.
std::unique_ptr<cli::Command> newQuotaCommand() {
  namespace ep = tervano::endpoints;
  using tervano::Client;
  auto cmd = std::make_unique<cli::Command>("quota", "Inspect current permit quotas");
  cmd->AddCommand(RemoteLeaf("current", "Show currently available permits", ep::kAvailablePermits,
                             [](const Client& c, const Context& ctx) { return c.AvailablePermits(ctx); }));
  cmd->AddCommand(RemoteLeaf("monthly", "Show monthly remaining permits", ep::kMonthlyAvailablePermits,
                             [](const Client& c, const Context& ctx) { return c.MonthlyAvailablePermits(ctx); }));
  cmd->AddCommand(RemoteLeaf("all", "Show both current and monthly permit values", ep::kAllAvailablePermits,
                             [](const Client& c, const Context& ctx) { return c.AllAvailablePermits(ctx); }));
  return cmd;
}

}  // namespace tv::cmd
