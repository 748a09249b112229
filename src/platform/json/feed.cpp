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
  size_t readable = 0;  // the window up to here ends between tokens
  size_t shift = 0;     // moved out of the window since the reader last looked
  size_t keep = 0;      // while the reader waits: the window before this may go
  size_t have = 0;      // while the reader waits: what it has seen
  size_t want = 0;      // while the reader waits: wake it once readable + shift reaches this
  bool reader_waiting = false;
  bool keep_fresh = false;  // keep was set by the reader's current wait and not yet used
  bool closed = false;
  bool stopped = false;
  // Writer's scan of the text: inside a string, after a backslash.
  bool in_string = false, escape = false;

  // Scans text newly in the window for the last place between two tokens:
  // after a structural character, white space or a closing quote. Numbers
  // and literals have no end mark of their own, so what follows decides.
  // Only quotes (and, inside strings, backslashes) change the state, so
  // the scan jumps from one to the next and looks for the last place
  // backwards from the end of each stretch outside strings.
  void Scan(size_t from) {
    const char* text = buf.data();
    const char* p = text + from;
    const char* const end = text + size;
    size_t last = 0;
    while (p < end) {
      if (in_string) {
        if (escape) {
          escape = false;
          ++p;
          continue;
        }
        const char* q = static_cast<const char*>(std::memchr(p, '"', static_cast<size_t>(end - p)));
        const char* stop = q ? q : end;
        const char* b = static_cast<const char*>(std::memchr(p, '\\', static_cast<size_t>(stop - p)));
        if (b) {
          escape = true;
          p = b + 1;
          continue;
        }
        if (!q) break;
        in_string = false;
        p = q + 1;
        last = static_cast<size_t>(p - text);
        continue;
      }
      const char* q = static_cast<const char*>(std::memchr(p, '"', static_cast<size_t>(end - p)));
      const char* stop = q ? q : end;
      for (const char* k = stop; k > p; --k) {
        if (BetweenTokens(k[-1])) {
          last = std::max(last, static_cast<size_t>(k - text));
          break;
        }
      }
      if (!q) break;
      in_string = true;
      p = q + 1;
    }
    if (last > readable) readable = last;
  }

  static bool BetweenTokens(char c) {
    switch (c) {
      case ',': case ':': case '[': case ']': case '{': case '}':
      case ' ': case '\t': case '\n': case '\r': return true;
      default: return false;
    }
  }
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
        bool blocked = s.readable + s.shift <= s.have;
        return (s.reader_waiting && ((s.keep_fresh && s.keep > 0) || blocked)) || s.stopped;
      });
      if (s.stopped) break;
      if (s.keep_fresh && s.keep > 0) {
        std::memmove(s.buf.data(), s.buf.data() + s.keep, s.size - s.keep);
        s.size -= s.keep;
        s.readable -= s.keep;
        s.shift += s.keep;
        s.keep = 0;
      } else {
        s.buf.resize(s.buf.size() * 2);
      }
      s.keep_fresh = false;
    }
    size_t n = std::min(piece.size(), s.buf.size() - s.size);
    std::memcpy(s.buf.data() + s.size, piece.data(), n);
    size_t from = s.size;
    s.size += n;
    piece.remove_prefix(n);
    s.Scan(from);
    if (s.reader_waiting && (s.readable + s.shift >= s.want || s.size == s.buf.size())) s.readable_grew.notify_one();
  }
}

void TextFeed::Close() {
  State& s = *st_;
  std::lock_guard<std::mutex> lock(s.mu);
  s.closed = true;
  s.readable = s.size;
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
  s.reader_idle.notify_one();
  // The writer wakes the reader once enough has come; text that stops
  // short of that (a slow or stalled sender, bad bytes followed by silence)
  // is still read within one idle period.
  while (!(s.readable + s.shift > have || s.closed)) s.readable_grew.wait_for(lock, kIdleWake);
  s.reader_waiting = false;
  s.keep_fresh = false;
  s.keep = 0;
  *shift = s.shift;
  return std::string_view(s.buf.data(), s.readable);
}

size_t TextFeed::window_capacity() const {
  std::lock_guard<std::mutex> lock(st_->mu);
  return st_->buf.size();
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
