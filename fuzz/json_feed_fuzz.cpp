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
#include "../tests/platform/json/fed_reads.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const unsigned step = data[0];
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  // Cuts every (step % 16) + 1 bytes from an offset of step / 16: a token
  // of any length meets cuts at any place within it.
  std::vector<size_t> cuts;
  for (size_t at = step / 16; at < text.size(); at += step % 16 + 1) cuts.push_back(at);
  using namespace tv::json;
  for (auto read : {fed::AsValue, fed::Skipped, fed::AsRaw}) {
    Reader whole(text);
    std::string want = read(whole);
    std::string got = fed::FedAt(text, cuts, read);
    FUZZ_CHECK(got == want, text, want + " vs fed " + got);
  }
  return 0;
}
