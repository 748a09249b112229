/*
 * Runs a model on one thread while its tasks run on worker threads. Workers and outside senders
 * meet the loop only in a mutex-guarded queue: Run takes one message at a time, hands it to the
 * model, starts the task that comes back and draws. RunProgram adds a terminal, with a second
 * thread that turns input events into messages and hooks that pass frames through the renderer.
 * Every way out of Run goes through Finish, which stops the model and then joins or detaches the
 * workers.
 */
#include "platform/ui/loop.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <algorithm>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/term/terminal.h"
#include "platform/ui/renderer.h"

namespace tv::ui {
namespace {

// A task ended with an exception instead of a message.
struct TaskFailedMsg {
  std::string what;
};

std::string Describe(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace

// State shared by the loop, senders and workers; mu guards every other member. Workers hold it by
// shared_ptr, so one that outlasts the Loop still has a live mutex and queue.
struct Loop::Inbox {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<Msg> queue;
  int running = 0;
  std::vector<std::thread::id> done;  // workers that ended, not yet joined

  void Push(Msg m) {
    std::lock_guard<std::mutex> lock(mu);
    queue.push_back(std::move(m));
    cv.notify_all();
  }
};

// A plain function, so that the loop can recognise the quit task and stop
// at once instead of running it on a worker.
Msg QuitTask() { return QuitMsg{}; }

Cmd Quit() { return &QuitTask; }

bool IsQuit(const Cmd& cmd) {
  // target gives null unless the Cmd holds exactly this pointer type. A lambda that wraps QuitTask
  // is not recognised here; it runs on a worker and ends the loop through its QuitMsg instead.
  auto* f = cmd.target<Msg (*)()>();
  return f && *f == &QuitTask;
}

Cmd Batch(std::vector<Cmd> cmds) {
  std::vector<Cmd> kept;
  for (Cmd& c : cmds) {
    if (c) kept.push_back(std::move(c));
  }
  if (kept.empty()) return nullptr;
  // Handing back the task itself keeps a lone Quit recognisable to IsQuit.
  if (kept.size() == 1) return std::move(kept[0]);
  return [kept = std::move(kept)] { return Msg(BatchMsg{kept}); };
}

Loop::Loop(Model& model) : model_(model), inbox_(std::make_shared<Inbox>()) {}

Loop::~Loop() { Finish(); }

// Joins the workers that have ended, so that a long session does not keep
// one ended thread per task.
void Loop::Reap() {
  std::vector<std::thread::id> done;
  {
    std::lock_guard<std::mutex> lock(inbox_->mu);
    // Workers list their id in their last locked step, so the joins below wait only for a thread
    // that is about to end.
    done.swap(inbox_->done);
  }
  if (done.empty()) return;
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (std::find(done.begin(), done.end(), it->get_id()) != done.end()) {
      it->join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

void Loop::Finish() {
  if (finished_) return;
  finished_ = true;
  // Finish also runs from destructors, where an escaping exception would terminate the process.
  try {
    model_.Stop();
  } catch (...) {
  }
  {
    std::unique_lock<std::mutex> lock(inbox_->mu);
    inbox_->cv.wait_for(lock, std::chrono::milliseconds(kTaskGraceMs), [&] { return inbox_->running == 0; });
  }
  Reap();
  // What still runs ignored its cancellation: it finishes on its own
  // against the shared inbox, and nobody reads its result.
  abandoned_ = static_cast<int>(workers_.size());
  // Destroying a std::thread that is still joinable terminates the process, so the rest must be
  // detached before the clear.
  for (std::thread& t : workers_) t.detach();
  workers_.clear();
}

void Loop::Send(Msg msg) { inbox_->Push(std::move(msg)); }

void Loop::Start(Cmd cmd) {
  if (!cmd) return;
  if (IsQuit(cmd)) {
    quit_ = true;
    return;
  }
  std::shared_ptr<Inbox> inbox = inbox_;
  {
    std::lock_guard<std::mutex> lock(inbox->mu);
    // Counted before the thread exists, so that Finish cannot see zero while a task is about to
    // start.
    ++inbox->running;
  }
  auto work = [inbox, cmd = std::move(cmd)] {
    Msg m;
    try {
      m = cmd();
    } catch (...) {
      m = TaskFailedMsg{Describe(std::current_exception())};
    }
    std::lock_guard<std::mutex> lock(inbox->mu);
    if (m.has_value()) inbox->queue.push_back(std::move(m));
    inbox->done.push_back(std::this_thread::get_id());
    --inbox->running;
    inbox->cv.notify_all();
  };
  try {
    workers_.emplace_back(std::move(work));
  } catch (const std::exception& e) {
    std::lock_guard<std::mutex> lock(inbox->mu);
    // The worker never ran, so its count is taken back here; otherwise Finish would wait out the
    // whole grace.
    --inbox->running;
    inbox->queue.push_back(TaskFailedMsg{std::string("start task: ") + e.what()});
    inbox->cv.notify_all();
  }
}

Error Loop::Run(const Hooks& hooks) {
  finished_ = false;
  // Declared outside the try block, so Finish runs after the result is built, on each return and
  // after the catch.
  struct AtEnd {
    Loop* loop;
    ~AtEnd() { loop->Finish(); }
  } at_end{this};
  auto draw = [&]() -> Error {
    if (!hooks.draw) return Error();
    return hooks.draw(model_.View());
  };
  try {
    Start(model_.Init());
    if (Error err = draw()) return err;
    if (quit_) return Error();
    for (;;) {
      Msg msg;
      {
        std::unique_lock<std::mutex> lock(inbox_->mu);
        inbox_->cv.wait(lock, [&] { return !inbox_->queue.empty(); });
        // Taken out under the lock but handled after it is released, so Update can call Send
        // without deadlock.
        msg = std::move(inbox_->queue.front());
        inbox_->queue.pop_front();
      }
      if (AsMsg<QuitMsg>(msg)) return Error();
      if (auto* f = AsMsg<TaskFailedMsg>(msg)) return NewError("task failed: " + f->what);
      if (auto* b = AsMsg<BatchMsg>(msg)) {
        // The whole batch starts before quit_ is looked at: a batch of a, Quit and b starts both a
        // and b, then ends the loop.
        for (const Cmd& c : b->cmds) Start(c);
        if (quit_) return Error();
        continue;
      }
      if (hooks.observe) hooks.observe(msg);
      Start(model_.Update(msg));
      Reap();
      if (Error err = draw()) return err;
      if (quit_) return Error();
    }
  } catch (...) {
    return NewError("event loop: " + Describe(std::current_exception()));
  }
}

Error RunProgram(Model& model, const ProgramOptions& opts) {
  term::Terminal t(opts.in_fd, opts.out_fd);
  if (Error err = t.Enter({.alt_screen = opts.alt_screen, .hide_cursor = true, .bracketed_paste = true})) {
    return Wrap("open terminal", err);
  }
  Renderer renderer;
  term::Size size = t.size();
  renderer.Resize(static_cast<size_t>(size.columns), static_cast<size_t>(size.rows));
  Loop loop(model);
  // Queued before Run, so it is handled right after Init and the first draw.
  loop.Send(WindowSizeMsg{size.columns, size.rows});

  std::atomic<bool> stop{false};
  std::thread input([&] {
    while (!stop) {
      term::Event ev = t.Read(-1);
      switch (ev.kind) {
        case term::Event::Kind::Key: loop.Send(KeyMsg{std::move(ev.key)}); break;
        case term::Event::Kind::Resize: loop.Send(WindowSizeMsg{ev.size.columns, ev.size.rows}); break;
        case term::Event::Kind::Eof: loop.Send(QuitMsg{}); return;
        case term::Event::Kind::Interrupt:
        case term::Event::Kind::Timeout: break;
      }
    }
  });

  Loop::Hooks hooks;
  hooks.observe = [&](const Msg& m) {
    if (auto* w = AsMsg<WindowSizeMsg>(m)) {
      renderer.Resize(static_cast<size_t>(w->width), static_cast<size_t>(w->height));
    }
  };
  hooks.draw = [&](const std::string& view) -> Error {
    std::string bytes = renderer.Frame(view);
    if (bytes.empty()) return Error();
    return t.Write(bytes);
  };
  Error err = loop.Run(hooks);
  // Set before the interrupt, so that the input thread finds it when Read returns. The join must
  // come before Restore and before loop and t go away, since that thread uses both.
  stop = true;
  t.Interrupt();
  input.join();
  t.Restore();
  return err;
}

}  // namespace tv::ui
