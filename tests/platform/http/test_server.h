// An in-process HTTP server on 127.0.0.1 for the transport tests. Every
// request is recorded before the handler runs.
#pragma once

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/http/http.h"

namespace tv::http::testing {

struct SeenRequest {
  std::string method, path, target, body, version;
  httplib::Headers headers;  // case-insensitive keys
  int remote_port = -1;

  bool Has(const std::string& name) const { return headers.find(name) != headers.end(); }
  std::string Header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

class TestServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  explicit TestServer(Handler handler) : handler_(std::move(handler)) {
    auto wrapped = [this](const httplib::Request& req, httplib::Response& res) {
      Record(req);
      handler_(req, res);
    };
    svr_.Get(".*", wrapped);
    svr_.Post(".*", wrapped);
    svr_.Put(".*", wrapped);
    svr_.Patch(".*", wrapped);
    svr_.Delete(".*", wrapped);
    svr_.Options(".*", wrapped);
    // A kept-alive connection holds a server thread until it times out;
    // keep that short so a client that forgot to hang up cannot stall us.
    svr_.set_keep_alive_timeout(1);
    // Headers and body go out in separate writes; without this, Nagle and
    // the client's delayed ACK add up to 40 ms to every kept-alive answer.
    // Accepted sockets inherit the option from the listening one.
    svr_.set_socket_options([](socket_t sock) {
      httplib::default_socket_options(sock);
      int yes = 1;
      setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    });
    port_ = svr_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { svr_.listen_after_bind(); });
    while (!svr_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  ~TestServer() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      closing_ = true;
    }
    cv_.notify_all();
    // The shared transport keeps idle connections to us; the server would
    // wait for each until its keep-alive timeout.
    DefaultTransport()->CloseIdleConnections();
    svr_.stop();
    thread_.join();
  }

  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int port() const { return port_; }
  std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string URL(const std::string& path_and_query) const { return "http://" + Host() + path_and_query; }

  std::vector<SeenRequest> Seen() const {
    std::lock_guard<std::mutex> lock(mu_);
    return seen_;
  }
  size_t Count() const {
    std::lock_guard<std::mutex> lock(mu_);
    return seen_.size();
  }

  // Waits up to d inside a handler; returns early when the server shuts down,
  // so a test never waits for an abandoned slow request.
  void Sleep(std::chrono::milliseconds d) {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_for(lock, d, [this] { return closing_; });
  }

 private:
  void Record(const httplib::Request& req) {
    SeenRequest s{req.method, req.path, req.target, req.body, req.version, req.headers, req.remote_port};
    std::lock_guard<std::mutex> lock(mu_);
    seen_.push_back(std::move(s));
  }

  Handler handler_;
  httplib::Server svr_;
  int port_ = -1;
  std::thread thread_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool closing_ = false;
  std::vector<SeenRequest> seen_;
};

}  // namespace tv::http::testing
