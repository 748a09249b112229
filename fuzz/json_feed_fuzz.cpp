// libFuzzer target for reading JSON as it arrives: the first byte of the
// input chooses where the rest is cut into pieces, and a reader shown the
// pieces one by one (each only once it has read all before it) must give
// what a reader over the whole text gives: the same value, the same skip,
// the same raw text, the same error message.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fuzz_check.h"
#include "platform/json/feed.h"
#include "platform/json/json.h"

namespace {

using namespace tv;
using namespace tv::json;

std::string AsValue(Reader& r) {
  Value v;
  Error e = UnmarshalFrom(r, v);
  if (!e && !r.AtEnd()) e = r.SyntaxError("after top-level value");
  return e ? "error: " + e.Message() : Encode(v);
}
std::string Skipped(Reader& r) {
  Error e = r.Skip();
  return e ? "error: " + e.Message() : "skipped";
}
std::string AsRaw(Reader& r) {
  std::string_view raw;
  Error e = r.ReadRaw(raw);
  return e ? "error: " + e.Message() : std::string(raw);
}

template <class Read>
std::string Fed(std::string_view text, const std::vector<size_t>& cuts, Read read) {
  TextFeed feed(0, 1);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    size_t at = 0, shown = 0;
    for (size_t k = 0; k <= cuts.size(); ++k) {
      size_t end = k < cuts.size() ? cuts[k] : text.size();
      if (end <= at) continue;
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const unsigned step = data[0];
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  // Cuts every (step % 16) + 1 bytes from an offset of step / 16: a token
  // of any length meets cuts at any place within it.
  std::vector<size_t> cuts;
  for (size_t at = step / 16; at < text.size(); at += step % 16 + 1) cuts.push_back(at);
  for (auto read : {AsValue, Skipped, AsRaw}) {
    Reader whole(text);
    std::string want = read(whole);
    std::string got = Fed(text, cuts, read);
    FUZZ_CHECK(got == want, text, want + " vs fed " + got);
  }
  return 0;
}
