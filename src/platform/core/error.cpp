/*
 * Provides the basic error nodes and the helpers that build and read cause chains. Wrapping puts a
 * new node in front of the cause, which changes the message but leaves the cause reachable for
 * exit codes and type tests.
 */
#include "platform/core/error.h"

namespace tv {
namespace {

class MessageError final : public ErrorNode {
 public:
  explicit MessageError(std::string m) : msg_(std::move(m)) {}
  std::string Message() const override { return msg_; }

 private:
  std::string msg_;
};

class WrapError final : public ErrorNode {
 public:
  WrapError(std::string text, Error cause, bool replace)
      : ErrorNode(std::move(cause)), text_(std::move(text)), replace_(replace) {}
  std::string Message() const override {
    if (replace_) return text_;
    return text_ + ": " + Cause().Message();
  }

 private:
  std::string text_;
  bool replace_;
};

}  // namespace

std::string Error::Message() const { return node_ ? node_->Message() : std::string(); }

Error NewError(std::string message) { return MakeError<MessageError>(std::move(message)); }

Error Wrap(std::string_view prefix, Error cause) {
  // Success stays success, so a result can be wrapped without testing it first.
  if (!cause) return cause;
  return MakeError<WrapError>(std::string(prefix), std::move(cause), false);
}

// Unlike Wrap, this yields an error even when the cause is empty.
Error WrapWithMessage(std::string message, Error cause) {
  return MakeError<WrapError>(std::move(message), std::move(cause), true);
}

int ExitCodeOf(const Error& err) {
  // The outermost code wins. An empty Error skips the loop and also gives 1.
  for (const Error* e = &err; *e; e = &e->Cause()) {
    if (auto code = e->node()->ExitCode()) return *code;
  }
  return 1;
}

}  // namespace tv
