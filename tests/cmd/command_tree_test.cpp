// Invariants over the live command tree: a new command is checked here
// without this file changing.
#include <gtest/gtest.h>

#include <functional>

#include "cmd/root.h"
#include "cmd/safety.h"
#include "tervano/endpoints.h"

namespace tv::cmd {
namespace {

// Checks the tree that NewRootCommand builds without running any command. Descendants collects the
// commands below the root, and each one is held against its safety record and, for REST calls, the
// endpoint table. Annotation returns an empty string for a missing key, so a forgotten method or
// path shows up as an unknown endpoint.
std::string Annotation(const cli::Command& c, std::string_view key) {
  auto it = c.annotations.find(std::string(key));
  return it == c.annotations.end() ? std::string() : it->second;
}

// Every command below the root; the root itself only prints its help.
std::vector<cli::Command*> Descendants(cli::Command& root) {
  std::vector<cli::Command*> out;
  // A std::function, so that the lambda can call itself by name.
  std::function<void(cli::Command&)> walk = [&](cli::Command& c) {
    for (cli::Command* child : c.Commands()) {
      out.push_back(child);
      walk(*child);
    }
  };
  walk(root);
  return out;
}

TEST(CommandTree, EveryRunnableCommandHasASafetyRecordAndRemoteOnesAKnownEndpoint) {
  auto root = NewRootCommand();
  auto commands = Descendants(*root);
  ASSERT_FALSE(commands.empty());
  int remote = 0;
  for (cli::Command* c : commands) {
    SCOPED_TRACE(c->CommandPath());
    auto meta = safetyFor(*c);
    if (!c->Runnable()) {
      // Group commands carry none.
      EXPECT_FALSE(meta.has_value());
      continue;
    }
    // Fatal, because meta is dereferenced below.
    ASSERT_TRUE(meta.has_value()) << "no safety record, or one that does not parse";
    std::string method = Annotation(*c, kMethodAnnotation);
    std::string path = Annotation(*c, kPathAnnotation);
    bool rest = meta->OperationType == OperationType::RemoteQuery || meta->OperationType == OperationType::RemoteWrite;
    // MCP tools are not looked up as REST endpoints.
    if (!rest || method == "MCP") continue;
    ++remote;
    EXPECT_TRUE(tervano::endpoints::Known({method, path})) << method << " " << path << " is not in the table";
    EXPECT_TRUE(meta->DryRunSupported);
  }
  // Guards against passing without having checked a single endpoint.
  EXPECT_GT(remote, 0);
}

TEST(CommandTree, EndpointTableHasNoRepeats) {
  const auto& all = tervano::endpoints::All;
  // Starting j at i + 1 compares each pair once and no entry with itself.
  for (size_t i = 0; i < all.size(); ++i)
    for (size_t j = i + 1; j < all.size(); ++j)
      EXPECT_FALSE(all[i] == all[j]) << all[i].method << " " << all[i].path;
}

}  // namespace
}  // namespace tv::cmd
