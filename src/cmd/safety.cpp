/*
 * Writes and reads the annotations that describe a command's endpoint and its effects. The mark
 * functions pair an endpoint note with a safety record, which annotateSafety stores as JSON and
 * safetyFor parses back. Marking a command again overwrites the earlier entries under the same
 * keys.
 */
#include "cmd/safety.h"

namespace tv::cmd {

void annotateSafety(cli::Command& cmd, const safetyMeta& meta) {
  auto text = json::Marshal(meta);
  // A record that cannot be encoded leaves the annotations as they were.
  if (!text) return;
  cmd.annotations[std::string(kSafetyAnnotation)] = std::move(*text);
}

void annotateEndpoint(cli::Command& cmd, std::string_view method, std::string_view path) {
  cmd.annotations[std::string(kMethodAnnotation)] = std::string(method);
  cmd.annotations[std::string(kPathAnnotation)] = std::string(path);
}

std::optional<safetyMeta> safetyFor(const cli::Command& cmd) {
  auto it = cmd.annotations.find(std::string(kSafetyAnnotation));
  if (it == cmd.annotations.end() || it->second.empty()) return std::nullopt;
  safetyMeta meta;
  // A true result is an error here, so an unreadable record looks the same to callers as a missing
  // one.
  if (json::UnmarshalExact(it->second, meta)) return std::nullopt;
  return meta;
}

namespace {
safetyMeta RemoteQueryRecord() {
  safetyMeta m;
  m.OperationType = OperationType::RemoteQuery;
  m.DryRunSupported = true;
  return m;
}
}  // namespace

void markRemoteQuery(cli::Command& cmd, tervano::Endpoint endpoint) {
  annotateEndpoint(cmd, endpoint.method, endpoint.path);
  annotateSafety(cmd, RemoteQueryRecord());
}

void markMCPQuery(cli::Command& cmd, std::string_view tool) {
  // A tool named x is recorded with the path tools/call:x.
  annotateEndpoint(cmd, "MCP", "tools/call:" + std::string(tool));
  annotateSafety(cmd, RemoteQueryRecord());
}

void markInteractive(cli::Command& cmd, tervano::Endpoint endpoint) {
  annotateEndpoint(cmd, "TUI", endpoint.path);
  safetyMeta m;
  m.OperationType = OperationType::Interactive;
  annotateSafety(cmd, m);
}

// The default record already says read, with every flag false.
void markLocalRead(cli::Command& cmd) { annotateSafety(cmd, safetyMeta{}); }

}  // namespace tv::cmd
