// The file-system calls on Windows: wide paths, and a rename that replaces
// its target like POSIX rename does.
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>

#include "platform/core/fileops.h"
#include "platform/core/fileops_system.h"

namespace tv::fs {
namespace {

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

}  // namespace

const char sys::kSep = '\\';
bool sys::IsSep(char c) { return c == '\\' || c == '/'; }

// "C:", "C:\", "\\server\share" and "\\server\share\": there is nothing
// above them to create, and asking for them fails on some systems.
bool sys::IsVolumeRoot(std::string_view p) {
  while (p.size() > 1 && IsSep(p.back())) p.remove_suffix(1);
  if (p.size() == 2 && p[1] == ':') return true;
  if (p.size() > 2 && IsSep(p[0]) && IsSep(p[1])) {
    size_t server_end = p.find_first_of("\\/", 2);
    return server_end != std::string_view::npos && p.find_first_of("\\/", server_end + 1) == std::string_view::npos;
  }
  return false;
}

bool sys::IsDir(const std::string& path) {
  struct _stat64 st;
  return _wstat64(Wide(path).c_str(), &st) == 0 && (st.st_mode & _S_IFDIR) != 0;
}

bool sys::Exists(const std::string& path, bool& is_dir) {
  struct _stat64 st;
  if (_wstat64(Wide(path).c_str(), &st) != 0) return false;
  is_dir = (st.st_mode & _S_IFDIR) != 0;
  return true;
}

int sys::OpenRegularFile(const std::string& path, Error& err) {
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
  return fd;
}

int sys::OpenRead(const std::string& path) { return _wopen(Wide(path).c_str(), _O_RDONLY | _O_BINARY); }

int sys::OpenExclusive(const std::string& path) {
  return _wopen(Wide(path).c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}

long sys::ReadFd(int fd, char* buf, size_t n) { return _read(fd, buf, static_cast<unsigned>(n)); }
long sys::WriteFd(int fd, const char* buf, size_t n) { return _write(fd, buf, static_cast<unsigned>(n)); }
int sys::CloseFd(int fd) { return _close(fd); }
int sys::SyncFd(int fd) { return _commit(fd); }
int sys::MakeDir(const std::string& path, int) { return _wmkdir(Wide(path).c_str()); }
int sys::Unlink(const std::string& path) { return _wunlink(Wide(path).c_str()); }

// Drive letters and UNC names make full lexical cleaning long; collapsing
// repeated separators is all the Windows side needs.
std::string Clean(std::string_view path) {
  std::string out;
  for (char c : path) {
    if (sys::IsSep(c) && !out.empty() && sys::IsSep(out.back()) && out.size() > 1) continue;
    out += sys::IsSep(c) ? sys::kSep : c;
  }
  while (out.size() > 3 && sys::IsSep(out.back())) out.pop_back();
  return out.empty() ? "." : out;
}

// The narrow environment is in the ANSI code page; a user name outside it
// would make %AppData% unusable.
std::string Getenv(std::string_view name) {
  const wchar_t* v = _wgetenv(Wide(std::string(name)).c_str());
  return v ? Utf8(v) : std::string();
}

Result<std::string> UserConfigDir() {
  std::string dir = Getenv("AppData");
  if (dir.empty()) return NewError("%AppData% is not defined");
  return dir;
}

// Replaces the target in one step, as rename does on POSIX. While another
// process has the target open, Windows refuses for a moment: try again.
Error Rename(const std::string& from, const std::string& to) {
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) break;
    DWORD code = GetLastError();
    bool busy = code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
    if (!busy || attempt >= 100 || sys::IsDir(to)) return MakeError<OSError>("rename", from, ErrnoOfRename(code), to);
    Sleep(10);
  }
  return {};
}

}  // namespace tv::fs
