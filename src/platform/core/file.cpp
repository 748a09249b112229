/*
 * Reads a whole file into memory, with small per-system wrappers for open, read and close so that
 * both systems share the loop in ReadWholeFile. Each return after a successful open closes the
 * descriptor first.
 */
#include "platform/core/file.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tv {
namespace {

#ifdef _WIN32
std::wstring Wide(const std::string& s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
  // A length of -1 makes the count include the terminating zero: "ab" gives n = 3 and a string of
  // 2. A failed conversion gives 0 and so an empty string.
  std::wstring w(n > 0 ? static_cast<size_t>(n - 1) : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, w.data(), n);
  return w;
}
int OpenRead(const std::string& path) { return _wopen(Wide(path).c_str(), _O_RDONLY | _O_BINARY); }
int ReadSome(int fd, char* buf, unsigned n) { return _read(fd, buf, n); }
void CloseFd(int fd) { _close(fd); }
#else
int OpenRead(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }
long ReadSome(int fd, char* buf, unsigned n) { return ::read(fd, buf, n); }
void CloseFd(int fd) { ::close(fd); }
#endif

}  // namespace

Result<std::string> ReadWholeFile(const std::string& path, size_t max_bytes) {
  int fd = OpenRead(path);
  if (fd < 0) return NewError("open " + path + ": " + std::strerror(errno));
  std::string out;
  char buf[64 * 1024];
  for (;;) {
    auto n = ReadSome(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first because closing may change errno.
      int e = errno;
      CloseFd(fd);
      return NewError("read " + path + ": " + std::strerror(e));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
    // Checked after the append, so out may briefly pass the limit by up to one buffer; a file of
    // exactly max_bytes is accepted.
    if (out.size() > max_bytes) {
      CloseFd(fd);
      return NewError("read " + path + ": larger than " + std::to_string(max_bytes) + " bytes");
    }
  }
  CloseFd(fd);
  return out;
}

}  // namespace tv
