/*
 * Shows a progress line on a file descriptor from a background thread while other work runs. The
 * constructor starts Loop, which waits out the delay and then redraws one line per frame until
 * Stop sets stop_ under the mutex and joins. An operation that ends within the delay leaves no
 * output.
 */
#include "platform/term/spinner.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>

#include "platform/term/system.h"

namespace tv::term {
namespace {

// Best effort: a terminal that cannot be written to loses only the indicator.
void WriteAll(int fd, const std::string& s) {
  const char* p = s.data();
  size_t n = s.size();
  while (n > 0) {
    long w = sys::WriteFd(fd, p, n);
    // An interrupted write is retried; a partial one continues from where it stopped.
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

}  // namespace

std::string FormatBytes(uint64_t n) {
  static const char* const kUnits[] = {"KB", "MB", "GB", "TB"};
  if (n < 1024) return std::to_string(n) + " B";
  double v = static_cast<double>(n) / 1024;
  size_t unit = 0;
  // 1048576 bytes give v = 1024, which becomes 1.0 MB; beyond the last unit the number just keeps
  // growing.
  while (v >= 1024 && unit + 1 < std::size(kUnits)) {
    v /= 1024;
    ++unit;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f %s", v, kUnits[unit]);
  return buf;
}

Spinner::Spinner(int fd, std::string label, std::chrono::milliseconds delay, const std::atomic<uint64_t>* received,
                 std::chrono::milliseconds frame)
    : fd_(fd), label_(std::move(label)), delay_(delay), frame_(frame), received_(received) {
  // Started in the body, once the members that Loop uses are initialized.
  thread_ = std::thread([this] { Loop(); });
}

Spinner::~Spinner() { Stop(); }

void Spinner::Stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  // The join lets the line be erased before the caller prints, and the joinable test allows a
  // second Stop, as from the destructor.
  if (thread_.joinable()) thread_.join();
}

std::string Spinner::Line(int frame) const {
  static const char kBar[] = {'|', '/', '-', '\\'};
  std::string line = "\r";
  line += kBar[frame % 4];
  line += ' ';
  line += label_;
  if (received_) line += " (" + FormatBytes(received_->load(std::memory_order_relaxed)) + " received)";
  return line;
}

void Spinner::Loop() {
  std::unique_lock<std::mutex> lock(mu_);
  if (cv_.wait_for(lock, delay_, [this] { return stop_; })) return;
  size_t widest = 0;
  for (int frame = 0; !stop_; ++frame) {
    std::string line = Line(frame);
    // Blanks over what a longer earlier line left behind.
    size_t width = line.size() - 1;
    if (width < widest) line.append(widest - width, ' ');
    widest = std::max(widest, width);
    WriteAll(fd_, line);
    cv_.wait_for(lock, frame_, [this] { return stop_; });
  }
  WriteAll(fd_, "\r" + std::string(widest, ' ') + "\r");
}

}  // namespace tv::term
