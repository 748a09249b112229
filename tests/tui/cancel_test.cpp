// Leaving or refreshing the browser stops its requests: against a loopback
// server that accepts and never answers, quitting ends the loop with no task
// left behind and the server sees every connection closed; a refresh closes
// the old requests while the browser goes on.
#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tui/browser.h"

namespace tvtest {
namespace {

using namespace tv::tui;
using Clock = std::chrono::steady_clock;

// Accepts connections on 127.0.0.1, reads what comes and never answers;
// counts connections opened and closed by the client. Every wait is bounded.
class StallServer {
 public:
  StallServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), n) != 0 || listen(fd_, 16) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
      return;
    }
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~StallServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (int c : conns_) close(c);
    if (fd_ >= 0) close(fd_);
  }
  int port() const { return port_; }
  int opened() const { return opened_; }
  int closed() const { return closed_; }

  // Until pred holds, at most `limit`.
  template <class Pred>
  static bool WaitFor(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto end = Clock::now() + limit;
    while (!pred()) {
      if (Clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

 private:
  void Serve() {
    auto end = Clock::now() + std::chrono::seconds(30);
    std::vector<bool> open;
    while (!stop_ && Clock::now() < end) {
      std::vector<pollfd> fds{{fd_, POLLIN, 0}};
      for (size_t i = 0; i < conns_.size(); ++i) fds.push_back({open[i] ? conns_[i] : -1, POLLIN, 0});
      if (poll(fds.data(), fds.size(), 20) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        int c = accept(fd_, nullptr, nullptr);
        if (c >= 0) {
          conns_.push_back(c);
          open.push_back(true);
          ++opened_;
        }
      }
      for (size_t i = 1; i < fds.size(); ++i) {
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buf[4096];
        if (read(fds[i].fd, buf, sizeof buf) <= 0) {
          open[i - 1] = false;
          ++closed_;
        }
      }
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::vector<int> conns_;
  std::atomic<int> opened_{0}, closed_{0};
};

tv::ui::KeyMsg Key(const std::string& name) {
  tv::ui::KeyMsg k;
  if (name == "ctrl+c") {
    k.key.type = tv::term::KeyType::CtrlC;
  } else {
    k.key.type = tv::term::KeyType::Rune;
    k.key.text = name;
  }
  return k;
}

TEST(BrowserTasks, LeavingOrRefreshingStopsStalledRequests) {
  struct Case {
    const char* name;
    bool session;            // the four-screen session rather than one screen
    std::vector<std::string> before_quit;  // keys pressed once both requests hang
  } cases[] = {
      {"q", false, {}},
      {"ctrl+c", true, {}},
      {"r then q", false, {"r"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StallServer server;
    ASSERT_GT(server.port(), 0);
    Dependencies deps;
    deps.Client = std::make_shared<const tv::tervano::Client>(
        tv::tervano::NewClient("http://127.0.0.1:" + std::to_string(server.port()), "key", "env", false));
    deps.FilterJSON = "{}";
    browserModel screen = browserSession::MakeScreen(ScreenKind::Markets, deps);
    browserSession session(deps, ScreenKind::Markets);
    tv::ui::Model& model = c.session ? static_cast<tv::ui::Model&>(session) : screen;

    tv::ui::Loop loop(model);
    tv::Error err;
    std::atomic<bool> ended{false};
    std::thread run([&] {
      err = loop.Run({});
      ended = true;
    });
    // The first page and the quota hang on the server.
    ASSERT_TRUE(StallServer::WaitFor([&] { return server.opened() >= 2; }));
    for (const auto& k : c.before_quit) {
      loop.Send(Key(k));
      // The old requests close, new ones open, and the browser goes on.
      EXPECT_TRUE(StallServer::WaitFor([&] { return server.closed() >= 2 && server.opened() >= 4; }));
      EXPECT_FALSE(ended);
    }
    loop.Send(Key(c.name == std::string("ctrl+c") ? "ctrl+c" : "q"));
    bool stopped = StallServer::WaitFor([&] { return ended.load(); });
    if (!stopped) loop.Send(tv::ui::QuitMsg{});
    run.join();
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(err) << err.Message();
    // No task outlived the loop, and the server holds no open request.
    EXPECT_EQ(loop.abandoned(), 0);
    EXPECT_TRUE(StallServer::WaitFor([&] { return server.closed() == server.opened(); }))
        << server.closed() << " of " << server.opened() << " closed";
  }
}

}  // namespace
}  // namespace tvtest
#endif
