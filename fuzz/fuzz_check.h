// The check macro the fuzz targets share: a failed invariant aborts with
// the input, so libFuzzer keeps it as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/core/strings.h"

namespace fuzzcheck {

[[noreturn]] inline void Fail(const char* what, std::string_view input, std::string_view detail) {
  std::fprintf(stderr, "CHECK failed: %s\ninput: %s\ndetail: %s\n", what, tv::Quote(input).c_str(),
               tv::Quote(detail).c_str());
  std::abort();
}

}  // namespace fuzzcheck

#define FUZZ_CHECK(cond, input, detail)                          \
  do {                                                           \
    if (!(cond)) fuzzcheck::Fail(#cond, (input), (detail));      \
  } while (0)
