// Shared test scaffolding for the configuration store: a fresh directory per
// test, environment variables set and restored, and file helpers.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cstdlib>
#include <random>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tv::config::testing {

namespace fs = std::filesystem;

// Sets or unsets one environment variable and restores the old state.
class EnvGuard {
 public:
  explicit EnvGuard(std::string name) : name_(std::move(name)) {
    if (const char* v = std::getenv(name_.c_str())) old_ = v;
  }
  EnvGuard(std::string name, std::optional<std::string> value) : EnvGuard(std::move(name)) { Set(value); }
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;
  ~EnvGuard() { Set(old_); }

  void Set(const std::optional<std::string>& value) {
#ifdef _WIN32
    // The wide environment, from UTF-8; an empty value removes the variable.
    auto wide = [](const std::string& s) {
      std::wstring w(s.size(), L'\0');
      int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), static_cast<int>(w.size()));
      w.resize(n > 0 ? static_cast<size_t>(n) : 0);
      return w;
    };
    _wputenv_s(wide(name_).c_str(), value ? wide(*value).c_str() : L"");
#else
    if (value) ::setenv(name_.c_str(), value->c_str(), 1);
    else ::unsetenv(name_.c_str());
#endif
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

#ifdef _WIN32
inline bool RunningAsRoot() { return false; }
// Windows files have no POSIX permission bits to check.
inline constexpr bool kModeBits = false;
#else
inline bool RunningAsRoot() { return ::geteuid() == 0; }
inline constexpr bool kModeBits = true;
#endif

inline void WriteFile(const fs::path& p, const std::string& content) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
  ASSERT_TRUE(out.good()) << p;
}

inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

#ifdef _WIN32
inline unsigned ModeOf(const fs::path&) { return 0; }  // never asked: kModeBits
#else
inline unsigned ModeOf(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}
#endif
// The permission bits of p, where the system has them.
#define EXPECT_MODE(p, mode)                                 \
  if constexpr (::tv::config::testing::kModeBits) {          \
    EXPECT_EQ(::tv::config::testing::ModeOf(p), mode##u) << (p); \
  }

// Names in dir that look like leftover temporary files.
inline std::vector<std::string> TempLeftovers(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    std::string n = e.path().filename().string();
    if (n.rfind(".config-", 0) == 0 && n.size() > 4 && n.compare(n.size() - 4, 4, ".tmp") == 0) out.push_back(n);
  }
  return out;
}

// A fresh directory and a clean TERVANO_* environment for every test.
class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    for (int i = 0; i < 100 && root_.empty(); ++i) {
      fs::path p = fs::temp_directory_path() / ("tv-config-test-" + std::to_string(rd()));
      if (fs::create_directory(p)) root_ = p;
    }
    ASSERT_FALSE(root_.empty());
    configDir_ = root_ / "tv";
    configPath_ = configDir_ / "config.json";
  }
  void TearDown() override {
    std::error_code ec;
    // Tests may leave read-only directories behind; open them up first.
    for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
  }

  fs::path root_, configDir_, configPath_;
  EnvGuard apiKey_{"TERVANO_API_KEY", std::nullopt};
  EnvGuard baseURL_{"TERVANO_BASE_URL", std::nullopt};
  EnvGuard mcpURL_{"TERVANO_MCP_URL", std::nullopt};
};

}  // namespace tv::config::testing
