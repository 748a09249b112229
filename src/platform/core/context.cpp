/*
 * Implements contexts as two linked chains, one of cancellation states and one of values. Deriving
 * a context puts a new node in front of one chain and shares the rest, so the parent is unchanged.
 * Queries walk from the newest node towards the root, which is how a parent's cancellation reaches
 * its descendants but not the reverse.
 */
#include "platform/core/context.h"

namespace tv {
namespace {
class ContextError final : public ErrorNode {
 public:
  explicit ContextError(bool deadline) : deadline_(deadline) {}
  std::string Message() const override { return deadline_ ? "context deadline exceeded" : "context canceled"; }
  bool deadline() const { return deadline_; }

 private:
  bool deadline_;
};
}  // namespace

Context::Context() : state_(std::make_shared<State>()) {}

bool Context::Done() const { return static_cast<bool>(Err()); }

Error Context::Err() const {
  // One clock reading serves the whole walk, so each level is judged at the same instant.
  auto now = Clock::now();
  for (const State* s = state_.get(); s; s = s->parent.get()) {
    // The nearest finished level decides the error, and within a level cancellation wins over an
    // expired deadline.
    if (s->cancelled.load(std::memory_order_acquire)) return MakeError<ContextError>(false);
    if (s->deadline && now >= *s->deadline) return MakeError<ContextError>(true);
  }
  return {};
}

std::optional<Context::Clock::time_point> Context::Deadline() const {
  std::optional<Clock::time_point> best;
  for (const State* s = state_.get(); s; s = s->parent.get()) {
    // The earliest deadline wins: a 10 s child of a 5 s parent reports the parent's.
    if (s->deadline && (!best || *s->deadline < *best)) best = s->deadline;
  }
  return best;
}

Context Context::WithValue(std::string key, std::any value) const {
  Context c = *this;
  c.values_ = std::make_shared<const ValueNode>(ValueNode{values_, std::move(key), std::move(value)});
  return c;
}

const std::any* Context::Value(const std::string& key) const {
  for (const ValueNode* n = values_.get(); n; n = n->parent.get()) {
    // The newest node wins, so a repeated key shadows the older value. The pointer stays valid
    // while some context holds this node.
    if (n->key == key) return &n->value;
  }
  return nullptr;
}

std::pair<Context, std::function<void()>> Context::WithCancel() const {
  Context c = *this;
  c.state_ = std::make_shared<State>();
  c.state_->parent = state_;
  // The cancel function doesn't keep the state alive; once no context uses it, calling does
  // nothing.
  std::weak_ptr<State> weak = c.state_;
  return {c, [weak] {
            if (auto s = weak.lock()) s->cancelled.store(true, std::memory_order_release);
          }};
}

Context Context::WithTimeout(Clock::duration d) const {
  Context c = *this;
  c.state_ = std::make_shared<State>();
  c.state_->parent = state_;
  c.state_->deadline = Clock::now() + d;
  return c;
}

bool IsContextCanceled(const Error& err) {
  auto* e = err.As<ContextError>();
  return e && !e->deadline();
}

bool IsDeadlineExceeded(const Error& err) {
  auto* e = err.As<ContextError>();
  return e && e->deadline();
}

}  // namespace tv
