// Path helpers and the exclusive temporary file under the store.
#include "platform/core/fileops.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/config.h"
#include "config/fixture.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tv::fs {
namespace {

using ::testing::IsEmpty;
using config::testing::ConfigTest;
using config::testing::ReadFile;
using config::testing::TempLeftovers;
using config::testing::WriteFile;
namespace stdfs = std::filesystem;

#ifdef _WIN32
// Checks path functions, directory creation, exclusive temporary files and the text of system
// errors. A compile-time branch picks the Windows or the POSIX path tests, and both branches
// define the separator that a later message check needs. The temporary-file tests follow one
// sequence: CreateTemp, WriteAll, Close, then either RenameTo or the end of the handle's scope,
// which removes a file that was not renamed.
constexpr char kSep = '\\';

// UTF-8 text to a path and back, whatever the narrow code page is.
stdfs::path FromUtf8(const std::string& s) { return stdfs::path(std::u8string(s.begin(), s.end())); }
// Copies byte for byte from char8_t to char, so no code page conversion takes place.
std::string ToUtf8(const stdfs::path& p) {
  std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

// A drive root keeps its trailing backslash while other paths lose theirs: "C:\" stays, but
// "C:\a\\b\" becomes "C:\a\b".
TEST(Paths, WindowsCleanDirJoin) {
  EXPECT_EQ(Clean("C:\\a\\\\b\\"), "C:\\a\\b");
  EXPECT_EQ(Clean("C:/a/b"), "C:\\a\\b");
  EXPECT_EQ(Clean("C:\\"), "C:\\");
  EXPECT_EQ(Dir("C:\\Users\\u\\AppData\\Roaming\\tv\\config.json"), "C:\\Users\\u\\AppData\\Roaming\\tv");
  EXPECT_EQ(Dir("C:\\config.json"), "C:\\");
  EXPECT_EQ(Join("C:\\Users\\u\\AppData\\Roaming", "tv"), "C:\\Users\\u\\AppData\\Roaming\\tv");
  EXPECT_EQ(Join("C:\\", "tv"), "C:\\tv");
}

// A folder right under a drive root: the walk up must stop at "C:".
TEST(Paths, MkdirAllStopsAtTheDriveRoot) {
  for (const char* root : {"C:", "C:\\", "C:/"}) EXPECT_TRUE(MkdirAll(root, 0700).ok()) << root;
  // The process id keeps test runs at the same time from sharing a folder.
  std::string dir = "C:\\tv-mkdir-test-" + std::to_string(::GetCurrentProcessId());
  Error err = MkdirAll(dir + "\\tv", 0700);
  EXPECT_TRUE(err.ok()) << err.Message();
  EXPECT_TRUE(stdfs::is_directory(FromUtf8(dir + "\\tv")));
  std::error_code ec;
  stdfs::remove_all(FromUtf8(dir), ec);
}

// Takes one name through mkdir, temporary file, rename, read and removal. The existence check goes
// through the wide path, so a step that used the narrow code page would have put the file under
// another name.
TEST_F(ConfigTest, NonAsciiPathsUseTheWideForm) {
  stdfs::path dir = root_ / FromUtf8("J\xc3\xbcrgen \xe6\x97\xa5");
  std::string path = ToUtf8(dir / "tv" / "config.json");
  ASSERT_TRUE(MkdirAll(Dir(path), 0700).ok());
  {
    auto tmp = CreateTemp(Dir(path), ".config-", ".tmp");
    ASSERT_TRUE(tmp.ok()) << tmp.error().Message();
    ASSERT_TRUE(tmp->WriteAll("{}").ok());
    ASSERT_TRUE(tmp->Close().ok());
    ASSERT_TRUE(tmp->RenameTo(path).ok());
  }
  std::string text;
  ASSERT_TRUE(tv::fs::ReadFile(path, text).ok());
  EXPECT_EQ(text, "{}");
  EXPECT_TRUE(stdfs::exists(FromUtf8(path)));
  EXPECT_TRUE(Remove(path).ok());
}
#else
constexpr char kSep = '/';

TEST(Paths, CleanDirJoin) {
  struct Case {
    std::string in, clean, dir;
  } cases[] = {
      {"", ".", "."},
      {"config.json", "config.json", "."},
      {"/config.json", "/config.json", "/"},
      {"/a/b/config.json", "/a/b/config.json", "/a/b"},
      {"/a//b/./c/../config.json", "/a/b/config.json", "/a/b/c/.."},
      {"a/b/", "a/b", "a/b"},
      {"../x/../../y", "../../y", "../x/../.."},
      {"/../a", "/a", "/.."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Clean(c.in), c.clean) << c.in;
    // The dir column holds the text before the last slash, not yet cleaned: for
    // "/a//b/./c/../config.json" it is "/a/b/c/..", which Clean turns into "/a/b".
    EXPECT_EQ(Dir(c.in), Clean(c.dir)) << c.in;
  }
  EXPECT_EQ(Join("/x/", "tv"), "/x/tv");
  // The result is cleaned as a whole, so ".." in the second part can climb out of the first:
  // "/x/../tv" gives "/tv".
  EXPECT_EQ(Join("/x", "../tv"), "/tv");
  EXPECT_EQ(Join("", "tv"), "tv");
}
#endif

#ifndef _WIN32
// Returns the given values in turn, then repeats the last.
std::function<uint32_t()> Sequence(std::vector<uint32_t> values) {
  // The index is shared because a std::function may be copied, and the copies must go on from the
  // same position. With four values the fifth call takes min(4, 3) and reads the last one again.
  // The list must not be empty, or size() - 1 would wrap around.
  auto i = std::make_shared<size_t>(0);
  return [values, i] { return values[std::min((*i)++, values.size() - 1)]; };
}

// Numbers 7, 8 and 9 are taken by a link to a file, a dangling link and a plain file, so 10 is the
// first free name. An open that followed the dangling link would create "nowhere", which is
// checked at the end.
TEST_F(ConfigTest, TempFileSkipsTakenNamesAndNeverFollowsLinks) {
  stdfs::create_directories(configDir_);
  stdfs::path victim = root_ / "victim";
  WriteFile(victim, "precious");
  stdfs::create_symlink(victim, configDir_ / ".config-7.tmp");
  stdfs::create_symlink(root_ / "nowhere", configDir_ / ".config-8.tmp");  // dangling
  WriteFile(configDir_ / ".config-9.tmp", "someone else's");

  // Declared outside the block because it is needed after the handle is gone.
  std::string name;
  {
    auto tmp = CreateTemp(configDir_.string(), ".config-", ".tmp", Sequence({7, 8, 9, 10}));
    ASSERT_TRUE(tmp.ok()) << tmp.error().Message();
    name = tmp->name();
    EXPECT_EQ(name, (configDir_ / ".config-10.tmp").string());
    EXPECT_MODE(name, 0600);
    ASSERT_TRUE(tmp->WriteAll("data").ok());
    ASSERT_TRUE(tmp->Close().ok());
    // Close leaves the file in place; it is the end of the handle that removes it.
    EXPECT_EQ(ReadFile(name), "data");
  }
  // Dropped without a rename: its own name is gone, the others are untouched.
  EXPECT_FALSE(stdfs::exists(name));
  EXPECT_EQ(ReadFile(victim), "precious");
  EXPECT_TRUE(stdfs::is_symlink(configDir_ / ".config-7.tmp"));
  EXPECT_FALSE(stdfs::exists(root_ / "nowhere"));
  EXPECT_EQ(ReadFile(configDir_ / ".config-9.tmp"), "someone else's");
}

#endif

TEST_F(ConfigTest, TempFileGivesUpWhenEveryNameIsTaken) {
  stdfs::create_directories(configDir_);
  WriteFile(configDir_ / ".config-1.tmp", "taken");
  // The same number comes back on each call, so CreateTemp must stop after a bounded number of
  // tries instead of looping.
  auto tmp = CreateTemp(configDir_.string(), ".config-", ".tmp", [] { return 1u; });
  ASSERT_FALSE(tmp.ok());
  // The message shows the name pattern with a star, not the last name tried.
  EXPECT_EQ(tmp.error().Message(), "createtemp " + configDir_.string() + kSep + ".config-*.tmp: file exists");
  EXPECT_EQ(ReadFile(configDir_ / ".config-1.tmp"), "taken");
}

TEST_F(ConfigTest, RenamedTempFileIsKeptUnderItsNewName) {
  stdfs::create_directories(configDir_);
  WriteFile(configPath_, "old");
  {
    auto tmp = CreateTemp(configDir_.string(), ".config-", ".tmp");
    ASSERT_TRUE(tmp.ok());
    ASSERT_TRUE(tmp->WriteAll("new").ok());
    ASSERT_TRUE(tmp->Close().ok());
    ASSERT_TRUE(tmp->RenameTo(configPath_.string()).ok());
  }
  // RenameTo ends the handle's claim on the file, so leaving the block must not delete it.
  EXPECT_EQ(ReadFile(configPath_), "new");
  EXPECT_THAT(TempLeftovers(configDir_), IsEmpty());
}

TEST_F(ConfigTest, MkdirAllReportsTheBlockingComponent) {
  WriteFile(root_ / "file", "x");
  Error err = MkdirAll((root_ / "file" / "a" / "b").string(), 0700);
  // The error names the component that blocks the walk, not the full path asked for.
  EXPECT_EQ(err.Message(), "mkdir " + (root_ / "file").string() + ": not a directory");
  EXPECT_TRUE(MkdirAll(root_.string(), 0700).ok());  // existing directory
  // The empty last part adds a trailing separator, which must not count as one more directory.
  EXPECT_TRUE(MkdirAll((root_ / "x" / "y" / "").string(), 0700).ok());
  EXPECT_TRUE(stdfs::is_directory(root_ / "x" / "y"));
}

TEST(OSError, MessageNamesCallPathAndCause) {
  EXPECT_EQ(OSError("open", "/x/config.json", EACCES).Message(), "open /x/config.json: permission denied");
  EXPECT_EQ(OSError("rename", "/a", EISDIR, "/b").Message(), "rename /a /b: is a directory");
  EXPECT_TRUE(OSError("open", "/x", ENOENT).NotExist());
  // A path below a plain file is a failure, not a missing file; the store tests rely on the same
  // distinction.
  EXPECT_FALSE(OSError("open", "/x", ENOTDIR).NotExist());
}

}  // namespace
}  // namespace tv::fs
