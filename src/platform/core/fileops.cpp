// The portable half of the file-system wrappers; each system's calls are
// in fileops_posix.cpp or fileops_windows.cpp.
#include "platform/core/fileops.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>

#include "platform/core/fileops_system.h"

namespace tv::fs {

using sys::IsSep;
using sys::kSep;

std::string OSError::Message() const {
  std::string text = std::strerror(errno_);
  // C libraries capitalise the first word; our messages are lower case.
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z'))
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  std::string out = op_ + " " + path_;
  if (!path2_.empty()) out += " " + path2_;
  return out + ": " + text;
}

bool OSError::NotExist() const { return errno_ == ENOENT; }

Error Fail(std::string op, const std::string& path, int err) {
  return MakeError<OSError>(std::move(op), path, err);
}

namespace {

uint32_t DefaultRandom() {
  thread_local std::mt19937 gen([] {
    // Names only need to differ between concurrent writers; when the system
    // source is unavailable (no descriptors left, say) the clock and the
    // address of this thread's state still separate them.
    uint64_t fallback = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                        reinterpret_cast<uintptr_t>(&fallback);
    try {
      std::random_device rd;
      std::seed_seq seq{rd(), rd(), rd(), rd()};
      return std::mt19937(seq);
    } catch (...) {
      std::seed_seq seq{static_cast<uint32_t>(fallback), static_cast<uint32_t>(fallback >> 32)};
      return std::mt19937(seq);
    }
  }());
  return static_cast<uint32_t>(gen());
}

// Reads fd to its end into out, closing it. 0, errno of a failed read, or
// -1 once more than max_size bytes arrived (reading stops there, so an
// endless source cannot fill the memory).
int ReadToEnd(int fd, std::string& out, size_t max_size) {
  out.clear();
  char buf[64 * 1024];
  int status = 0;
  for (;;) {
    long n = sys::ReadFd(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      status = errno;
      break;
    }
    if (n == 0) break;
    if (out.size() + static_cast<size_t>(n) > max_size) {
      status = -1;
      break;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  sys::CloseFd(fd);
  if (status != 0) out.clear();
  return status;
}

std::string TooLarge(const std::string& path, size_t max_size) {
  return "read " + path + ": larger than " + std::to_string(max_size) + " bytes";
}

}  // namespace

std::string Dir(std::string_view path) {
  size_t i = path.size();
  while (i > 0 && !IsSep(path[i - 1])) --i;
  return Clean(path.substr(0, i));
}

std::string Join(std::string_view a, std::string_view b) {
  if (a.empty()) return Clean(b);
  std::string s(a);
  s += kSep;
  s += b;
  return Clean(s);
}

Error ReadFile(const std::string& path, std::string& out, size_t max_size) {
  out.clear();
  Error err;
  int fd = sys::OpenRegularFile(path, err);
  if (fd < 0) return err;
  int status = ReadToEnd(fd, out, max_size);
  if (status > 0) return Fail("read", path, status);
  if (status < 0) return NewError(TooLarge(path, max_size));
  return {};
}

Result<std::string> ReadWholeFile(const std::string& path, size_t max_bytes) {
  int fd = sys::OpenRead(path);
  if (fd < 0) return NewError("open " + path + ": " + std::strerror(errno));
  std::string out;
  int status = ReadToEnd(fd, out, max_bytes);
  if (status > 0) return NewError("read " + path + ": " + std::strerror(status));
  if (status < 0) return NewError(TooLarge(path, max_bytes));
  return out;
}

Error MkdirAll(const std::string& dir, int mode) {
  if (sys::IsVolumeRoot(dir)) return {};
  bool is_dir = false;
  if (sys::Exists(dir, is_dir)) {
    if (is_dir) return {};
    return Fail("mkdir", dir, ENOTDIR);
  }
  // Parent first, then this level.
  size_t i = dir.size();
  while (i > 0 && IsSep(dir[i - 1])) --i;
  size_t j = i;
  while (j > 0 && !IsSep(dir[j - 1])) --j;
  if (j > 1) {
    if (Error e = MkdirAll(dir.substr(0, j - 1), mode)) return e;
  }
  if (sys::MakeDir(dir, mode) != 0) {
    int e = errno;
    // Someone else may have created it meanwhile.
    if (sys::IsDir(dir)) return {};
    return Fail("mkdir", dir, e);
  }
  return {};
}

Error Remove(const std::string& path) {
  if (sys::Unlink(path) != 0) return Fail("remove", path, errno);
  return {};
}

// ---------------------------------------------------------------- TempFile

TempFile::TempFile(TempFile&& o) noexcept : fd_(o.fd_), name_(std::move(o.name_)), renamed_(o.renamed_) {
  o.fd_ = -1;
  o.name_.clear();
}

TempFile& TempFile::operator=(TempFile&& o) noexcept {
  if (this != &o) {
    this->~TempFile();
    fd_ = o.fd_;
    name_ = std::move(o.name_);
    renamed_ = o.renamed_;
    o.fd_ = -1;
    o.name_.clear();
  }
  return *this;
}

TempFile::~TempFile() {
  if (fd_ >= 0) sys::CloseFd(fd_);
  if (!name_.empty() && !renamed_) sys::Unlink(name_);
  fd_ = -1;
}

Error TempFile::WriteAll(std::string_view data) {
  while (!data.empty()) {
    long n = sys::WriteFd(fd_, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail("write", name_, errno);
    }
    if (n == 0) return Fail("write", name_, EIO);
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Error TempFile::Sync() {
  if (sys::SyncFd(fd_) != 0) return Fail("sync", name_, errno);
  return {};
}

Error TempFile::Close() {
  int fd = fd_;
  fd_ = -1;
  // The descriptor is gone after close even when it reports an error, so
  // retrying on EINTR could close someone else's.
  if (sys::CloseFd(fd) != 0) return Fail("close", name_, errno);
  return {};
}

Error TempFile::RenameTo(const std::string& target) {
  if (Error e = Rename(name_, target)) return e;
  renamed_ = true;
  return {};
}

Result<TempFile> CreateTemp(const std::string& dir, std::string_view prefix, std::string_view suffix,
                            const std::function<uint32_t()>& random) {
  std::string base = dir;
  if (base.empty() || !IsSep(base.back())) base += kSep;
  base += prefix;
  for (int attempt = 0; attempt < 10000; ++attempt) {
    std::string name = base + std::to_string(random ? random() : DefaultRandom()) + std::string(suffix);
    int fd = sys::OpenExclusive(name);
    if (fd >= 0) {
      TempFile f;
      f.fd_ = fd;
      f.name_ = std::move(name);
      return f;
    }
    if (errno == EEXIST) continue;
    return Fail("open", name, errno);
  }
  return Fail("createtemp", base + "*" + std::string(suffix), EEXIST);
}

}  // namespace tv::fs
