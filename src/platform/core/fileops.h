// Thin wrappers over the file-system calls a settings store and the input
// readers need. Failures are OSErrors naming the call and the path, like
// "open /x: permission denied", except where a function says otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/core/error.h"

namespace tv::fs {

// A failed operating-system call on a path. Reads "open /x/config.json:
// permission denied"; a rename names both paths.
class OSError final : public ErrorNode {
 public:
  OSError(std::string op, std::string path, int sys_errno, std::string path2 = {})
      : op_(std::move(op)), path_(std::move(path)), path2_(std::move(path2)), errno_(sys_errno) {}
  std::string Message() const override;
  const std::string& op() const { return op_; }
  const std::string& path() const { return path_; }
  int sys_errno() const { return errno_; }
  // The path (or one of its parents) does not exist.
  bool NotExist() const;

 private:
  std::string op_, path_, path2_;
  int errno_;
};


// Lexical path helpers (no file-system access). On POSIX they follow the
// usual rules: Clean("a//b/../c/") == "a/c", Dir("x") == ".".
std::string Clean(std::string_view path);
std::string Dir(std::string_view path);
std::string Join(std::string_view a, std::string_view b);

// The value of an environment variable; empty when unset.
std::string Getenv(std::string_view name);

// The folder where the user's programs keep their configuration: %AppData%
// on Windows; elsewhere $XDG_CONFIG_HOME when it is absolute (a relative one
// is invalid and ignored, as the base-directory convention asks), else
// $HOME/.config ($HOME/Library/Application Support on macOS).
Result<std::string> UserConfigDir();

// The largest file ReadFile accepts unless told otherwise; a configuration
// is a few hundred bytes.
constexpr size_t kMaxFileSize = size_t{64} << 10;

// Reads a regular file of at most max_size bytes. The file is opened without
// waiting (a FIFO in its place cannot hang the program); anything but a
// regular file, or a larger one, is an error ("read <path>: not a regular
// file", "read <path>: larger than 65536 bytes").
Error ReadFile(const std::string& path, std::string& out, size_t max_size = kMaxFileSize);
// Reads whatever path names to its end, a pipe included (a file the user
// names on the command line may be one). Errors: "open <path>: <reason>",
// "read <path>: <reason>", "read <path>: larger than <max_bytes> bytes"
// (reading stops there, so an endless source cannot fill the memory).
Result<std::string> ReadWholeFile(const std::string& path, size_t max_bytes = SIZE_MAX);
// Creates dir and any missing parents with mode; an existing directory is fine.
Error MkdirAll(const std::string& dir, int mode);
// Removes a file; a missing file is an error (check OSError::NotExist).
Error Remove(const std::string& path);
Error Rename(const std::string& from, const std::string& to);

// A file created exclusively under a fresh name. The destructor closes the
// descriptor if still open and removes the name unless it was renamed away,
// so every way out of a write cleans up after itself.
class TempFile {
 public:
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  TempFile(TempFile&& o) noexcept;
  TempFile& operator=(TempFile&& o) noexcept;
  ~TempFile();

  const std::string& name() const { return name_; }
  Error WriteAll(std::string_view data);
  // Flushes the content to the device so a crash after the rename cannot
  // leave an empty file in place of the old one.
  Error Sync();
  Error Close();
  // Moves the file over target; afterwards the destructor leaves the name alone.
  Error RenameTo(const std::string& target);

 private:
  friend Result<TempFile> CreateTemp(const std::string&, std::string_view, std::string_view,
                                     const std::function<uint32_t()>&);
  int fd_ = -1;
  std::string name_;
  bool renamed_ = false;
};

// Creates dir/<prefix><random digits><suffix> with O_CREAT|O_EXCL and mode
// 0600, trying new names while one is taken. An existing entry under a tried
// name, a symbolic link included, is never opened. random is for tests.
Result<TempFile> CreateTemp(const std::string& dir, std::string_view prefix, std::string_view suffix,
                            const std::function<uint32_t()>& random = {});

}  // namespace tv::fs
