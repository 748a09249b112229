/*
 * Turns the flags a command has bound into what it needs to run: a walk plan, a JSON request body,
 * and a client made by the factory in the command's context. Bind hands the parser the addresses
 * of the struct's members, so a flag struct must outlive the parsing and running of its command.
 * Clients and results both go through factoryFor, so a context without a factory fails either step
 * with the same internal error.
 */
#include "cmd/helpers.h"

#include "app/input.h"
#include "platform/term/term.h"

namespace tv::cmd {

void pagingFlags::Bind(cli::Command& cmd) {
  cmd.Flags().Int(&page, "page", "", 0, "Zero-based page index");
  cmd.Flags().Int(&size, "size", "", 0, "Page size");
  cmd.Flags().StringArray(&sort, "sort", "", {}, "Sort expressions (repeatable)");
  walk.Bind(cmd);
}

void walkFlags::Bind(cli::Command& cmd) {
  cmd.Flags().Bool(&all, "all", "", false, "Fetch every page from --page on");
  cmd.Flags().Int64(&limit, "limit", "", 0, "Stop after this many rows, fetching pages as needed");
  cmd.Flags().Bool(&yes, "yes", "", false, "Let --all send more than 100 requests");
}

Result<app::WalkPlan> walkFlags::plan(const cli::Command& cmd) const {
  app::WalkPlan p{.all = all, .limit = std::nullopt, .confirmed = yes};
  // Changed tells a typed --limit 0 from the default 0: the typed one goes to CheckLimit, the
  // default leaves the plan's limit unset.
  if (cmd.Flags().Changed("limit")) {
    if (Error e = app::CheckLimit(limit)) return e;
    p.limit = limit;
  }
  return p;
}

void jsonBodyFlags::Bind(cli::Command& cmd) {
  cmd.Flags().String(&filter, "filter", "", "", "JSON filter or @path/to/filter.json");
  cmd.Flags().Bool(&stdinJSON, "stdin-json", "", false, "Read filter JSON from stdin");
}

Result<json::Object> loadBodyFlags(cli::Command& cmd, std::string_view filter, bool stdinJSON) {
  auto obj = app::LoadJSONObject(filter, stdinJSON, cmd.In());
  if (!obj) return obj.error();
  // There are two layers to unwrap: a failed load has returned its own error above, and a load
  // that worked but holds no object is refused here.
  if (!obj->has_value()) return NewError("expected a JSON object");
  return std::move(**obj);
}

std::vector<std::string> csvValues(std::string_view text) { return app::ParseCSV(text); }

Result<std::shared_ptr<app::Factory>> factoryFor(cli::Command& cmd) {
  auto f = app::FactoryFromContext(cmd.context());
  if (!f) return NewError("internal error: command factory not initialized");
  return f;
}

Result<tervano::Client> clientFor(cli::Command& cmd) {
  auto f = factoryFor(cmd);
  if (!f) return f.error();
  return (*f)->NewClient();
}

Result<clientWithBody> clientAndBody(cli::Command& cmd, const jsonBodyFlags& flags) {
  // The client comes first, so when it fails its error is the one returned and loadBodyFlags is
  // not reached.
  auto client = clientFor(cmd);
  if (!client) return client.error();
  auto body = loadBodyFlags(cmd, flags.filter, flags.stdinJSON);
  if (!body) return body.error();
  return clientWithBody{std::move(*client), std::move(*body)};
}

Error handleResult(cli::Command& cmd, const app::OutputValue& value, const Error& err) {
  auto f = factoryFor(cmd);
  if (!f) return f.error();
  return (*f)->HandleCommandResult(value, err);
}

bool isInteractiveStdin(cli::Command& cmd) { return term::IsInteractiveInput(cmd.In()); }

}  // namespace tv::cmd
