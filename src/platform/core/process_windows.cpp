/*
 * Switches the standard streams to binary and UTF-8, and rebuilds the arguments from the wide
 * command line, leaving argc and argv unused.
 */
#include "platform/core/process.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace tv {

void PrepareStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) _setmode(fd, _O_BINARY);
  SetConsoleOutputCP(CP_UTF8);
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  std::vector<std::wstring> wide = SplitCommandLine(GetCommandLineW());
  std::vector<std::string> out;
  for (size_t i = 1; i < wide.size(); ++i) {
    const std::wstring& w = wide[i];
    // This first call only measures. An empty argument measures 0 and is still added as an empty
    // string, so later arguments keep their positions.
    int len = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(len > 0 ? static_cast<size_t>(len) : 0, '\0');
    if (len > 0) WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), len, nullptr, nullptr);
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace tv
