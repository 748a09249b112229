#include "app/errors.h"

#include "platform/core/strings.h"

namespace tv::app {

std::string AuthRequiredError::Message() const {
  if (!TrimSpace(Message_).empty()) return Message_;
  return "Tervano API key is required";
}

std::string ConfirmationRequiredError::Message() const {
  if (!TrimSpace(Message_).empty()) return Message_;
  if (TrimSpace(Command).empty()) return "command requires explicit confirmation";
  return Command + " requires explicit confirmation";
}

std::string FormatError(const Error& err) { return "Error: " + err.Message(); }

}  // namespace tv::app
