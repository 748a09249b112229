#include "platform/core/fileops.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>


#ifdef _WIN32
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tv::fs {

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

namespace {

#ifdef _WIN32
constexpr char kSep = '\\';
bool IsSep(char c) { return c == '\\' || c == '/'; }

std::wstring Wide(const std::string& s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string Utf8(const wchar_t* w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  std::string s(n > 0 ? static_cast<size_t>(n - 1) : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
  return s;
}

// "C:", "C:\", "\\server\share" and "\\server\share\": there is nothing
// above them to create, and asking for them fails on some systems.
bool IsVolumeRoot(std::string_view p) {
  while (p.size() > 1 && IsSep(p.back())) p.remove_suffix(1);
  if (p.size() == 2 && p[1] == ':') return true;
  if (p.size() > 2 && IsSep(p[0]) && IsSep(p[1])) {
    size_t server_end = p.find_first_of("\\/", 2);
    return server_end != std::string_view::npos && p.find_first_of("\\/", server_end + 1) == std::string_view::npos;
  }
  return false;
}

int ErrnoOfRename(DWORD code) {
  switch (code) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    default:
      return EIO;
  }
}
#else
constexpr char kSep = '/';
bool IsSep(char c) { return c == '/'; }
#endif

Error Fail(std::string op, const std::string& path, int err) {
  return MakeError<OSError>(std::move(op), path, err);
}

bool IsDir(const std::string& path) {
#ifdef _WIN32
  struct _stat64 st;
  return _wstat64(Wide(path).c_str(), &st) == 0 && (st.st_mode & _S_IFDIR) != 0;
#else
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
#endif
}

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

}  // namespace

std::string Clean(std::string_view path) {
#ifdef _WIN32
  // Drive letters and UNC names make full lexical cleaning long; collapsing
  // repeated separators is all the Windows side needs.
  std::string out;
  for (char c : path) {
    if (IsSep(c) && !out.empty() && IsSep(out.back()) && out.size() > 1) continue;
    out += IsSep(c) ? kSep : c;
  }
  while (out.size() > 3 && IsSep(out.back())) out.pop_back();
  return out.empty() ? "." : out;
#else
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
  return out.empty() ? "." : out;
#endif
}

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

std::string Getenv(std::string_view name) {
#ifdef _WIN32
  // The narrow environment is in the ANSI code page; a user name outside it
  // would make %AppData% unusable.
  const wchar_t* v = _wgetenv(Wide(std::string(name)).c_str());
  return v ? Utf8(v) : std::string();
#else
  const char* v = std::getenv(std::string(name).c_str());
  return v ? std::string(v) : std::string();
#endif
}

namespace {

// Opens path for reading without blocking on a FIFO or a device, and makes
// sure it is a regular file. Returns the descriptor or -1 with err set.
int OpenRegularFile(const std::string& path, Error& err) {
#ifdef _WIN32
  // Shared for deletion too, so that a writer can replace the file while it
  // is being read (a plain _wopen would make that replacement fail).
  HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    err = code == ERROR_ACCESS_DENIED && IsDir(path) ? Fail("read", path, EISDIR)
                                                     : Fail("open", path, ErrnoOfRename(code));
    return -1;
  }
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    err = Fail("open", path, EIO);
    return -1;
  }
  struct _stat64 st;
  if (_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
    bool dir = (st.st_mode & _S_IFMT) == _S_IFDIR;
    _close(fd);
    err = dir ? Fail("read", path, EISDIR) : NewError("read " + path + ": not a regular file");
    return -1;
  }
#else
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    err = Fail("open", path, errno);
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int e = errno;
    ::close(fd);
    err = Fail("stat", path, e);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    err = S_ISDIR(st.st_mode) ? Fail("read", path, EISDIR) : NewError("read " + path + ": not a regular file");
    return -1;
  }
#endif
  return fd;
}

}  // namespace

Error ReadFile(const std::string& path, std::string& out, size_t max_size) {
  out.clear();
  Error err;
  int fd = OpenRegularFile(path, err);
  if (fd < 0) return err;
  char buf[8192];
  for (;;) {
#ifdef _WIN32
    int n = _read(fd, buf, sizeof buf);
#else
    ssize_t n = ::read(fd, buf, sizeof buf);
#endif
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
#ifdef _WIN32
      _close(fd);
#else
      ::close(fd);
#endif
      return Fail("read", path, e);
    }
    if (n == 0) break;
    if (out.size() + static_cast<size_t>(n) > max_size) {
#ifdef _WIN32
      _close(fd);
#else
      ::close(fd);
#endif
      out.clear();
      return NewError("read " + path + ": larger than " + std::to_string(max_size) + " bytes");
    }
    out.append(buf, static_cast<size_t>(n));
  }
#ifdef _WIN32
  _close(fd);
#else
  ::close(fd);
#endif
  return {};
}

Error MkdirAll(const std::string& dir, int mode) {
#ifdef _WIN32
  if (IsVolumeRoot(dir)) return {};
  struct _stat64 st;
  if (_wstat64(Wide(dir).c_str(), &st) == 0) {
    if (st.st_mode & _S_IFDIR) return {};
    return Fail("mkdir", dir, ENOTDIR);
  }
#else
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return Fail("mkdir", dir, ENOTDIR);
  }
#endif
  // Parent first, then this level.
  size_t i = dir.size();
  while (i > 0 && IsSep(dir[i - 1])) --i;
  size_t j = i;
  while (j > 0 && !IsSep(dir[j - 1])) --j;
  if (j > 1) {
    if (Error e = MkdirAll(dir.substr(0, j - 1), mode)) return e;
  }
#ifdef _WIN32
  int rc = _wmkdir(Wide(dir).c_str());
#else
  int rc = ::mkdir(dir.c_str(), static_cast<mode_t>(mode));
#endif
  if (rc != 0) {
    int e = errno;
    // Someone else may have created it meanwhile.
    if (IsDir(dir)) return {};
    return Fail("mkdir", dir, e);
  }
  return {};
}

Error Remove(const std::string& path) {
#ifdef _WIN32
  if (_wunlink(Wide(path).c_str()) != 0) return Fail("remove", path, errno);
#else
  if (::unlink(path.c_str()) != 0) return Fail("remove", path, errno);
#endif
  return {};
}

Error Rename(const std::string& from, const std::string& to) {
#ifdef _WIN32
  // Replaces the target in one step, as rename does on POSIX. While another
  // process has the target open, Windows refuses for a moment: try again.
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) break;
    DWORD code = GetLastError();
    bool busy = code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
    if (!busy || attempt >= 100 || IsDir(to)) return MakeError<OSError>("rename", from, ErrnoOfRename(code), to);
    Sleep(10);
  }
#else
  if (::rename(from.c_str(), to.c_str()) != 0) return MakeError<OSError>("rename", from, errno, to);
#endif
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
#ifdef _WIN32
  if (fd_ >= 0) _close(fd_);
  if (!name_.empty() && !renamed_) _wunlink(Wide(name_).c_str());
#else
  if (fd_ >= 0) ::close(fd_);
  if (!name_.empty() && !renamed_) ::unlink(name_.c_str());
#endif
  fd_ = -1;
}

Error TempFile::WriteAll(std::string_view data) {
  while (!data.empty()) {
#ifdef _WIN32
    int n = _write(fd_, data.data(), static_cast<unsigned>(data.size()));
#else
    ssize_t n = ::write(fd_, data.data(), data.size());
#endif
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
#ifdef _WIN32
  if (_commit(fd_) != 0) return Fail("sync", name_, errno);
#else
  while (::fsync(fd_) != 0) {
    if (errno != EINTR) return Fail("sync", name_, errno);
  }
#endif
  return {};
}

Error TempFile::Close() {
  int fd = fd_;
  fd_ = -1;
#ifdef _WIN32
  if (_close(fd) != 0) return Fail("close", name_, errno);
#else
  // The descriptor is gone after close even when it reports an error, so
  // retrying on EINTR could close someone else's.
  if (::close(fd) != 0) return Fail("close", name_, errno);
#endif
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
#ifdef _WIN32
    int fd = _wopen(Wide(name).c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    // O_EXCL also fails on a symbolic link, dangling or not, so nothing
    // planted under the name is ever written through.
    int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
#endif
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
