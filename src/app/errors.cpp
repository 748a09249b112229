#include "app/errors.h"

#include "platform/core/strings.h"
#include "platform/text/inert.h"

namespace tv::app {

std::string AuthRequiredError::Message() const {
  if (!TrimSpace(message_).empty()) return message_;
  return "Tervano API key is required";
}

std::string ConfirmationRequiredError::Message() const {
  if (!TrimSpace(message_).empty()) return message_;
  if (TrimSpace(Command).empty()) return "command requires explicit confirmation";
  return Command + " requires explicit confirmation";
}

// Messages carry outside text (arguments, paths, the service's words): the
// line is made inert so none of it acts on the terminal.
std::string FormatError(const Error& err) { return "Error: " + text::Inert(err.Message()); }

}  // namespace tv::app
