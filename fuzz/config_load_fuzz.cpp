// libFuzzer target for the configuration loader: any file content gives
// settings or an error, never a crash; the settings of an accepted file
// survive being stored and loaded again.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/config.h"
#include "fuzz_check.h"

using namespace tv;

namespace {

const std::string& Dir() {
  static const std::string dir = [] {
    // In memory when possible: every write of the store syncs its file.
    char shm[] = "/dev/shm/tv-fuzz-config-XXXXXX";
    char tmp[] = "/tmp/tv-fuzz-config-XXXXXX";
    const char* d = mkdtemp(shm);
    if (!d) d = mkdtemp(tmp);
    ::unsetenv("TERVANO_API_KEY");
    ::unsetenv("TERVANO_BASE_URL");
    ::unsetenv("TERVANO_MCP_URL");
    return std::string(d ? d : "/tmp");
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string path = Dir() + "/config.json";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  config::Manager m(path);
  auto loaded = m.Load();
  auto resolved = m.Resolve();
  FUZZ_CHECK(loaded.ok() == resolved.ok(), text, loaded.ok() ? resolved.error().Message() : loaded.error().Message());
  auto stored = m.loadStored();
  if (!loaded) {
    FUZZ_CHECK(loaded.error().Message().size() < 1000, text, loaded.error().Message().substr(0, 1000));
    return 0;
  }
  if (!stored) return 0;
  // What was read can be written back and reads the same.
  const std::string copy_path = Dir() + "/copy.json";
  config::Manager copy(copy_path);
  Error e = copy.writeStored(*stored);
  FUZZ_CHECK(!e, text, e ? e.Message() : "");
  auto again = copy.loadStored();
  FUZZ_CHECK(again.ok(), text, again.ok() ? "" : again.error().Message());
  FUZZ_CHECK(again->APIKey == stored->APIKey && again->BaseURL == stored->BaseURL && again->MCPURL == stored->MCPURL,
             text, again->APIKey);
  return 0;
}
