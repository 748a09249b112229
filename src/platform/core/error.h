// Errors as values. An Error is either empty (success) or points at an
// immutable node; nodes may wrap a cause, and the kind of any node in the
// chain stays testable with As<T>().
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tv {

class ErrorNode;

class [[nodiscard]] Error {
 public:
  Error() = default;
  explicit Error(std::shared_ptr<const ErrorNode> node) : node_(std::move(node)) {}

  explicit operator bool() const { return node_ != nullptr; }
  bool ok() const { return node_ == nullptr; }

  // The whole text, causes included ("read config: open x: no such file").
  std::string Message() const;
  // The node this error wraps, or an empty Error.
  const Error& Cause() const;
  const ErrorNode* node() const { return node_.get(); }

  // First node of the chain (this one included) whose dynamic type is T.
  template <class T>
  const T* As() const;

 private:
  std::shared_ptr<const ErrorNode> node_;
};

class ErrorNode {
 public:
  virtual ~ErrorNode() = default;
  virtual std::string Message() const = 0;
  // Process exit code carried by this kind of error, if any.
  virtual std::optional<int> ExitCode() const { return std::nullopt; }
  const Error& Cause() const { return cause_; }

 protected:
  ErrorNode() = default;
  explicit ErrorNode(Error cause) : cause_(std::move(cause)) {}

 private:
  Error cause_;
};

// A plain message.
Error NewError(std::string message);
// "prefix: <cause>"; the cause stays reachable.
Error Wrap(std::string_view prefix, Error cause);
// Wraps with an exact text that replaces the cause's text (the cause stays reachable).
Error WrapWithMessage(std::string message, Error cause);

// First exit code carried in the chain, else 1.
int ExitCodeOf(const Error& err);

template <class T, class... Args>
Error MakeError(Args&&... args) {
  return Error(std::make_shared<const T>(std::forward<Args>(args)...));
}

template <class T>
const T* Error::As() const {
  for (const Error* e = this; e->node_; e = &e->node_->Cause()) {
    if (auto* t = dynamic_cast<const T*>(e->node_.get())) return t;
  }
  return nullptr;
}

inline const Error& Error::Cause() const {
  static const Error kNone;
  return node_ ? node_->Cause() : kNone;
}

// A value or an error.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error err) : v_(std::in_place_index<1>, std::move(err)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Error& error() const {
    static const Error kNone;
    return ok() ? kNone : std::get<1>(v_);
  }

 private:
  std::variant<T, Error> v_;
};

}  // namespace tv
