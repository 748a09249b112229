// Effective settings: environment, file and defaults merged; the key source;
// the location of the file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <vector>

#include "config/config.h"
#include "config/defaults.h"
#include "platform/core/fileops.h"
#include "config/fixture.h"

namespace tv::config {
namespace {

using testing::ConfigTest;
using testing::EnvGuard;
using testing::WriteFile;

// Checks how Manager merges its sources: a non-empty environment value goes before the one in the
// file, values are trimmed, and blank URLs become defaults. Load and Resolve run on the same input
// and must agree on the settings, while Resolve adds where the key came from. Further tests cover
// content that does not parse, paths that are not small regular files, and DefaultPath, which
// builds the location from environment variables. The environment is process-wide, so guards set
// it and put it back.
const std::string kBase(kDefaultBaseURL);

// Table rows print as their case name in test listings.
template <class T>
  requires requires(const T& t) { t.name; }
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the row types. The constraint limits it to types with a name member.
void PrintTo(const T& c, std::ostream* os) {
  *os << c.name;
}
const std::string kMCP(kDefaultMCPURL);

struct LoadCase {
  const char* name;
  // nullopt unsets a variable, while "" gives it an empty value; in both cases the file's value is
  // used. A value made of blanks does count as set.
  std::optional<std::string> envKey, envBase, envMCP;
  std::optional<std::string> file;  // nullopt: no file
  Settings want;
  // Empty when no usable key is left after trimming; hasKey is derived from it in the test.
  std::string wantSource;
};

class LoadTest : public ConfigTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadTest, MergesEnvironmentFileAndDefaults) {
  const LoadCase& c = GetParam();
  apiKey_.Set(c.envKey);
  baseURL_.Set(c.envBase);
  mcpURL_.Set(c.envMCP);
  if (c.file) WriteFile(configPath_, *c.file);
  // Built after the variables and the file are in place, so the row does not depend on when the
  // manager reads them.
  Manager m(configPath_.string());

  auto loaded = m.Load();
  ASSERT_TRUE(loaded.ok()) << loaded.error().Message();
  EXPECT_EQ(loaded->APIKey, c.want.APIKey);
  EXPECT_EQ(loaded->BaseURL, c.want.BaseURL);
  EXPECT_EQ(loaded->MCPURL, c.want.MCPURL);

  auto resolved = m.Resolve();
  ASSERT_TRUE(resolved.ok()) << resolved.error().Message();
  // Both calls do the merge, so this catches a rule that was changed in one of them alone.
  EXPECT_EQ(resolved->settings, *loaded);
  EXPECT_EQ(resolved->authSource, c.wantSource);
  // Key and source must agree. With a blank variable over a file key, the result is no key and no
  // source, not "env".
  EXPECT_EQ(resolved->hasKey, !c.wantSource.empty());
}

const std::nullopt_t none = std::nullopt;

// Member names match in any case, so "api_key" and "API_KEY" are duplicates and the later one,
// "second", is taken. Scalars become text in this merged view: 12345 reads as "12345" and true as
// "1". The file-only view is stricter and refuses both.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadTest,
    ::testing::Values(
        LoadCase{"NothingAnywhere", none, none, none, none, {"", kBase, kMCP}, ""},
        LoadCase{"KeyFromFile", none, none, none, R"({"api_key":"file-key"})", {"file-key", kBase, kMCP}, "config"},
        LoadCase{"EnvironmentBeatsFile", "env-key", "https://env.example", "https://env.example/mcp",
                 R"({"api_key":"file-key","base_url":"https://file.example","mcp_url":"https://file.example/mcp"})",
                 {"env-key", "https://env.example", "https://env.example/mcp"}, "env"},
        // The blank variable still wins over the file, then trims to nothing.
        LoadCase{"BlankEnvKeyHidesFileKey", "  \t ", none, none, R"({"api_key":"file-key"})", {"", kBase, kMCP}, ""},
        LoadCase{"EmptyEnvDoesNotCount", "", "", "",
                 R"({"api_key":"file-key","base_url":"https://file.example"})",
                 {"file-key", "https://file.example", kMCP}, "config"},
        LoadCase{"ValuesAreTrimmed", "  env-key\n", "  https://env.example  ", none,
                 R"({"mcp_url":" https://file.example/mcp\t"})",
                 {"env-key", "https://env.example", "https://file.example/mcp"}, "env"},
        LoadCase{"BlankFileURLsGiveDefaults", none, none, none, R"({"base_url":"   ","mcp_url":""})",
                 {"", kBase, kMCP}, ""},
        LoadCase{"NullMembersGiveDefaults", none, none, none, R"({"api_key":null,"base_url":null})",
                 {"", kBase, kMCP}, ""},
        LoadCase{"MemberNamesIgnoreCase", none, none, none,
                 R"({"API_KEY":"k","Base_Url":"https://b.example","mCp_UrL":"https://m.example/mcp"})",
                 {"k", "https://b.example", "https://m.example/mcp"}, "config"},
        LoadCase{"LastDuplicateWins", none, none, none, R"({"api_key":"first","API_KEY":"second"})",
                 {"second", kBase, kMCP}, "config"},
        LoadCase{"UnknownMembersIgnored", none, none, none, R"({"theme":{"dark":true},"api_key":"k","n":[1]})",
                 {"k", kBase, kMCP}, "config"},
        LoadCase{"NullDocument", none, none, none, "null", {"", kBase, kMCP}, ""},
        LoadCase{"ScalarsReadAsText", none, none, none, R"({"api_key":12345,"mcp_url":true})",
                 {"12345", kBase, "1"}, "config"}),
    [](const auto& info) { return std::string(info.param.name); });

struct LoadErrorCase {
  const char* name;
  std::string file;
  std::string wantMessage;  // exact, with PATH replaced by the config path
};

class LoadErrorTest : public ConfigTest, public ::testing::WithParamInterface<LoadErrorCase> {};

// Load and Resolve must fail with the same message, and neither may fall back to defaults or to
// the environment key.
TEST_P(LoadErrorTest, ReportsUnreadableFile) {
  const LoadErrorCase& c = GetParam();
  WriteFile(configPath_, c.file);
  apiKey_.Set("env-key");  // the environment does not rescue a broken file
  Manager m(configPath_.string());
  auto loaded = m.Load();
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error().Message(), c.wantMessage);
  auto resolved = m.Resolve();
  ASSERT_FALSE(resolved.ok());
  EXPECT_EQ(resolved.error().Message(), c.wantMessage);
}

// The prefix tells the stage. "read config" covers text that is no complete JSON object, while
// "parse config" covers a well-formed object with a list or an object where text is needed. The
// second kind names the member in lower case even when the file has "MCP_URL".
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadErrorTest,
    ::testing::Values(
        LoadErrorCase{"Array", "[]", "read config: cannot decode array into object"},
        LoadErrorCase{"String", R"("x")", "read config: cannot decode string into object"},
        LoadErrorCase{"Truncated", R"({"api_key":)", "read config: unexpected end of JSON input"},
        LoadErrorCase{"Empty", "", "read config: unexpected end of JSON input"},
        LoadErrorCase{"TrailingData", "{} {}", "read config: invalid character '{' after top-level value"},
        LoadErrorCase{"ListValue", R"({"base_url":["https://a.example"]})",
                      "parse config: 'base_url' expected type 'string', got unconvertible type 'array'"},
        LoadErrorCase{"ObjectValue", R"({"MCP_URL":{}})",
                      "parse config: 'mcp_url' expected type 'string', got unconvertible type 'object'"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfigTest, LoadReportsReadFailureOtherThanMissing) {
  std::filesystem::create_directories(configPath_);  // a directory cannot be read as a file
  auto loaded = Manager(configPath_.string()).Load();
  ASSERT_FALSE(loaded.ok());
  // Windows refuses to open a directory as a file; it is reported as on POSIX.
  EXPECT_EQ(loaded.error().Message(), "read config: read " + configPath_.string() + ": is a directory");
  const int want = EISDIR;
  // The cause stays reachable beneath the "read config" prefix, so callers can test the error
  // number instead of the text.
  const auto* os = loaded.error().As<OSError>();
  ASSERT_NE(os, nullptr);
  EXPECT_EQ(os->sys_errno(), want);
}

TEST_F(ConfigTest, LoadReadsTheFileAfresh) {
  Manager m(configPath_.string());
  // A missing file is no error, which is why the result is dereferenced without a check. The same
  // manager loads again below, so a cached first result would show.
  EXPECT_EQ(m.Load()->APIKey, "");
  WriteFile(configPath_, R"({"api_key":"later"})");
  EXPECT_EQ(m.Load()->APIKey, "later");
}

// ---------------------------------------------------------------- DefaultPath

#ifdef _WIN32
TEST(DefaultPathWindows, UnderAppData) {
  {
    // A user name outside the ANSI code page survives: the environment is read wide.
    EnvGuard appdata("AppData", "C:\\Users\\J\xc3\xbcrgen \xe6\x97\xa5\\AppData\\Roaming");
    auto p = DefaultPath("tv");
    ASSERT_TRUE(p.ok()) << p.error().Message();
    EXPECT_EQ(*p, "C:\\Users\\J\xc3\xbcrgen \xe6\x97\xa5\\AppData\\Roaming\\tv\\config.json");
  }
  {
    // Each guard has its own block, so the first has restored the old value before the second one
    // saves it.
    EnvGuard appdata("AppData", std::nullopt);
    auto p = DefaultPath("tv");
    ASSERT_FALSE(p.ok());
    EXPECT_EQ(p.error().Message(), "resolve user config dir: %AppData% is not defined");
  }
}
#else

struct PathCase {
  const char* name;
  std::optional<std::string> xdg, home;
  // Empty or blank stands for "tv"; another name is used as it is, so "my app " keeps its trailing
  // space.
  std::string app;
  std::string want;  // empty: an error is expected
};

// Not built on ConfigTest: the path is compared as text and no directory is needed.
class DefaultPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(DefaultPathTest, JoinsConfigDirAppAndFileName) {
  const PathCase& c = GetParam();
  // Local guards put both variables back at the end of the row, on the early return too.
  EnvGuard xdg("XDG_CONFIG_HOME", c.xdg);
  EnvGuard home("HOME", c.home);
  auto p = DefaultPath(c.app);
  if (c.want.empty()) {
    // *p is evaluated only if the assertion fails, which is when there is a path to print.
    ASSERT_FALSE(p.ok()) << *p;
    EXPECT_EQ(p.error().Message(), "resolve user config dir: neither $XDG_CONFIG_HOME nor $HOME are defined");
    return;
  }
  ASSERT_TRUE(p.ok()) << p.error().Message();
  EXPECT_EQ(*p, c.want);
}

// XDG_CONFIG_HOME counts only when it is an absolute path. With "rel/dir" or "" the home folder is
// used, giving "/home/u/.config/tv/config.json"; with "/xdg" HOME may be unset.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultPathTest,
    ::testing::Values(PathCase{"XdgFirst", "/xdg", "/home/u", "tv", "/xdg/tv/config.json"},
                      PathCase{"XdgTrailingSlash", "/xdg/", "/home/u", "tv", "/xdg/tv/config.json"},
                      PathCase{"HomeFallback", std::nullopt, "/home/u", "tv", "/home/u/.config/tv/config.json"},
                      PathCase{"EmptyXdgIgnored", "", "/home/u", "tv", "/home/u/.config/tv/config.json"},
                      PathCase{"RelativeXdgIgnored", "rel/dir", "/home/u", "tv", "/home/u/.config/tv/config.json"},
                      PathCase{"BlankAppNameIsTv", "/xdg", std::nullopt, " \t", "/xdg/tv/config.json"},
                      PathCase{"EmptyAppNameIsTv", "/xdg", std::nullopt, "", "/xdg/tv/config.json"},
                      PathCase{"OtherAppUntrimmed", "/xdg", std::nullopt, "my app ", "/xdg/my app /config.json"},
                      PathCase{"NeitherSet", std::nullopt, std::nullopt, "tv", ""},
                      PathCase{"BothEmpty", "", "", "tv", ""}),
    [](const auto& info) { return std::string(info.param.name); });
#endif

// Whatever sits at the configuration path, every command (dry runs too)
// must end promptly with a clear error instead of hanging or filling memory.
TEST_F(ConfigTest, LoadRefusesWhatIsNotASmallRegularFile) {
  // The folder must exist first, since mkfifo and create_symlink do not create parents.
  std::filesystem::create_directories(configDir_);
  struct Case {
    std::string name;
    std::function<void(const std::filesystem::path&)> make;
    std::string want;
  };
  // The key alone is as long as the cap, and the JSON around it adds 14 bytes, so the file has
  // 65550 bytes against a limit of 65536.
  std::vector<Case> cases = {
      {"a file beyond the cap",
       [](const auto& p) { WriteFile(p, "{\"api_key\":\"" + std::string(fs::kMaxFileSize, 'k') + "\"}"); },
       "read config: read " + configPath_.string() + ": larger than 65536 bytes"},
  };
#ifndef _WIN32
  // Windows has neither FIFOs in the file system nor /dev/zero.
  cases.push_back({"a FIFO nobody writes to", [](const auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
                   "read config: read " + configPath_.string() + ": not a regular file"});
  // This device never reaches an end of file. The refusal must come from the type of the link's
  // target, not from the link.
  cases.push_back({"a link to /dev/zero", [](const auto& p) { std::filesystem::create_symlink("/dev/zero", p); },
                   "read config: read " + configPath_.string() + ": not a regular file"});
#endif
  for (const auto& c : cases) {
    // Deletes the link or FIFO itself, not what a link leads to, and does nothing on the first
    // pass, when the path is still free.
    std::filesystem::remove(configPath_);
    c.make(configPath_);
    Manager m(configPath_.string());
    auto loaded = m.Load();
    ASSERT_FALSE(loaded.ok()) << c.name;
    EXPECT_EQ(loaded.error().Message(), c.want) << c.name;
    // The file-only reader has to refuse the same things; its messages carry another prefix, so
    // just the failure is checked.
    auto stored = m.StoredAPIKey();
    ASSERT_FALSE(stored.ok()) << c.name;
  }
  // Up to the cap is fine.
  std::filesystem::remove(configPath_);
  // The JSON around the key takes 14 bytes, so the file has 65516 + 14 = 65530 bytes, 6 below the
  // cap.
  std::string key(fs::kMaxFileSize - 20, 'k');
  WriteFile(configPath_, "{\"api_key\":\"" + key + "\"}");
  auto loaded = Manager(configPath_.string()).Load();
  ASSERT_TRUE(loaded.ok()) << loaded.error().Message();
  // Comparing the whole key shows that nothing was cut off near the limit.
  EXPECT_EQ(loaded->APIKey, key);
}

}  // namespace
}  // namespace tv::config
