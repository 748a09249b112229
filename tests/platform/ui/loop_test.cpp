/*
 * Runs the message loop with a model that logs what it receives, and checks message order, the
 * thread used, the frames drawn and how a run ends. A command runs as a task, the message it
 * returns goes to Update, and Update may return the next command; a draw follows each message.
 * Quit ends the run normally, while an exception or a draw error ends it with an Error. The last
 * test does the same through RunProgram on a test terminal.
 */
#include "platform/ui/loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "platform/term/terminal.h"
#include "platform/term/test_terminal.h"

namespace tv::ui {
namespace {

struct Loaded {
  int value;
};
// Carries no data; its arrival makes the model in the failure test throw.
struct Boom {};

// Records what reaches it and on which thread.
class Recorder : public Model {
 public:
  std::vector<std::string> seen;
  std::thread::id update_thread;
  bool other_thread = false;
  Cmd init;
  // Runs after the message has been recorded, so a key that quits or throws still appears in seen.
  std::function<Cmd(const Msg&)> on;

  Cmd Init() override { return init; }
  Cmd Update(const Msg& m) override {
    // A default-constructed id belongs to no thread, so it marks the first call. That call fixes
    // the thread which later calls are compared with.
    if (update_thread == std::thread::id()) update_thread = std::this_thread::get_id();
    if (update_thread != std::this_thread::get_id()) other_thread = true;
    if (auto* l = AsMsg<Loaded>(m)) seen.push_back("loaded " + std::to_string(l->value));
    if (auto* k = AsMsg<KeyMsg>(m)) seen.push_back("key " + k->Name());
    if (auto* w = AsMsg<WindowSizeMsg>(m)) seen.push_back("size " + std::to_string(w->width));
    return on ? on(m) : nullptr;
  }
  // The view is the number of recorded entries, so a drawn frame tells how many had arrived before
  // it.
  std::string View() const override { return std::to_string(seen.size()); }
};

Cmd Load(int v) {
  // Captures v by value because the task runs after Load has returned.
  return [v] { return Msg(Loaded{v}); };
}

TEST(Loop, TasksComeBackAsMessagesOnTheLoopThread) {
  Recorder m;
  m.init = Batch({Load(1), nullptr, Load(2)});
  m.on = [](const Msg& msg) -> Cmd {
    // Message 2 starts the task for message 3, and message 3 quits, so the run ends once the chain
    // is complete.
    if (auto* l = AsMsg<Loaded>(msg); l && l->value == 2) return Load(3);
    if (auto* l = AsMsg<Loaded>(msg); l && l->value == 3) return Quit();
    return nullptr;
  };
  // Make sure 1 arrives before 2 finishes the chain: 2 waits for it.
  std::atomic<bool> one{false};
  // The tasks refer to the local flag, which is declared before the loop and therefore outlives
  // it.
  m.init = Batch({[&] {
                    one = true;
                    return Msg(Loaded{1});
                  },
                  [&] {
                    while (!one) std::this_thread::yield();
                    // The flag is set before the first task returns its message, so the pause
                    // gives that message time to be queued ahead of this one.
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    return Msg(Loaded{2});
                  }});
  Loop loop(m);
  std::vector<std::string> frames;
  Error err = loop.Run({.draw = [&](const std::string& v) {
                          frames.push_back(v);
                          // An empty Error tells the loop to go on.
                          return Error();
                        },
                        .observe = nullptr});
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(m.seen, (std::vector<std::string>{"loaded 1", "loaded 2", "loaded 3"}));
  EXPECT_FALSE(m.other_thread);
  EXPECT_EQ(frames, (std::vector<std::string>{"0", "1", "2", "3"}));  // after Init and every message
}

TEST(Loop, SentMessagesAndQuit) {
  Recorder m;
  m.on = [](const Msg& msg) -> Cmd {
    if (auto* k = AsMsg<KeyMsg>(msg); k && k->Name() == "q") return Quit();
    return nullptr;
  };
  Loop loop(m);
  // Messages sent before Run wait in the queue and are handled in the order they were sent.
  loop.Send(WindowSizeMsg{80, 24});
  loop.Send(KeyMsg{{term::KeyType::Rune, "j", false}});
  loop.Send(KeyMsg{{term::KeyType::Rune, "q", false}});
  loop.Send(KeyMsg{{term::KeyType::Rune, "x", false}});  // after quit: never seen
  ASSERT_FALSE(loop.Run({}));
  EXPECT_EQ(m.seen, (std::vector<std::string>{"size 80", "key j", "key q"}));
}

TEST(Loop, BatchDropsEmptyTasks) {
  // The result depends on how many tasks remain after the empty ones are dropped: none gives an
  // empty command, one gives a command that returns that task's own message, and more give a
  // BatchMsg that holds them.
  EXPECT_FALSE(Batch({}));
  EXPECT_FALSE(Batch({nullptr, nullptr}));
  Cmd one = Batch({nullptr, Load(7)});
  ASSERT_TRUE(one);
  Msg got = one();
  ASSERT_NE(AsMsg<Loaded>(got), nullptr);
  EXPECT_EQ(AsMsg<Loaded>(got)->value, 7);
  Cmd two = Batch({Load(1), Load(2)});
  Msg batch = two();
  auto* b = AsMsg<BatchMsg>(batch);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->cmds.size(), 2u);
}

TEST(Loop, FailuresEndTheLoopWithAnError) {
  struct Case {
    const char* name;
    Cmd init;
    bool throw_in_update;
    std::string want;
  };
  // The exception must come back as the Error from Run, and the prefix tells where it was thrown:
  // in a task or in Update.
  const Case cases[] = {
      {"task throws", [] () -> Msg { throw std::runtime_error("bad row"); }, false, "task failed: bad row"},
      {"update throws", [] { return Msg(Boom{}); }, true, "event loop: boom"},
  };
  for (const Case& c : cases) {
    Recorder m;
    m.init = c.init;
    if (c.throw_in_update) {
      m.on = [](const Msg& msg) -> Cmd {
        if (AsMsg<Boom>(msg)) throw std::runtime_error("boom");
        return nullptr;
      };
    }
    Loop loop(m);
    Error err = loop.Run({});
    ASSERT_TRUE(err) << c.name;
    EXPECT_EQ(err.Message(), c.want) << c.name;
  }
}

TEST(Loop, DrawErrorEndsTheLoop) {
  Recorder m;
  Loop loop(m);
  // The model starts no task and nothing is sent, so the first frame already fails. Its error
  // comes back without a prefix.
  Error err = loop.Run({.draw = [](const std::string&) { return NewError("write terminal: broken pipe"); },
                        .observe = nullptr});
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "write terminal: broken pipe");
}

// The whole program on a terminal: alternate screen in and out, keys in,
// the terminal mode back afterwards, also when a task throws.
TEST(RunProgram, OnATerminal) {
  for (bool fail : {false, true}) {
    SCOPED_TRACE(fail);
    tv::testing::TestTerminal tty;
    ASSERT_TRUE(tty.ok());
#ifdef _WIN32
    const int width = tty.WindowSize().first;  // the console's own
    ASSERT_GT(width, 0);
#else
    const int width = 40;
    // Gives the terminal a known size, so the first message can be checked as "size 40".
    struct winsize ws{};
    ws.ws_col = 40;
    ws.ws_row = 10;
    ASSERT_EQ(ioctl(tty.in_fd(), TIOCSWINSZ, &ws), 0);
#endif

    Recorder m;
    m.on = [fail](const Msg& msg) -> Cmd {
      auto* k = AsMsg<KeyMsg>(msg);
      if (!k) return nullptr;
      if (k->Name() == "q") return Quit();
      if (fail && k->Name() == "x") return []() -> Msg { throw std::runtime_error("lost"); };
      return nullptr;
    };
    Error err;
    // RunProgram blocks until the program ends, so it needs its own thread while this one types.
    // err and the model are read after the join, when that thread can no longer write them.
    std::thread th(
        [&] { err = RunProgram(m, {.in_fd = tty.in_fd(), .out_fd = tty.out_fd(), .alt_screen = true}); });
    std::string out;
    auto drain = [&](std::string_view until) {
      // The number of tries is limited, so text that does not arrive fails a check below instead
      // of looping forever.
      for (int i = 0; i < 100 && out.find(until) == std::string::npos; ++i) out += tty.Drain(until, 50);
    };
    // Waits until the program has taken over the screen before keys are typed. The bytes after "j"
    // are the sequence for the up arrow.
    drain(term::kAltScreenOn);
    tty.Type("j\x1b[A");
    drain("\x1b[1;1H3");  // size, j, up: three messages drawn
    tty.Type(fail ? "x" : "q");
    th.join();
    drain(term::kAltScreenOff);
    EXPECT_EQ(m.seen, (std::vector<std::string>{"size " + std::to_string(width), "key j", "key up",
                                                fail ? "key x" : "key q"}));
    EXPECT_NE(out.find(term::kAltScreenOff), std::string::npos);
    EXPECT_NE(out.find(term::kCursorShow), std::string::npos);
    if (fail) {
      EXPECT_EQ(err.Message(), "task failed: lost");
    } else {
      EXPECT_FALSE(err) << err.Message();
    }
    EXPECT_TRUE(tty.Cooked());
  }
}

}  // namespace
}  // namespace tv::ui
