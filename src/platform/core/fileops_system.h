// The per-system half of fileops.h: fileops_posix.cpp or fileops_windows.cpp.
// Paths are UTF-8 (Windows opens them in their wide form). Calls that return
// an int give 0 or a descriptor on success and -1 with errno set on failure.
// Only the core folder includes it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/core/error.h"

namespace tv::fs::sys {

// The separator Join writes, and the ones Dir and MkdirAll split at.
extern const char kSep;
bool IsSep(char c);
// "C:", "\\server\share": nothing above them to create. Never on POSIX.
bool IsVolumeRoot(std::string_view path);

bool IsDir(const std::string& path);
// Whether path names anything; is_dir tells whether it is a directory.
bool Exists(const std::string& path, bool& is_dir);

// Opens a regular file for reading without waiting on a FIFO or a device;
// -1 with err set (an OSError, or "read <path>: not a regular file").
int OpenRegularFile(const std::string& path, Error& err);
// Opens whatever path names for reading (a pipe included).
int OpenRead(const std::string& path);
// Creates path exclusively with mode 0600; fails on any existing entry,
// a symbolic link included.
int OpenExclusive(const std::string& path);

long ReadFd(int fd, char* buf, size_t n);
long WriteFd(int fd, const char* buf, size_t n);
int CloseFd(int fd);
// Flushes the file's content to the device.
int SyncFd(int fd);
int MakeDir(const std::string& path, int mode);
int Unlink(const std::string& path);

}  // namespace tv::fs::sys

namespace tv::fs {
// An OSError for op on path with errno err.
Error Fail(std::string op, const std::string& path, int err);
}  // namespace tv::fs
