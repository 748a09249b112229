// Whether a file holding secrets and settings can be trusted: nobody but its
// user (or the administrator) may have been able to write it.
#pragma once

#include <string>

#include "platform/core/error.h"

namespace tv::fs {

// A file that someone else could have written or replaced. The text names
// the file, what is wrong and the command that mends it.
class UntrustedFileError final : public ErrorNode {
 public:
  UntrustedFileError(std::string path, std::string problem, std::string fix)
      : path_(std::move(path)), problem_(std::move(problem)), fix_(std::move(fix)) {}
  std::string Message() const override {
    return "refusing " + path_ + ": " + problem_ + "; fix it with: " + fix_;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_, problem_, fix_;
};

// No error when path is missing or not a regular file, or is owned by the user or the
// administrator, is not writable by group or others, and every folder from
// its own up to the root is owned by the user or the administrator and is
// not writable by group or others unless it has the sticky bit. Otherwise an
// UntrustedFileError (or the OSError of a failed look).
Error CheckPrivateFile(const std::string& path);

}  // namespace tv::fs
