// The event loop: one model, changed only on the loop's thread, fed with
// messages (keys, window sizes, results of tasks) and drawn after each.
//
//   class Counter : public ui::Model {
//     ui::Cmd Init() override { return nullptr; }
//     ui::Cmd Update(const ui::Msg& m) override {
//       if (auto* k = ui::AsMsg<ui::KeyMsg>(m); k && k->Name() == "q") return ui::Quit();
//       return nullptr;
//     }
//     std::string View() const override { return "..."; }
//   };
//   Counter c;
//   Error err = ui::RunProgram(c, {});
//
// A task (Cmd) runs on a worker thread of its own and its result comes back
// through Update as a message; it must capture what it needs by value (or
// shared ownership), never the model. When the loop ends it calls the
// model's Stop, so that tasks bound to a cancellable context give up, and
// waits a bounded time for its workers.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/error.h"
#include "platform/term/keys.h"

namespace tv::ui {

// Any value; Update tells kinds apart with AsMsg.
using Msg = std::any;
// A task; an empty Cmd is "no task". Returning an empty Msg sends nothing.
using Cmd = std::function<Msg()>;

template <class T>
const T* AsMsg(const Msg& m) {
  return std::any_cast<T>(&m);
}

struct KeyMsg {
  term::Key key;
  std::string Name() const { return key.Name(); }
};
struct WindowSizeMsg {
  int width = 0;
  int height = 0;
};
struct QuitMsg {};
// Several tasks to run at once (what Batch's task yields).
struct BatchMsg {
  std::vector<Cmd> cmds;
};

// The task that ends the loop; the loop stops as soon as Update (or Init)
// returns it, alone or in a batch, without handling queued messages.
Cmd Quit();
// Whether the task is the one Quit returns.
bool IsQuit(const Cmd& cmd);
// The given tasks run concurrently; empty ones are dropped. No task when
// none is left, the task itself when one is left.
Cmd Batch(std::vector<Cmd> cmds);

class Model {
 public:
  virtual ~Model() = default;
  // Called once on the loop's thread before anything else; the first task.
  virtual Cmd Init() = 0;
  // Handles one message; returns a further task or none.
  virtual Cmd Update(const Msg& msg) = 0;
  // The whole screen as text.
  virtual std::string View() const = 0;
  // Called once on the loop's thread when the loop ends, however it ends,
  // before it waits for the tasks still running: cancel them here.
  virtual void Stop() {}
};

// How long the end of a loop waits for tasks still running after Stop.
inline constexpr int kTaskGraceMs = 2000;

// The loop without a terminal: messages come from Send, frames go to `draw`.
// Tests drive a model through it; RunProgram puts a terminal around it.
class Loop {
 public:
  explicit Loop(Model& model);
  // Ends as Run ends (when Run was not called or did not finish).
  ~Loop();
  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;

  // Thread-safe: queues a message for the loop.
  void Send(Msg msg);

  struct Hooks {
    // Called with View() after Init and after every message; an error ends
    // the loop with that error.
    std::function<Error(const std::string& view)> draw;
    // Called on the loop's thread with every message before Update.
    std::function<void(const Msg&)> observe;
  };
  // Runs Init, then one message at a time until a QuitMsg arrives (from a
  // task or Send). An exception escaping a task ends the loop with the error
  // "task failed: <what>"; one escaping Update or View likewise. On the way
  // out it calls the model's Stop and waits up to kTaskGraceMs for the
  // tasks still running; a task that outlasts that is left to finish on its
  // own (its result dropped) and counted in abandoned().
  Error Run(const Hooks& hooks);

  // Tasks still running when the last Run ended and the grace was over.
  int abandoned() const { return abandoned_; }

 private:
  struct Inbox;
  void Start(Cmd cmd);
  void Reap();
  void Finish();

  Model& model_;
  std::shared_ptr<Inbox> inbox_;
  std::vector<std::thread> workers_;
  bool quit_ = false;
  bool finished_ = false;
  int abandoned_ = 0;
};

struct ProgramOptions {
  int in_fd = 0;
  int out_fd = 1;
  bool alt_screen = true;
};

// Runs the model full-screen on the terminal: raw mode, the alternate
// screen and a hidden cursor for the time of the loop (restored on every
// way out), keys and window sizes as messages (the first WindowSizeMsg is
// sent at start), and only the changed lines written after each message.
Error RunProgram(Model& model, const ProgramOptions& opts);

}  // namespace tv::ui
