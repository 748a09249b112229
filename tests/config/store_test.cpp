// The file-only view of the store: reading it, saving and clearing the key,
// and the atomic replacement with its failure paths.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <fcntl.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <regex>
#include <thread>

#include "config/config.h"
#include "config/defaults.h"
#include "config/fixture.h"
#include "platform/core/strings.h"

namespace tv::config {
namespace {

using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using testing::ConfigTest;
using testing::ReadFile;
using testing::RunningAsRoot;
using testing::TempLeftovers;
using testing::WriteFile;
namespace fs = std::filesystem;

// Checks the part of Manager that works on the file alone: loadStored reads it, SaveAPIKey and
// ClearAPIKey read it and then rewrite or delete it, and writeStored puts new content in place
// through a temporary file and a rename. Failures are brought about by real conditions such as
// permission bits, resource limits and blocking files, after which the tests look at the old
// content and at leftover temporary files. Error messages begin with the stage that failed, so
// they also show how far an operation got.
const std::string kBase(kDefaultBaseURL);

// Table rows print as their case name in test listings.
template <class T>
  requires requires(const T& t) { t.name; }
void PrintTo(const T& c, std::ostream* os) {
  *os << c.name;
}
const std::string kMCP(kDefaultMCPURL);

// ---------------------------------------------------------------- loadStored

struct StoredCase {
  const char* name;
  std::optional<std::string> file;
  // A missing base URL comes back as the default, but a missing MCP URL stays empty, unlike in
  // Load, which fills in both.
  Settings want;
};

class LoadStoredTest : public ConfigTest, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(LoadStoredTest, ReadsTheFileAlone) {
  const StoredCase& c = GetParam();
  // The environment must not leak into the file-only view.
  apiKey_.Set("env-key");
  baseURL_.Set("https://env.example");
  mcpURL_.Set("https://env.example/mcp");
  if (c.file) WriteFile(configPath_, *c.file);
  auto s = Manager(configPath_.string()).loadStored();
  ASSERT_TRUE(s.ok()) << s.error().Message();
  EXPECT_EQ(s->APIKey, c.want.APIKey);
  EXPECT_EQ(s->BaseURL, c.want.BaseURL);
  EXPECT_EQ(s->MCPURL, c.want.MCPURL);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadStoredTest,
    ::testing::Values(
        StoredCase{"Missing", std::nullopt, {"", kBase, ""}},
        StoredCase{"NullDocument", "null", {"", kBase, ""}},
        StoredCase{"EmptyObject", "{}", {"", kBase, ""}},
        StoredCase{"BlankBaseDefaulted", R"({"base_url":"  "})", {"", kBase, ""}},
        StoredCase{"ValuesNotTrimmed", R"({"api_key":" k ","base_url":" https://b.example ","mcp_url":" m "})",
                   {" k ", " https://b.example ", " m "}},
        StoredCase{"MemberNamesIgnoreCase", R"({"Api_Key":"k","BASE_URL":"https://b.example","Mcp_Url":"m"})",
                   {"k", "https://b.example", "m"}},
        StoredCase{"LastDuplicateWins", R"({"api_key":"first","API_KEY":"second"})", {"second", kBase, ""}},
        StoredCase{"UnknownMembersIgnored", R"({"x":[1,{"y":null}],"api_key":"k"})", {"k", kBase, ""}},
        StoredCase{"EscapesDecoded", R"({"base_url":"https://b.example/?a=1\u0026b=2"})",
                   {"", "https://b.example/?a=1&b=2", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

struct DecodeErrorCase {
  const char* name;
  std::string file;
  std::string want;
};

class DecodeErrorTest : public ConfigTest, public ::testing::WithParamInterface<DecodeErrorCase> {};

// A damaged file is reported and left exactly as it was by every file-only
// operation but clearing, which removes it: nothing in it can be kept, and
// without that only deleting it by hand would get the store working again.
TEST_P(DecodeErrorTest, DamagedFileFailsAndStaysUntouched) {
  const DecodeErrorCase& c = GetParam();
  WriteFile(configPath_, c.file);
  Manager m(configPath_.string());

  auto stored = m.loadStored();
  ASSERT_FALSE(stored.ok());
  EXPECT_EQ(stored.error().Message(), c.want);
  auto key = m.StoredAPIKey();
  ASSERT_FALSE(key.ok());
  EXPECT_EQ(key.error().Message(), c.want);
  // Saving first reads the file to keep the other settings, so it fails with the decode message
  // before it writes anything.
  EXPECT_EQ(m.SaveAPIKey("new-key").Message(), c.want);
  // Compared before ClearAPIKey runs, because that call deletes the file.
  EXPECT_EQ(ReadFile(configPath_), c.file);
  Error cleared = m.ClearAPIKey();
  // An Error converts to true when it holds a failure, so EXPECT_FALSE asks for success here.
  EXPECT_FALSE(cleared) << cleared.Message();
  EXPECT_FALSE(fs::exists(configPath_));
}

// Types are strict in this view. A number for the key or a bool for a URL is an error, although
// Load turns the same scalars into text.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeErrorTest,
    ::testing::Values(
        DecodeErrorCase{"Array", "[]", "decode config file: cannot decode array into object"},
        DecodeErrorCase{"Number", "42", "decode config file: cannot decode number into object"},
        DecodeErrorCase{"Truncated", R"({"api_key":"k")", "decode config file: unexpected end of JSON input"},
        DecodeErrorCase{"Empty", "", "decode config file: unexpected end of JSON input"},
        DecodeErrorCase{"NonStringKey", R"({"api_key":5})", "decode config file: cannot decode number into string"},
        DecodeErrorCase{"NonStringURL", R"({"BASE_URL":true})", "decode config file: cannot decode bool into string"},
        DecodeErrorCase{"TrailingData", "{}x", "decode config file: invalid character 'x' after top-level value"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfigTest, FileOnlyReadFailureIsReported) {
  // A directory at the path gives a read failure that is neither a missing file nor damaged
  // content.
  fs::create_directories(configPath_);
  Manager m(configPath_.string());
  // Windows refuses to open a directory as a file; it is reported as on POSIX.
  std::string want = "read config file: read " + configPath_.string() + ": is a directory";
  auto stored = m.loadStored();
  ASSERT_FALSE(stored.ok());
  EXPECT_EQ(stored.error().Message(), want);
  EXPECT_EQ(m.SaveAPIKey("k").Message(), want);
  // Clearing deletes content that does not decode, but that exception does not cover a path that
  // cannot be read, so the failure is reported.
  EXPECT_EQ(m.ClearAPIKey().Message(), want);
}

TEST_F(ConfigTest, StoredAPIKeyIsTrimmedAndIgnoresEnvironment) {
  Manager m(configPath_.string());
  apiKey_.Set("env-key");
  // A missing file gives an empty key without an error, and the environment key does not fill the
  // gap.
  EXPECT_EQ(*m.StoredAPIKey(), "");
  // The \n is a JSON escape inside a raw string: it first decodes to a line feed and is then
  // trimmed along with the spaces.
  WriteFile(configPath_, R"({"api_key":"  stored \n"})");
  EXPECT_EQ(*m.StoredAPIKey(), "stored");
}

// ---------------------------------------------------------------- SaveAPIKey

TEST_F(ConfigTest, SaveOnMissingFileCreatesPrivateDirAndFile) {
  // Several levels are missing below the root, so the mode checks cover the outermost new parent
  // as well as the last one.
  fs::path path = root_ / "a" / "b" / "tv" / "config.json";
  Manager m(path.string());
  ASSERT_TRUE(m.SaveAPIKey("  secret-key\t").ok());
  // The key is trimmed before it is written. The default base URL is written out, while the empty
  // MCP URL leaves no member behind.
  EXPECT_EQ(ReadFile(path), "{\n  \"api_key\": \"secret-key\",\n  \"base_url\": \"" + kBase + "\"\n}\n");
  EXPECT_MODE(path, 0600);
  EXPECT_MODE(path.parent_path(), 0700);
  EXPECT_MODE(root_ / "a", 0700);
  EXPECT_THAT(TempLeftovers(path.parent_path()), IsEmpty());
}

TEST_F(ConfigTest, SaveRejectsBlankKeyWithoutTouchingAnything) {
  Manager m(configPath_.string());
  for (const char* key : {"", "   ", "\t\n"}) {
    EXPECT_EQ(m.SaveAPIKey(key).Message(), "api key cannot be empty") << Quote(key);
  }
  // The key has to be checked before any directory is made, so a refused key does not even leave
  // the folder.
  EXPECT_FALSE(fs::exists(configDir_));

  WriteFile(configPath_, R"({"api_key":"old"})");
  EXPECT_EQ(m.SaveAPIKey(" ").Message(), "api key cannot be empty");
  EXPECT_EQ(ReadFile(configPath_), R"({"api_key":"old"})");
}

TEST_F(ConfigTest, SaveKeepsOtherSettingsAndRewritesInCanonicalForm) {
  // Mixed-case names, an unknown member and a URL with "&": written back in
  // lower case, in fixed order, with the escape, and without the stranger.
  WriteFile(configPath_,
            R"({"extra":1,"MCP_URL":"https://m.example/mcp?x=1&y=2","API_KEY":"old","Base_Url":"https://b.example/"})");
  // A mode looser than 0600 to start with, so that the check at the end can tell a kept mode from
  // a fresh one.
  fs::permissions(configPath_, fs::perms(0644));
  ASSERT_TRUE(Manager(configPath_.string()).SaveAPIKey("new").ok());
  // The base URL keeps its trailing slash: saving changes the key and the layout but does not
  // normalise URLs.
  EXPECT_EQ(ReadFile(configPath_),
            "{\n"
            "  \"api_key\": \"new\",\n"
            "  \"base_url\": \"https://b.example/\",\n"
            "  \"mcp_url\": \"https://m.example/mcp?x=1\\u0026y=2\"\n"
            "}\n");
  EXPECT_MODE(configPath_, 0600);  // a looser old file is not copied
}

TEST_F(ConfigTest, SaveWritesDefaultBaseWhenBlank) {
  WriteFile(configPath_, R"({"api_key":"old","base_url":" ","mcp_url":"https://m.example/mcp"})");
  ASSERT_TRUE(Manager(configPath_.string()).SaveAPIKey("k").ok());
  // The blank base URL was replaced by the default during the read, so the default is what reaches
  // the file. The custom MCP URL goes through unchanged.
  EXPECT_EQ(ReadFile(configPath_), "{\n  \"api_key\": \"k\",\n  \"base_url\": \"" + kBase +
                                       "\",\n  \"mcp_url\": \"https://m.example/mcp\"\n}\n");
}

// ---------------------------------------------------------------- ClearAPIKey

struct ClearCase {
  const char* name;
  std::optional<std::string> file;
  std::optional<std::string> want;  // nullopt: the file is gone
};

class ClearTest : public ConfigTest, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(ClearTest, RemovesKeyAndFileWhenOnlyDefaultsRemain) {
  const ClearCase& c = GetParam();
  if (c.file) WriteFile(configPath_, *c.file);
  Error err = Manager(configPath_.string()).ClearAPIKey();
  ASSERT_TRUE(err.ok()) << err.Message();
  if (c.want) {
    EXPECT_EQ(ReadFile(configPath_), *c.want);
    EXPECT_MODE(configPath_, 0600);
  } else {
    EXPECT_FALSE(fs::exists(configPath_));
  }
  // In the "Missing" row the test creates no folder beforehand, so there may be nothing to list.
  if (fs::exists(configDir_)) {
    EXPECT_THAT(TempLeftovers(configDir_), IsEmpty());
  }
}

// What decides is whether something custom remains once the key is gone. "{}" holds no key and is
// still deleted, since it says nothing beyond the defaults. With a custom MCP URL the file stays,
// and the default base URL appears in it because the read filled it in.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClearTest,
    ::testing::Values(
        ClearCase{"Missing", std::nullopt, std::nullopt},
        ClearCase{"KeyOnly", R"({"api_key":"k"})", std::nullopt},
        ClearCase{"KeyAndDefaultBase", R"({"api_key":"k","base_url":")" + kBase + R"("})", std::nullopt},
        ClearCase{"AllDefaults",
                  R"({"api_key":"k","base_url":")" + kBase + R"(","mcp_url":")" + kMCP + R"("})", std::nullopt},
        ClearCase{"BlankURLs", R"({"api_key":"k","base_url":"  ","mcp_url":" "})", std::nullopt},
        ClearCase{"NoKeyDefaultsOnly", "{}", std::nullopt},
        ClearCase{"CustomBase", R"({"api_key":"k","base_url":"https://b.example"})",
                  "{\n  \"base_url\": \"https://b.example\"\n}\n"},
        ClearCase{"CustomMCP", R"({"API_KEY":"k","mcp_url":"https://m.example/mcp"})",
                  "{\n  \"base_url\": \"" + kBase + "\",\n  \"mcp_url\": \"https://m.example/mcp\"\n}\n"},
        // Equality with the default is exact: surrounding blanks make it custom.
        ClearCase{"BaseWithBlanksIsCustom", R"({"api_key":"k","base_url":" )" + kBase + R"("})",
                  "{\n  \"base_url\": \" " + kBase + "\"\n}\n"}),
    [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32
// Permission bits and resource limits: POSIX only.
TEST_F(ConfigTest, ClearReportsRemoveFailure) {
  if (RunningAsRoot()) GTEST_SKIP() << "permission bits do not stop root";
  WriteFile(configPath_, R"({"api_key":"k"})");
  // Deleting a file needs write permission on its directory, not on the file. Mode 0500 still
  // allows the read, so clearing gets as far as the removal and fails there.
  fs::permissions(configDir_, fs::perms(0500));
  Error err = Manager(configPath_.string()).ClearAPIKey();
  // Put back right after the call, so the folder is writable again whatever the checks below find.
  fs::permissions(configDir_, fs::perms(0700));
  EXPECT_EQ(err.Message(), "remove config file: remove " + configPath_.string() + ": permission denied");
  EXPECT_EQ(ReadFile(configPath_), R"({"api_key":"k"})");
}

#endif  // !_WIN32

// ---------------------------------------------------------------- state transitions

TEST_F(ConfigTest, FileMovesBetweenAbsentWithKeyAndWithoutKey) {
  Manager m(configPath_.string());
  // Resolves afresh on each call, so it follows the file and the environment as the test changes
  // them. The result is not checked first, so the file must be readable, or absent, at each use.
  auto source = [&] { return m.Resolve()->authSource; };

  // absent -> with key -> absent: nothing custom, so clearing deletes.
  EXPECT_EQ(source(), "");
  ASSERT_TRUE(m.SaveAPIKey("k1").ok());
  EXPECT_EQ(*m.StoredAPIKey(), "k1");
  EXPECT_EQ(source(), "config");
  ASSERT_TRUE(m.SaveAPIKey("k2").ok());
  EXPECT_EQ(*m.StoredAPIKey(), "k2");
  ASSERT_TRUE(m.ClearAPIKey().ok());
  EXPECT_FALSE(fs::exists(configPath_));
  EXPECT_EQ(source(), "");

  // without key (custom URL) -> with key -> without key: the URL survives.
  WriteFile(configPath_, R"({"base_url":"https://b.example"})");
  EXPECT_EQ(source(), "");
  ASSERT_TRUE(m.SaveAPIKey("k3").ok());
  EXPECT_EQ(*m.StoredAPIKey(), "k3");
  EXPECT_EQ(m.Load()->BaseURL, "https://b.example");
  ASSERT_TRUE(m.ClearAPIKey().ok());
  EXPECT_EQ(ReadFile(configPath_), "{\n  \"base_url\": \"https://b.example\"\n}\n");
  EXPECT_EQ(*m.StoredAPIKey(), "");
  EXPECT_EQ(source(), "");

  // An environment key does not count as stored and survives the cycle.
  apiKey_.Set("env-key");
  EXPECT_EQ(*m.StoredAPIKey(), "");
  EXPECT_EQ(source(), "env");
  ASSERT_TRUE(m.SaveAPIKey("k4").ok());
  // The save changed the stored key to "k4", but the environment still goes first, so the source
  // and the effective key stay the same.
  EXPECT_EQ(source(), "env");
  EXPECT_EQ(m.Load()->APIKey, "env-key");

  // back to absent once the URL is the default again.
  WriteFile(configPath_, R"({"api_key":"k4"})");
  // The environment key is still set at this point; whether the file goes is decided by its own
  // content.
  ASSERT_TRUE(m.ClearAPIKey().ok());
  EXPECT_FALSE(fs::exists(configPath_));
  EXPECT_THAT(TempLeftovers(configDir_), IsEmpty());
}

// ---------------------------------------------------------------- writeStored failures

std::string RegexQuote(const std::string& s) {
  // Puts a backslash before characters with a special meaning in a pattern, so a path matches
  // literally: "/tmp/a.b" becomes "/tmp/a\.b", where a bare dot would match any character.
  std::string out;
  for (char ch : s) {
    if (std::string_view(".[]{}()\\*+?^$|").find(ch) != std::string_view::npos) out += '\\';
    out += ch;
  }
  return out;
}

// Valid content with a key of its own, so a test can check that it still loads after a failed
// write.
const char kOldContent[] = "{\n  \"api_key\": \"old\"\n}\n";
const Settings kNew{"new", "https://b.example", ""};

#ifndef _WIN32
// Lowers a resource limit for the lifetime of the guard.
class RlimitGuard {
 public:
  // Lowers the soft limit alone. The hard limit stays, which is what lets a process without
  // privileges raise the soft one again in the destructor.
  RlimitGuard(int resource, rlim_t soft) : resource_(resource) {
    getrlimit(resource_, &old_);
    rlimit lowered = old_;
    lowered.rlim_cur = soft;
    ok_ = setrlimit(resource_, &lowered) == 0;
  }
  ~RlimitGuard() { setrlimit(resource_, &old_); }
  // False when the limit could not be lowered. The intended failure would then not happen, so the
  // cases assert this before they write.
  bool ok() const { return ok_; }

 private:
  int resource_;
  rlimit old_{};
  bool ok_ = false;
};


struct WriteFailCase {
  const char* name;
  // Set for cases that rest on permission bits; they are skipped for root.
  bool needsNonRoot;
  // Arranges the failure around the write; returns the manager's path.
  std::function<void(const fs::path& dir, const fs::path& path, const std::function<void()>& write)> run;
  std::string wantRegex;  // DIR and PATH are replaced
};

class WriteFailTest : public ConfigTest, public ::testing::WithParamInterface<WriteFailCase> {};

std::string Substitute(std::string s, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement that contains the searched word
  // is not replaced again without end. The searched word must not be empty, because it would match
  // at each position.
  for (size_t i = s.find(from); i != std::string::npos; i = s.find(from, i + to.size())) s.replace(i, from.size(), to);
  return s;
}

TEST_P(WriteFailTest, FailureKeepsOldFileAndLeavesNoTemporary) {
  const WriteFailCase& c = GetParam();
  if (c.needsNonRoot && RunningAsRoot()) GTEST_SKIP() << "permission bits do not stop root";
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' own memory checks need a free descriptor and report false
  // errors without one; the release build runs this case.
  if (std::string(c.name) == "NoFreeDescriptor") GTEST_SKIP() << "needs a free descriptor under the sanitizers";
#endif
  WriteFile(configPath_, kOldContent);
  Manager m(configPath_.string());
  Error err;
  // The case gets the write as a callback, so it can set up its condition, write, and undo the
  // condition before the checks below. Those open files themselves and would fail under a
  // descriptor limit.
  c.run(configDir_, configPath_, [&] { err = m.writeStored(kNew); });

  ASSERT_FALSE(err.ok());
  // The paths are quoted before they are put in, since the row's text is a pattern and a folder
  // name may hold special characters.
  std::string want = Substitute(Substitute(c.wantRegex, "DIR", RegexQuote(configDir_.string())), "PATH",
                                RegexQuote(configPath_.string()));
  EXPECT_THAT(err.Message(), MatchesRegex(want));
  // The added stage prefix must not hide the system error from callers that ask for its type.
  EXPECT_NE(err.As<OSError>(), nullptr);
  // The target is touched by the closing rename alone, and none of these cases gets that far, so
  // the old bytes must all be there.
  EXPECT_EQ(ReadFile(configPath_), kOldContent);
  EXPECT_THAT(TempLeftovers(configDir_), IsEmpty());
  EXPECT_EQ(m.loadStored()->APIKey, "old");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteFailTest,
    ::testing::Values(
        WriteFailCase{"UnwritableDir", true,
                      [](const fs::path& dir, const fs::path&, const std::function<void()>& write) {
                        // Mode 0500 allows lookups but no new entries. The folder already exists,
                        // so the directory step passes and creating the temporary file is what
                        // fails.
                        fs::permissions(dir, fs::perms(0500));
                        write();
                        fs::permissions(dir, fs::perms(0700));
                      },
                      R"(create config file: open DIR/\.config-[0-9]+\.tmp: permission denied)"},
        WriteFailCase{"NoFreeDescriptor", false,
                      [](const fs::path&, const fs::path&, const std::function<void()>& write) {
                        // The lowest free descriptor becomes the limit, so the next open fails.
                        int probe = ::open("/dev/null", O_RDONLY);
                        // A failed ASSERT leaves just this lambda; the test body goes on to its
                        // own checks.
                        ASSERT_GE(probe, 0);
                        ::close(probe);
                        // The limit is one more than the highest descriptor allowed. If the probe
                        // got 5, then 0 to 4 are in use, and a limit of 5 leaves none free while
                        // the open ones go on working.
                        RlimitGuard limit(RLIMIT_NOFILE, static_cast<rlim_t>(probe));
                        ASSERT_TRUE(limit.ok());
                        write();
                      },
                      R"(create config file: open DIR/\.config-[0-9]+\.tmp: too many open files)"},
        WriteFailCase{"FileSizeLimit", false,
                      [](const fs::path&, const fs::path&, const std::function<void()>& write) {
                        // Going over the file size limit raises SIGXFSZ, which ends the process by
                        // default. When the signal is ignored, the write returns an error that can
                        // be reported.
                        auto old = std::signal(SIGXFSZ, SIG_IGN);
                        {
                          // Eight bytes are fewer than the new content needs, so the file is
                          // created and the failure comes in the write stage. The inner block
                          // lifts the limit before the signal's old handling returns; in the other
                          // order, a write in between could end the process.
                          RlimitGuard limit(RLIMIT_FSIZE, 8);
                          ASSERT_TRUE(limit.ok());
                          write();
                        }
                        std::signal(SIGXFSZ, old);
                      },
                      R"(write config file: write DIR/\.config-[0-9]+\.tmp: file too large)"}),
    [](const auto& info) { return std::string(info.param.name); });
#endif  // !_WIN32

TEST_F(ConfigTest, WriteFailsWhenDirCannotBeCreated) {
  fs::path blocker = root_ / "blocker";
  WriteFile(blocker, "not a directory");
  Manager m((blocker / "tv" / "config.json").string());
  Error err = m.writeStored(kNew);
  // The message names the plain file that stops the walk, not the longer path below it.
  EXPECT_EQ(err.Message(), "create config dir: mkdir " + blocker.string() + ": not a directory");
  EXPECT_EQ(ReadFile(blocker), "not a directory");
  EXPECT_THAT(TempLeftovers(root_), IsEmpty());
  // Key operations report it unchanged.
#ifdef _WIN32
  // Windows finds no file under a file (not found), so the key is saved
  // as into a new file and the directory fails as above.
  EXPECT_EQ(m.SaveAPIKey("k").Message(), err.Message());
#else
  // Saving reads before it writes. The open fails because a parent is a plain file, which does not
  // count as a missing file, so the read stage reports it and no directory is attempted.
  EXPECT_EQ(m.SaveAPIKey("k").Message(), "read config file: open " + (blocker / "tv" / "config.json").string() +
                                             ": not a directory");
#endif
}

TEST_F(ConfigTest, WriteFailsWhenTargetIsADirectory) {
  // The final rename cannot replace a non-empty directory.
  WriteFile(configPath_ / "keep", "inside");
  // The temporary file is complete when the rename fails, so it has to be removed on this path
  // too, which the last check confirms.
  Error err = Manager(configPath_.string()).writeStored(kNew);
  // std::regex: GoogleTest's own on Windows knows no groups or classes.
  std::regex want("replace config file: rename " + RegexQuote(configDir_.string()) + R"([/\\]\.config-[0-9]+\.tmp )" +
                  RegexQuote(configPath_.string()) + ": (is a directory|directory not empty|permission denied)");
  // The whole message must fit the pattern, so extra text at either end fails. The alternatives
  // allow for the different causes that systems give for this rename.
  EXPECT_TRUE(std::regex_match(err.Message(), want)) << err.Message();
  EXPECT_EQ(ReadFile(configPath_ / "keep"), "inside");
  EXPECT_THAT(TempLeftovers(configDir_), IsEmpty());
}

TEST_F(ConfigTest, WriteLeavesExistingDirModeAlone) {
  fs::create_directories(configDir_);
  // Differs from the 0700 that new folders get, so a write that reset the mode would show.
  fs::permissions(configDir_, fs::perms(0750));
  ASSERT_TRUE(Manager(configPath_.string()).writeStored(kNew).ok());
  EXPECT_MODE(configDir_, 0750);
  EXPECT_MODE(configPath_, 0600);
}

TEST_F(ConfigTest, WriteOmitsEmptyMembers) {
  Manager m(configPath_.string());
  // writeStored writes what it is given. The default base URL is filled in when the file is read,
  // not here, so empty settings become an empty object.
  ASSERT_TRUE(m.writeStored(Settings{}).ok());
  EXPECT_EQ(ReadFile(configPath_), "{}\n");
  ASSERT_TRUE(m.writeStored(Settings{"", "", "https://m.example/mcp"}).ok());
  EXPECT_EQ(ReadFile(configPath_), "{\n  \"mcp_url\": \"https://m.example/mcp\"\n}\n");
  EXPECT_THAT(TempLeftovers(configDir_), IsEmpty());
}

// Readers never see a partial file while writers replace it.
TEST_F(ConfigTest, ConcurrentWritersAndReaderSeeWholeFiles) {
  Manager m(configPath_.string());
  // Saved once before the threads start. Otherwise the reader could meet a missing file and get an
  // empty key, which is not among the accepted values.
  ASSERT_TRUE(m.SaveAPIKey("a").ok());
  std::atomic<bool> done{false};
  auto writer = [&](const char* key) {
    // Two writers may have temporary files in the same folder at once, so the names must not
    // clash. Which of them saves last is left open.
    for (int i = 0; i < 40; ++i) EXPECT_TRUE(m.SaveAPIKey(key).ok());
  };
  std::thread w1(writer, "key-one"), w2(writer, "key-two");
  std::thread reader([&] {
    int reads = 0;
    // The second condition ensures at least one read, even if both writers finish before this
    // thread gets going.
    while (!done.load() || reads == 0) {
      auto k = m.StoredAPIKey();
      // A failed ASSERT returns from this thread's function, not from the test, so the joins below
      // still take place.
      ASSERT_TRUE(k.ok()) << k.error().Message();
      // Any one of the saved keys is right, as long as it is whole. A decode error or another
      // value would mean that a reader saw the file in the middle of a replacement.
      EXPECT_THAT(*k, ::testing::AnyOf("a", "key-one", "key-two"));
      ++reads;
    }
  });
  w1.join();
  w2.join();
  // Set after both writers have joined, so reading goes on for their whole run, and before the
  // reader is joined, because its loop ends on this flag.
  done = true;
  reader.join();
  EXPECT_THAT(TempLeftovers(configDir_), IsEmpty());
}

}  // namespace
}  // namespace tv::config
