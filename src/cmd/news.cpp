// news: summarized news items, as a feed and one at a time.
#include "cmd/body.h"
#include "cmd/helpers.h"
#include "cmd/root.h"
#include "cmd/safety.h"
#include "tervano/news_filter.h"

namespace tv::cmd {
namespace {

struct NewsListOptions {
  pagingFlags paging;
  jsonBodyFlags body;
  std::string from, to;
};

// The order decides which error comes first: client, body, filter check, then the two dates. The
// flags' dates are set after the check, so validateNewsFilter sees only what the user's own JSON
// holds.
Error RunNewsList(cli::Command& c, const NewsListOptions& o) {
  auto req = clientAndBody(c, o.body);
  if (!req) return req.error();
  auto& [client, body] = *req;
  // Only the filter's own keys are checked; dates from it pass as written.
  if (Error e = tervano::validateNewsFilter(body)) return e;
  // False marks the start of the range and true its end, so the two calls must not swap their last
  // argument.
  if (Error e = SetDate(body, "fromDate", o.from, false)) return e;
  if (Error e = SetDate(body, "toDate", o.to, true)) return e;
  return handlePaged(c, o.paging, [&](const tervano::Paging& p) { return client.NewsSearch(c.context(), p, body); });
}

std::unique_ptr<cli::Command> newNewsListCommand() {
  auto cmd = std::make_unique<cli::Command>("list", "List summarized news items");
  // The flags write into this struct by address, and the pointer captured by run keeps it alive
  // until the command has run.
  auto o = std::make_shared<NewsListOptions>();
  o->paging.Bind(*cmd);
  o->body.Bind(*cmd);
  cmd->Flags().String(&o->from, "from", "", "", "From date/datetime");
  cmd->Flags().String(&o->to, "to", "", "", "To date/datetime");
  markRemoteQuery(*cmd, tervano::endpoints::kNewsSearch);
  cmd->run = [o](cli::Command& c) { return RunNewsList(c, *o); };
  return cmd;
}

struct NewsGetOptions {
  int64_t messageID = 0, sourceID = 0;
};

Error RunNewsGet(cli::Command& c, const NewsGetOptions& o) {
  auto client = clientFor(c);
  if (!client) return client.error();
  // 0 is the default of both flags and so stands for "not given"; a typed 0 is refused in the same
  // way. The check comes after clientFor, so a client error is reported before a missing id.
  if (o.messageID == 0 || o.sourceID == 0) return NewError("both --message-id and --source-id are required");
  return handleResult(c, client->NewsGet(c.context(), o.messageID, o.sourceID));
}

std::unique_ptr<cli::Command> newNewsGetCommand() {
  auto cmd = std::make_unique<cli::Command>("get", "Fetch a single news summary by message and source ids");
  auto o = std::make_shared<NewsGetOptions>();
  // Neither id is marked as required on the command; RunNewsGet checks the two together and names
  // both in one message.
  cmd->Flags().Int64(&o->messageID, "message-id", "", 0, "Message id");
  cmd->Flags().Int64(&o->sourceID, "source-id", "", 0, "Source id");
  markRemoteQuery(*cmd, tervano::endpoints::kNewsGet);
  cmd->run = [o](cli::Command& c) { return RunNewsGet(c, *o); };
  return cmd;
}

}  // namespace

std::unique_ptr<cli::Command> newNewsCommand() {
  auto cmd = std::make_unique<cli::Command>("news", "News summary queries");
  cmd->AddCommand(newNewsListCommand());
  cmd->AddCommand(newNewsGetCommand());
  return cmd;
}

}  // namespace tv::cmd
