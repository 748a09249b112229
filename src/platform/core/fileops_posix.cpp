// The file-system calls on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/core/fileops.h"
#include "platform/core/fileops_system.h"

namespace tv::fs {

const char sys::kSep = '/';
bool sys::IsSep(char c) { return c == '/'; }
// MkdirAll needs no special case here: its climb ends at "/" because that already exists as a
// directory.
bool sys::IsVolumeRoot(std::string_view) { return false; }

bool sys::IsDir(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool sys::Exists(const std::string& path, bool& is_dir) {
  struct stat st;
  // Any failed stat counts as absent, including a dangling symbolic link or a parent that may not
  // be searched; is_dir is then left unset.
  if (::stat(path.c_str(), &st) != 0) return false;
  is_dir = S_ISDIR(st.st_mode);
  return true;
}

int sys::OpenRegularFile(const std::string& path, Error& err) {
  // O_NONBLOCK lets the open of a FIFO return without a writer, and O_NOCTTY keeps a terminal from
  // becoming the controlling one.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    err = Fail("open", path, errno);
    return -1;
  }
  struct stat st;
  // Asking the descriptor instead of the path means the file checked is the one read, even if the
  // name is replaced meanwhile.
  if (::fstat(fd, &st) != 0) {
    int e = errno;
    ::close(fd);
    err = Fail("stat", path, e);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    // A directory can be opened read-only, so it is caught only here. It gets an OSError with
    // EISDIR; other kinds get a plain error without an errno.
    err = S_ISDIR(st.st_mode) ? Fail("read", path, EISDIR) : NewError("read " + path + ": not a regular file");
    return -1;
  }
  return fd;
}

// Without O_NONBLOCK, opening a FIFO waits until a writer appears, which suits input piped in by
// name.
int sys::OpenRead(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

// O_EXCL also fails on a symbolic link, dangling or not, so nothing planted
// under the name is ever written through.
int sys::OpenExclusive(const std::string& path) {
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

long sys::ReadFd(int fd, char* buf, size_t n) { return static_cast<long>(::read(fd, buf, n)); }
long sys::WriteFd(int fd, const char* buf, size_t n) { return static_cast<long>(::write(fd, buf, n)); }
int sys::CloseFd(int fd) { return ::close(fd); }

int sys::SyncFd(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return -1;
  }
  return 0;
}

// The process umask still clears bits from mode.
int sys::MakeDir(const std::string& path, int mode) { return ::mkdir(path.c_str(), static_cast<mode_t>(mode)); }
int sys::Unlink(const std::string& path) { return ::unlink(path.c_str()); }

// Works on the text alone, keeping a stack of parts: "a//b/../c/" pushes a and b, pops b at "..",
// pushes c and gives "a/c". Symbolic links are not followed, so the result may name another place
// when a part before ".." is a link.
std::string Clean(std::string_view path) {
  if (path.empty()) return ".";
  bool rooted = path[0] == '/';
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    i = j + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '/';
    out += parts[k];
  }
  // Parts may cancel out completely, as in "a/..", which leaves the current folder.
  return out.empty() ? "." : out;
}

std::string Getenv(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  return v ? std::string(v) : std::string();
}

Result<std::string> UserConfigDir() {
#if defined(__APPLE__)
  std::string home = Getenv("HOME");
  if (home.empty()) return NewError("$HOME is not defined");
  return home + "/Library/Application Support";
#else
  std::string xdg = Getenv("XDG_CONFIG_HOME");
  if (!xdg.empty() && xdg[0] == '/') return xdg;
  std::string home = Getenv("HOME");
  if (home.empty()) return NewError("neither $XDG_CONFIG_HOME nor $HOME are defined");
  return home + "/.config";
#endif
}

// The target is replaced in one step, so readers see the old file or the new one. Both names must
// lie on the same file system, or the call fails with EXDEV.
Error Rename(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return MakeError<OSError>("rename", from, errno, to);
  return {};
}

}  // namespace tv::fs
