// Building blocks shared by the commands: flag groups, request bodies,
// factory and client access, and the result handler.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/factory.h"
#include "app/result.h"
#include "app/walk.h"
#include "platform/cli/cli.h"
#include "platform/json/records.h"
#include "platform/json/value.h"
#include "cmd/safety.h"
#include "tervano/client.h"

namespace tv::cmd {

// --all, --limit and --yes: a walk over the pages of a paged command.
struct walkFlags {
  bool all = false;
  int64_t limit = 0;
  bool yes = false;

  void Bind(cli::Command& cmd);
  // What the flags ask for; an out-of-range limit fails.
  Result<app::WalkPlan> plan(const cli::Command& cmd) const;
};

struct pagingFlags {
  int page = 0;
  int size = 0;
  std::vector<std::string> sort;
  walkFlags walk;

  void Bind(cli::Command& cmd);
  tervano::Paging value() const { return {page, size, sort}; }
  Result<app::WalkPlan> plan(const cli::Command& cmd) const { return walk.plan(cmd); }
};

struct jsonBodyFlags {
  std::string filter;
  bool stdinJSON = false;

  void Bind(cli::Command& cmd);
};

// The request body from --filter, --stdin-json or nothing; null is refused.
Result<json::Object> loadBodyFlags(cli::Command& cmd, std::string_view filter, bool stdinJSON);
std::vector<std::string> csvValues(std::string_view text);

Result<std::shared_ptr<app::Factory>> factoryFor(cli::Command& cmd);
Result<tervano::Client> clientFor(cli::Command& cmd);

// The first two steps of a command that takes a body, in their order:
// clientFor, then loadBodyFlags. The command adds its keys to `body`.
struct clientWithBody {
  tervano::Client client;
  json::Object body;
};
Result<clientWithBody> clientAndBody(cli::Command& cmd, const jsonBodyFlags& flags);
Error handleResult(cli::Command& cmd, const app::OutputValue& value, const Error& err);

// Hands a client call's outcome to the result handler.
template <class T>
Error handleResult(cli::Command& cmd, Result<T> result) {
  if (!result.ok()) return handleResult(cmd, app::OutputValue{}, result.error());
  return handleResult(cmd, app::OutputValue(std::move(result).value()), Error{});
}

// Lets the decode of a result R skip the members neither the output (its
// format and --fields) nor the command (`used`) reads.
template <class R>
void planDecode(cli::Command& cmd, std::initializer_list<std::string_view> used = {}) {
  auto f = factoryFor(cmd);
  if (!f) return;
  const app::RootOptions& o = (*f)->Options;
  cmd.SetContext(json::WithDecodePlan(cmd.context(), app::DecodePlanFor<R>(o.Output, o.Fields, used)));
}

namespace detail {
template <class R>
struct PageRow;
template <class T>
struct PageRow<Result<tervano::Page<T>>> {
  using type = T;
};
}  // namespace detail

// Hands a paged client call, fetch(paging), to the result handler: the one
// page asked for, or with --all or --limit a walk over the pages.
template <class Fetch>
Error handlePaged(cli::Command& cmd, const pagingFlags& paging, Fetch fetch) {
  using T = typename detail::PageRow<std::invoke_result_t<Fetch&, const tervano::Paging&>>::type;
  auto f = factoryFor(cmd);
  if (!f) return f.error();
  auto plan = paging.plan(cmd);
  if (!plan) return plan.error();
  if (!plan->Walks()) return app::HandlePage(**f, fetch(paging.value()));
  return app::RunWalk<T>(**f, app::PageFetch<T>(std::move(fetch)), paging.value(), *plan);
}

// handlePaged of a call that can also hand the rows of one page over as they
// are decoded, fetchRows(paging, row): csv and jsonl then write them as they
// come; walks and the other formats are as handlePaged.
template <class Fetch, class FetchRows>
Error handlePaged(cli::Command& cmd, const pagingFlags& paging, Fetch fetch, FetchRows fetchRows) {
  using T = typename detail::PageRow<std::invoke_result_t<Fetch&, const tervano::Paging&>>::type;
  auto f = factoryFor(cmd);
  if (!f) return f.error();
  auto plan = paging.plan(cmd);
  if (!plan) return plan.error();
  if (plan->Walks() || !app::StreamsRows((*f)->Options.Output)) return handlePaged(cmd, paging, std::move(fetch));
  return app::StreamRows<T>(**f, [&](const tervano::RowFn<T>& row) -> Error {
    auto page = fetchRows(paging.value(), row);
    return page ? Error{} : page.error();
  });
}

// Compact JSON of any encodable value; never fails.
template <class T>
std::string mustJSON(const T& v) {
  auto text = json::Marshal(v);
  if (text) return *text;
  return "<unencodable value>";
}

// Leaf commands take one of two shapes. A remote command without flags of
// its own is a RemoteLeaf: call(client, context) is its one client call.
// Every other leaf keeps its flags in an options struct and runs a named
// Run function over it, in this order: clientFor, loadBodyFlags (the two
// together: clientAndBody), the keys its flags add, the call, handleResult. A command whose own checks or body
// come before clientFor says so where it does it: that order decides which
// error a user sees first.
template <class Call>
std::unique_ptr<cli::Command> RemoteLeaf(std::string use, std::string short_text, tervano::Endpoint endpoint,
                                         Call call) {
  auto cmd = std::make_unique<cli::Command>(std::move(use), std::move(short_text));
  markRemoteQuery(*cmd, endpoint);
  cmd->run = [call](cli::Command& c) -> Error {
    auto client = clientFor(c);
    if (!client) return client.error();
    return handleResult(c, call(*client, c.context()));
  };
  return cmd;
}

// Is the command's input an interactive terminal?
bool isInteractiveStdin(cli::Command& cmd);

}  // namespace tv::cmd
