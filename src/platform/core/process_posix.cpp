/*
 * Ignores SIGPIPE and copies argv past the program name; argc 0 gives an empty list.
 */
#include "platform/core/process.h"

#include <csignal>

namespace tv {

void PrepareStandardStreams() { std::signal(SIGPIPE, SIG_IGN); }

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

}  // namespace tv
