// A one-line activity indicator for a wait that may be long: it appears on a
// terminal only once the wait has lasted `delay`, turns a bar and shows how
// many bytes have arrived, and is erased when stopped, so the line is left as
// it was found. Plain ASCII and a carriage return only: every console
// understands them.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace tv::term {

class Spinner {
 public:
  // Draws on fd (not owned) with label, counting *received (may be null).
  Spinner(int fd, std::string label, std::chrono::milliseconds delay, const std::atomic<uint64_t>* received,
          std::chrono::milliseconds frame = std::chrono::milliseconds(100));
  ~Spinner();
  Spinner(const Spinner&) = delete;
  Spinner& operator=(const Spinner&) = delete;

  // Ends the indicator and erases its line if it was shown. Idempotent.
  void Stop();

 private:
  void Loop();
  std::string Line(int frame) const;

  int fd_;
  std::string label_;
  std::chrono::milliseconds delay_, frame_;
  const std::atomic<uint64_t>* received_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::thread thread_;
};

// "512 B", "12.3 KB", "4.5 MB", "1.2 GB" (powers of 1024).
std::string FormatBytes(uint64_t n);

}  // namespace tv::term
