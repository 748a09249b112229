// A loopback HTTP server for tests: answers every GET and POST through one
// scripted handler and records what it received.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tvtest {

struct Seen {
  std::string method;
  std::string path;
  std::string target;  // path and query as sent
  httplib::Params params;
  httplib::Headers headers;
  std::string body;

  bool has_header(const std::string& name) const { return headers.count(name) > 0; }
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

class ScriptServer {
 public:
  // n is the zero-based number of the request.
  using Script = std::function<void(const httplib::Request&, httplib::Response&, int n)>;

  explicit ScriptServer(Script script, const std::string& bind = "127.0.0.1") : script_(std::move(script)) {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
      int n;
      {
        std::lock_guard<std::mutex> lock(mu_);
        n = static_cast<int>(seen_.size());
        seen_.push_back({req.method, req.path, req.target, req.params, req.headers, req.body});
      }
      script_(req, res, n);
    };
    server_.Get(".*", handler);
    server_.Post(".*", handler);
    // One request per connection: a pooled idle connection would hold stop() for the keep-alive timeout.
    server_.set_keep_alive_max_count(1);
    port_ = server_.bind_to_any_port(bind);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 500 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ~ScriptServer() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  ScriptServer(const ScriptServer&) = delete;
  ScriptServer& operator=(const ScriptServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& host = "127.0.0.1") const { return "http://" + host + ":" + std::to_string(port_); }

  int count() {
    std::lock_guard<std::mutex> lock(mu_);
    return static_cast<int>(seen_.size());
  }
  std::vector<Seen> seen() {
    std::lock_guard<std::mutex> lock(mu_);
    return seen_;
  }
  Seen last() {
    std::lock_guard<std::mutex> lock(mu_);
    return seen_.empty() ? Seen{} : seen_.back();
  }

 private:
  Script script_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = -1;
  std::mutex mu_;
  std::vector<Seen> seen_;
};

// A script that answers every request with the same status and JSON body.
inline ScriptServer::Script Always(int status, std::string body) {
  return [status, body](const httplib::Request&, httplib::Response& res, int) {
    res.status = status;
    res.set_content(body, "application/json");
  };
}

}  // namespace tvtest
