// Reading a document fed in pieces cut at chosen places, and three ways of
// reading it that give their result or their error as text: shared by the
// feed tests and the feed fuzz target.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/json/feed.h"
#include "platform/json/json.h"

namespace tv::json::fed {

// Shows the reader the text cut at the given places, one piece at a time:
// each piece is appended only once the reader has read all before it and
// waits, so a token split at a cut is always read in two parts.
inline std::string FedAt(std::string_view text, const std::vector<size_t>& cuts, const std::function<std::string(Reader&)>& read) {
  TextFeed feed(0, 1);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    size_t at = 0, shown = 0;
    for (size_t k = 0; k <= cuts.size(); ++k) {
      size_t end = k < cuts.size() ? cuts[k] : text.size();
      if (end <= at) continue;
      // Wait (bounded) for the reader to use up what it has.
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (feed.waits() <= shown && !done && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
      feed.Append(text.substr(at, end - at));
      ++shown;
      at = end;
    }
    feed.Close();
  });
  Reader r(feed);
  std::string got = read(r);
  done = true;
  feed.Stop();
  writer.join();
  return got;
}

// Three ways of reading a document, each giving its result or its error.
inline std::string AsValue(Reader& r) {
  Value v;
  Error e = UnmarshalFrom(r, v);
  if (!e && !r.AtEnd()) e = r.SyntaxError("after top-level value");
  return e ? "error: " + e.Message() : Encode(v);
}
inline std::string Skipped(Reader& r) {
  Error e = r.Skip();
  return e ? "error: " + e.Message() : "skipped, at end: " + std::to_string(r.AtEnd());
}
inline std::string AsRaw(Reader& r) {
  std::string_view raw;
  Error e = r.ReadRaw(raw);
  return e ? "error: " + e.Message() : std::string(raw);
}

}  // namespace tv::json::fed
