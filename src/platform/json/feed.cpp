#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/json/feed.h"
#include "platform/json/reader.h"

namespace tv::json {
namespace {

// The window starts this large and grows only for a token that does not fit.
constexpr size_t kWindow = size_t{1} << 20;
// How long a waiting reader leaves text that has come unread.
constexpr auto kIdleWake = std::chrono::milliseconds(20);

}  // namespace

struct TextFeed::State {
  std::mutex mu;
  std::condition_variable readable_grew;  // the reader waits on it
  std::condition_variable reader_idle;    // the writer waits on it for room
  std::vector<char> buf;
  size_t size = 0;      // bytes of the window in use
  size_t shift = 0;     // moved out of the window since the reader last looked
  size_t keep = 0;      // while the reader waits: the window before this may go
  size_t have = 0;      // while the reader waits: what it has seen
  size_t want = 0;      // while the reader waits: wake it once readable + shift reaches this
  bool reader_waiting = false;
  bool keep_fresh = false;  // keep was set by the reader's current wait and not yet used
  bool closed = false;
  bool stopped = false;
  size_t waits = 0;
};

TextFeed::TextFeed(size_t expected, size_t wake_after)
    : st_(std::make_unique<State>()), expected_(expected), wake_after_(wake_after) {
  st_->buf.resize(expected && expected < kWindow ? expected : kWindow);
}

TextFeed::~TextFeed() = default;

void TextFeed::Append(std::string_view piece) {
  State& s = *st_;
  std::unique_lock<std::mutex> lock(s.mu);
  while (!piece.empty() && !s.stopped) {
    if (s.size == s.buf.size()) {
      // Full. Room can only be made while the reader is not reading: from
      // what its current wait says it no longer needs, once; or, when it
      // cannot go on without more text than the window holds (one very
      // long token), by a larger window. A reader that can go on is left
      // to read and wait again.
      s.readable_grew.notify_one();
      s.reader_idle.wait(lock, [&] {
        bool blocked = s.size + s.shift <= s.have;
        return (s.reader_waiting && ((s.keep_fresh && s.keep > 0) || blocked)) || s.stopped;
      });
      if (s.stopped) break;
      if (s.keep_fresh && s.keep > 0) {
        std::memmove(s.buf.data(), s.buf.data() + s.keep, s.size - s.keep);
        s.size -= s.keep;
        s.shift += s.keep;
        s.keep = 0;
      } else {
        s.buf.resize(s.buf.size() * 2);
      }
      s.keep_fresh = false;
    }
    size_t n = std::min(piece.size(), s.buf.size() - s.size);
    std::memcpy(s.buf.data() + s.size, piece.data(), n);
    s.size += n;
    piece.remove_prefix(n);
    if (s.reader_waiting && (s.size + s.shift >= s.want || s.size == s.buf.size())) s.readable_grew.notify_one();
  }
}

void TextFeed::Close() {
  State& s = *st_;
  std::lock_guard<std::mutex> lock(s.mu);
  s.closed = true;
  s.readable_grew.notify_one();
}

std::string_view TextFeed::WaitBeyond(size_t have, size_t keep, size_t* shift) {
  State& s = *st_;
  std::unique_lock<std::mutex> lock(s.mu);
  s.keep = std::min(keep, s.size);
  s.shift = 0;
  s.have = have;
  s.want = have + wake_after_;
  s.reader_waiting = true;
  s.keep_fresh = true;
  ++s.waits;
  s.reader_idle.notify_one();
  // The writer wakes the reader once enough has come; text that stops
  // short of that (a slow or stalled sender, bad bytes followed by silence)
  // is still read within one idle period.
  while (!(s.size + s.shift > have || s.closed)) s.readable_grew.wait_for(lock, kIdleWake);
  s.reader_waiting = false;
  s.keep_fresh = false;
  s.keep = 0;
  *shift = s.shift;
  return std::string_view(s.buf.data(), s.size);
}

size_t TextFeed::window_capacity() const {
  std::lock_guard<std::mutex> lock(st_->mu);
  return st_->buf.size();
}

size_t TextFeed::waits() const {
  std::lock_guard<std::mutex> lock(st_->mu);
  return st_->waits;
}

void TextFeed::Stop() {
  State& s = *st_;
  std::lock_guard<std::mutex> lock(s.mu);
  s.stopped = true;
  s.reader_idle.notify_one();
}

}  // namespace tv::json

namespace tv::json {

size_t Reader::remaining() const {
  size_t at = base_ + pos_, total = base_ + s_.size();
  if (feed_ && feed_->expected() > total) total = feed_->expected();
  return total > at ? total - at : 0;
}

}  // namespace tv::json
