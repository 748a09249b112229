// A configuration file that someone else could have written is refused:
// it could send the key to a server of their choosing.
#include <gtest/gtest.h>

#include "config/config.h"
#include "config/fixture.h"
#include "platform/core/file_trust.h"

namespace tv::config {
namespace {

using testing::ConfigTest;
using testing::WriteFile;
namespace fs = std::filesystem;

#ifndef _WIN32

// One row of the table: the modes to set, whether they must be refused, and the two message parts
// that differ between refusals. Accepted rows leave both strings empty, as they are not read.
struct ModeCase {
  const char* name;
  unsigned fileMode, dirMode;
  bool refused;
  std::string problem;  // start of what the message says is wrong
  std::string fix;      // the command it offers, the path appended
};

// Every way in to the configuration: the merged settings, the file alone,
// saving and reading the stored key.
TEST_F(ConfigTest, FileOrFolderWritableByOthers) {
  // Plain strings, because the expected messages spell out both paths.
  const std::string file = configPath_.string(), dir = configDir_.string();
  const std::vector<ModeCase> cases = {
      {"private file and folder", 0600, 0700, false, "", ""},
      {"readable by all", 0644, 0755, false, "", ""},
      {"group-writable file", 0620, 0700, true, "it is writable by group or others (mode 0620)", "chmod 600 " + file},
      {"world-writable file", 0606, 0700, true, "it is writable by group or others (mode 0606)", "chmod 600 " + file},
      {"group-writable folder", 0600, 0770, true,
       "its folder " + dir + " is writable by group or others (mode 0770)", "chmod go-w " + dir},
      {"world-writable folder", 0600, 0777, true,
       "its folder " + dir + " is writable by group or others (mode 0777)", "chmod go-w " + dir},
      {"world-writable folder with the sticky bit", 0600, 01777, false, "", ""},
  };
  // Modes are octal. Group or other write on either the file or its folder is refused, while read
  // access (0644 in 0755) passes. The sticky bit also lets a 0777 folder pass, because there only
  // the owner of an entry, the owner of the folder or root may rename or delete it.
  for (const auto& c : cases) {
    // Written afresh for each row, since an accepted row ends by saving "new-key" over it.
    WriteFile(configPath_, R"({"api_key":"k","base_url":"http://planted.example"})");
    // Set explicitly after writing, so that the umask has no say in the mode under test.
    fs::permissions(configPath_, fs::perms(c.fileMode));
    fs::permissions(configDir_, fs::perms(c.dirMode));
    Manager m(file);
    // Both reads come before the save, which in an accepted row changes the file they look at.
    auto loaded = m.Load();
    auto stored = m.loadStored();
    Error saved = m.SaveAPIKey("new-key");
    // An Error converts to true when it holds a failure, so EXPECT_FALSE(saved) means that the
    // save succeeded.
    if (!c.refused) {
      EXPECT_TRUE(loaded.ok()) << c.name << ": " << loaded.error().Message();
      EXPECT_TRUE(stored.ok()) << c.name << ": " << stored.error().Message();
      EXPECT_FALSE(saved) << c.name << ": " << saved.Message();
      continue;
    }
    // For mode 0620 this gives "refusing FILE: it is writable by group or others (mode 0620); fix
    // it with: chmod 600 FILE".
    const std::string want = "refusing " + file + ": " + c.problem + "; fix it with: " + c.fix;
    ASSERT_FALSE(loaded.ok()) << c.name;
    // Load adds "read config: " in front, while the stored-key read and the save both add "read
    // config file: ". The save fails at its own read, before it writes.
    EXPECT_EQ(loaded.error().Message(), "read config: " + want) << c.name;
    EXPECT_EQ(ExitCodeOf(loaded.error()), 1) << c.name;
    // The typed error must still be reachable beneath the added prefix.
    EXPECT_NE(loaded.error().As<tv::fs::UntrustedFileError>(), nullptr) << c.name;
    ASSERT_FALSE(stored.ok()) << c.name;
    EXPECT_EQ(stored.error().Message(), "read config file: " + want) << c.name;
    EXPECT_EQ(saved.Message(), "read config file: " + want) << c.name;
    // The planted base URL was not kept beside a new key.
    EXPECT_EQ(testing::ReadFile(configPath_), R"({"api_key":"k","base_url":"http://planted.example"})") << c.name;
  }
  // The last row leaves the folder at 01777.
  fs::permissions(configDir_, fs::perms(0700));
}

// Only the higher folder root_ is opened up, and the message must name that folder rather than the
// one directly holding the file.
TEST_F(ConfigTest, AFolderFurtherUpCounts) {
  fs::permissions(root_, fs::perms(0777));
  WriteFile(configPath_, R"({"api_key":"k"})");
  fs::permissions(configPath_, fs::perms(0600));
  auto loaded = Manager(configPath_.string()).Load();
  // Restored before the first assertion, so a failing check cannot leave the folder open.
  fs::permissions(root_, fs::perms(0700));
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error().Message(), "read config: refusing " + configPath_.string() + ": its folder " +
                                          root_.string() + " is writable by group or others (mode 0777); fix it with: chmod go-w " +
                                          root_.string());
}

// Files and folders of another user: only root can make them here.
TEST_F(ConfigTest, OwnedBySomeoneElse) {
  if (!testing::RunningAsRoot()) GTEST_SKIP() << "needs root to give a file away";
  // The expected messages below contain this number as text, so the two must change together.
  const uid_t other = 4242;
  WriteFile(configPath_, R"({"api_key":"k"})");
  fs::permissions(configPath_, fs::perms(0600));
  fs::permissions(configDir_, fs::perms(0700));
  // Only the file changes hands; its folder and both modes stay acceptable, so ownership is the
  // sole ground for refusal. The advice is rm because chmod works only for the owner or root.
  ASSERT_EQ(::chown(configPath_.c_str(), other, other), 0);
  auto loaded = Manager(configPath_.string()).Load();
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error().Message(), "read config: refusing " + configPath_.string() +
                                          ": it is owned by user id 4242, not by you; fix it with: rm " +
                                          configPath_.string() + " (then save the key again)");
  // Clearing removes the file it cannot trust.
  EXPECT_FALSE(Manager(configPath_.string()).ClearAPIKey());
  EXPECT_FALSE(fs::exists(configPath_));

  // The clear above removed the file, so this one is new and belongs to the running user. That
  // leaves the folder's owner as the only problem.
  WriteFile(configPath_, R"({"api_key":"k"})");
  fs::permissions(configPath_, fs::perms(0600));
  ASSERT_EQ(::chown(configDir_.c_str(), other, other), 0);
  loaded = Manager(configPath_.string()).Load();
  ASSERT_FALSE(loaded.ok());
  EXPECT_NE(loaded.error().Message().find("its folder " + configDir_.string() + " is owned by user id 4242"),
            std::string::npos)
      << loaded.error().Message();
}

// An open folder alone is no error: the check passes as long as there is no file to read.
TEST_F(ConfigTest, AMissingFileNeedsNoTrust) {
  fs::create_directories(configDir_);
  fs::permissions(configDir_, fs::perms(0777));
  EXPECT_FALSE(tv::fs::CheckPrivateFile(configPath_.string()));
  fs::permissions(configDir_, fs::perms(0700));
}

// The suggested command must survive being pasted into a shell, so "it's here" has to appear as
// 'it'\''s here'.
TEST_F(ConfigTest, FixesQuoteAwkwardPaths) {
  fs::path odd = root_ / "it's here";
  fs::create_directories(odd);
  fs::permissions(odd, fs::perms(0777));
  WriteFile(odd / "config.json", "{}");
  fs::permissions(odd / "config.json", fs::perms(0600));
  Error e = tv::fs::CheckPrivateFile((odd / "config.json").string());
  fs::permissions(odd, fs::perms(0700));
  EXPECT_NE(e.Message().find("fix it with: chmod go-w '" + root_.string() + "/it'\\''s here'"), std::string::npos)
      << e.Message();
}

#else

// No modes are set here: a freshly written file passes as it is.
TEST_F(ConfigTest, WindowsTrustsTheProfileFolder) {
  WriteFile(configPath_, R"({"api_key":"k"})");
  EXPECT_FALSE(tv::fs::CheckPrivateFile(configPath_.string()));
}

#endif

}  // namespace
}  // namespace tv::config
