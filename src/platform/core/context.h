// A per-command context: cancellation, an optional deadline and values.
// Copies share their cancellation state; derived contexts see the parent's
// cancellation too.
#pragma once

#include <any>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/error.h"

namespace tv {

class Context {
 public:
  using Clock = std::chrono::steady_clock;

  Context();  // the background context: never cancelled, no values

  // True once cancelled (here or in an ancestor) or past the deadline.
  bool Done() const;
  // Why it is done ("context canceled", "context deadline exceeded"), else empty.
  Error Err() const;
  std::optional<Clock::time_point> Deadline() const;

  Context WithValue(std::string key, std::any value) const;
  // The value stored under key by this context or an ancestor, else nullptr.
  const std::any* Value(const std::string& key) const;

  // A child context and the function that cancels it.
  std::pair<Context, std::function<void()>> WithCancel() const;
  Context WithTimeout(Clock::duration d) const;

 private:
  struct State {
    std::shared_ptr<const State> parent;
    std::atomic<bool> cancelled{false};
    std::optional<Clock::time_point> deadline;
  };
  struct ValueNode {
    std::shared_ptr<const ValueNode> parent;
    std::string key;
    std::any value;
  };
  std::shared_ptr<State> state_;
  std::shared_ptr<const ValueNode> values_;
};

// Errors for a done context.
bool IsContextCanceled(const Error& err);
bool IsDeadlineExceeded(const Error& err);

}  // namespace tv
