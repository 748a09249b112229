/*
 * Judges from owners and mode bits whether another user could have changed a file or swapped it
 * for another. CheckPrivateFile looks at the file itself, then at each folder from its own up to
 * the root, and returns at the first problem. The helpers format the mode and quote paths for the
 * command shown to the user.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/core/file_trust.h"
#include "platform/core/fileops.h"
#include "platform/core/strings.h"

namespace tv::fs {

namespace {

std::string Octal(mode_t mode) {
  char buf[8];
  // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits: 0100664
  // becomes "0664".
  std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
  return buf;
}

// A path as the shell command of a fix needs it.
std::string ShellQuoted(const std::string& path) {
  // An empty path counts as not plain, so it comes out as '' instead of vanishing from the
  // command.
  bool plain = !path.empty();
  for (char c : path) {
    plain &= (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
             c == '_' || c == '-' || c == '+' || c == ',' || c == ':' || c == '@';
  }
  if (plain) return path;
  std::string out = "'";
  for (char c : path) {
    // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
    // and a new one opened: it's becomes 'it'\''s'.
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

bool TrustedOwner(uid_t uid) { return uid == geteuid() || uid == 0; }

}  // namespace

Error CheckPrivateFile(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    // ENOTDIR means that a parent in the path is not a folder, so the file cannot exist and counts
    // as missing.
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return MakeError<OSError>("stat", path, errno);
  }
  // Anything but a regular file is refused by whoever reads it.
  if (!S_ISREG(st.st_mode)) return {};
  const std::string shown = ShellQuoted(path);
  if (!TrustedOwner(st.st_uid)) {
    return MakeError<UntrustedFileError>(path, "it is owned by user id " + std::to_string(st.st_uid) + ", not by you",
                                         "rm " + shown + " (then save the key again)");
  }
  if (st.st_mode & (S_IWGRP | S_IWOTH)) {
    return MakeError<UntrustedFileError>(path, "it is writable by group or others (mode " + Octal(st.st_mode) + ")",
                                         "chmod 600 " + shown);
  }

  char resolved[PATH_MAX];
  std::string dir = Dir(path);
  // Resolving gives an absolute path without symbolic links or "..", so each Dir below yields the
  // real parent and the loop is sure to reach "/".
  if (!::realpath(dir.c_str(), resolved)) return MakeError<OSError>("realpath", dir, errno);
  std::string d = resolved;
  for (;;) {
    if (::stat(d.c_str(), &st) != 0) return MakeError<OSError>("stat", d, errno);
    const std::string folder = ShellQuoted(d);
    if (!TrustedOwner(st.st_uid)) {
      return MakeError<UntrustedFileError>(
          path, "its folder " + d + " is owned by user id " + std::to_string(st.st_uid) + ", not by you",
          "move the configuration to a folder of your own (XDG_CONFIG_HOME)");
    }
    // In a sticky folder others may add entries but not rename or remove those of another owner,
    // so a folder with mode 1777 passes while 0777 is refused.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX)) {
      return MakeError<UntrustedFileError>(
          path, "its folder " + d + " is writable by group or others (mode " + Octal(st.st_mode) + ")",
          "chmod go-w " + folder);
    }
    // Tested after the checks, so the root is examined too: /a/b leads to /a/b, /a and /.
    if (d == "/") break;
    d = Dir(d);
  }
  return {};
}

}  // namespace tv::fs
