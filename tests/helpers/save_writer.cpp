// Saves an API key like `tv auth set --force`, holding the save halfway
// through writing its temporary file, so the crash tests of the store can
// overlap writers or kill one inside that window.
//   tv-save-writer CONFIG_PATH KEY PAUSE_MS
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "config/config.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: tv-save-writer CONFIG_PATH KEY PAUSE_MS\n");
    return 2;
  }
  tv::config::Manager store(argv[1]);
  const int pause_ms = std::atoi(argv[3]);
  store.SetMidSaveHook([pause_ms] { std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms)); });
  if (tv::Error e = store.SaveAPIKey(argv[2])) {
    std::fprintf(stderr, "%s\n", e.Message().c_str());
    return 1;
  }
  return 0;
}
