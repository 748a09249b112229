// Error kinds every command may raise, with their exit codes.
#pragma once

#include <string>
#include <vector>

#include "platform/core/error.h"
#include "platform/http/http.h"

namespace tv::app {

// No API key is available for a command that needs the service (exit 3).
class AuthRequiredError final : public ErrorNode {
 public:
  explicit AuthRequiredError(std::string message = {}) : message_(std::move(message)) {}
  // The message given, or a default one when it is blank.
  std::string Message() const override;
  std::optional<int> ExitCode() const override { return 3; }

 private:
  std::string message_;
};

// A command that needs explicit confirmation was not confirmed (exit 5).
class ConfirmationRequiredError final : public ErrorNode {
 public:
  ConfirmationRequiredError(std::string command, std::vector<std::string> flags, std::string message = {})
      : Command(std::move(command)), Flags(std::move(flags)), message_(std::move(message)) {}
  // The message given, or one naming the command when it is blank.
  std::string Message() const override;
  std::optional<int> ExitCode() const override { return 5; }
  std::string Command;
  std::vector<std::string> Flags;

 private:
  std::string message_;
};

// "Error: <message>", the one line the entry point prints.
std::string FormatError(const Error& err);

// The service's own words in an answer body: the first non-blank text member
// "message", "error", "detail" or "title" of a JSON object, else a plain-text
// body that is not JSON; empty when there are none. Made inert and cut to at
// most kReasonBytes bytes.
inline constexpr size_t kReasonBytes = 300;
std::string ReasonFromBody(std::string_view body);

// The line shown under the error line to a person when the service refused a
// REST or MCP call and said why ("  service said: ..."); empty otherwise.
std::string ServiceReasonLine(const Error& err);

// The --verbose line of one HTTP exchange: method, URL, status, body size,
// time taken and, for a failing status, the service's reason.
// Neither the API key nor a password in the URL is shown.
std::string VerboseLine(const http::Exchange& x, std::string_view apiKey);

}  // namespace tv::app
