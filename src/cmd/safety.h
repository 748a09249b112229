// Safety records: what a command does to local and remote state and how it
// is confirmed, stored as compact JSON in the command's annotations so that
// agents can read them from the command catalogue.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cli/cli.h"
#include "platform/json/records.h"
#include "tervano/endpoints.h"

namespace tv::cmd {

inline constexpr std::string_view kSafetyAnnotation = "tervano:safety";
inline constexpr std::string_view kMethodAnnotation = "tervano:method";
inline constexpr std::string_view kPathAnnotation = "tervano:path";

namespace OperationType {
inline constexpr std::string_view Read = "read";
inline constexpr std::string_view RemoteQuery = "remote_query";
inline constexpr std::string_view RemoteWrite = "remote_write";
inline constexpr std::string_view LocalWrite = "local_write";
inline constexpr std::string_view Interactive = "interactive";
}  // namespace OperationType

struct safetyMeta {
  std::string OperationType{OperationType::Read};
  bool MutatesLocalState = false;
  bool MutatesRemoteState = false;
  bool DryRunSupported = false;
  bool ConfirmationRequired = false;
  std::vector<std::string> ConfirmationFlags;
  bool ForceSupported = false;
  bool ForceRequiredToReplace = false;
  int ConfirmationExitCode = 0;

  static constexpr auto JsonFields() {
    using T = safetyMeta;
    using json::F;
    using json::Omit;
    return std::make_tuple(F("operationType", &T::OperationType), F("mutatesLocalState", &T::MutatesLocalState),
                           F("mutatesRemoteState", &T::MutatesRemoteState),
                           F("dryRunSupported", &T::DryRunSupported),
                           F("confirmationRequired", &T::ConfirmationRequired),
                           F("confirmationFlags", &T::ConfirmationFlags, Omit::Empty),
                           F("forceSupported", &T::ForceSupported),
                           F("forceRequiredToReplace", &T::ForceRequiredToReplace, Omit::Empty),
                           F("confirmationExitCode", &T::ConfirmationExitCode, Omit::Empty));
  }
};

void annotateSafety(cli::Command& cmd, const safetyMeta& meta);
void annotateEndpoint(cli::Command& cmd, std::string_view method, std::string_view path);
std::optional<safetyMeta> safetyFor(const cli::Command& cmd);

// A command that reads from one REST endpoint of the table.
void markRemoteQuery(cli::Command& cmd, tervano::Endpoint endpoint);
void markMCPQuery(cli::Command& cmd, std::string_view tool);
// A full-screen browser over the answers of one REST endpoint.
void markInteractive(cli::Command& cmd, tervano::Endpoint endpoint);
void markLocalRead(cli::Command& cmd);

}  // namespace tv::cmd
