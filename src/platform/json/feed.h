// JSON text fed from one thread to a Reader on another.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace tv::json {

// JSON text that arrives in pieces while it is read: one thread appends, a
// Reader on another thread reads. The pieces may split a token anywhere: the
// reader waits at the end of what has come and reads a split token again
// once the rest is there, so appending never looks at the text. The text is kept in
// a window that slides along: what the reader has passed makes room for what
// comes next, so a large document is never held whole.
class TextFeed {
 public:
  // expected: the announced size of the text, 0 when unknown. A waiting
  // reader is woken once at least wake_after more bytes can be read (or the
  // window is full, or the text ends): waking it for every small piece
  // costs more than the reading. Less than that is read after a short
  // pause, so a sender that slows down or stops is not waited for.
  explicit TextFeed(size_t expected, size_t wake_after = size_t{256} << 10);
  ~TextFeed();
  TextFeed(const TextFeed&) = delete;
  TextFeed& operator=(const TextFeed&) = delete;

  // Writer side. Waits while the window is full and the reader is busy.
  // Once the reader has stopped, text is dropped.
  void Append(std::string_view piece);
  // No more text will come (also after a failed transfer).
  void Close();

  // Reader side. Waits until more than `have` bytes of the window can be
  // read or the text is closed, and returns the readable window. Text before
  // `keep` is no longer needed; the window may then start later in the text,
  // by *shift bytes, which the reader subtracts from its positions.
  std::string_view WaitBeyond(size_t have, size_t keep, size_t* shift);
  // The reader needs no more text.
  void Stop();
  size_t expected() const { return expected_; }
  // Bytes the window can hold now; it grows only for a token that does not fit.
  size_t window_capacity() const;
  // How often the reader has got to the end of the text so far and asked for
  // more: a writer that waits for it shows the reader each piece on its own.
  size_t waits() const;

 private:
  struct State;
  std::unique_ptr<State> st_;
  size_t expected_;
  size_t wake_after_;
};

}  // namespace tv::json
