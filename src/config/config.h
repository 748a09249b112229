// The configuration store: where the settings file lives, how the effective
// settings are merged from the environment, the file and the built-in
// defaults, and how the API key is stored and removed. The file is always
// replaced as a whole through a temporary file, so readers never see half a
// file and a failed write leaves the old one untouched.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/error.h"
#include "platform/core/fileops.h"
#include "platform/json/records.h"

namespace tv::config {

inline constexpr std::string_view kEnvAPIKey = "TERVANO_API_KEY";
inline constexpr std::string_view kEnvBaseURL = "TERVANO_BASE_URL";
inline constexpr std::string_view kEnvMCPURL = "TERVANO_MCP_URL";

// The longest key that is stored; real keys are far shorter.
inline constexpr size_t kMaxAPIKey = 4096;

inline constexpr std::string_view kAuthSourceEnv = "env";
inline constexpr std::string_view kAuthSourceConfig = "config";

// Both the effective settings and the content of the file.
struct Settings {
  std::string APIKey;
  std::string BaseURL;
  std::string MCPURL;

  static constexpr auto JsonFields() {
    return std::make_tuple(json::F("api_key", &Settings::APIKey, json::Omit::Empty),
                           json::F("base_url", &Settings::BaseURL, json::Omit::Empty),
                           json::F("mcp_url", &Settings::MCPURL, json::Omit::Empty));
  }
  bool operator==(const Settings&) const = default;
};

// A failed operating-system call on a path (the platform layer's type).
using OSError = fs::OSError;

// The path of the configuration file: <user config dir>/<appName>/config.json.
// A blank appName means "tv".
Result<std::string> DefaultPath(std::string_view appName);

class Manager {
 public:
  explicit Manager(std::string path) : path_(std::move(path)) {}

  const std::string& Path() const { return path_; }

  // The effective settings: each value from its environment variable, else
  // the file, else the default; trimmed, with blank URLs defaulted.
  Result<Settings> Load() const;

  struct Resolved {
    Settings settings;
    std::string authSource;  // "env", "config" or empty
    bool hasKey = false;
  };
  Result<Resolved> Resolve() const;

  // The key in the file alone (trimmed), ignoring the environment.
  Result<std::string> StoredAPIKey() const;
  Error SaveAPIKey(std::string_view key) const;
  // Removes the key; deletes the file when nothing but defaults would remain,
  // or when it cannot be read at all.
  Error ClearAPIKey() const;

  // The file's content only; a missing file reads as the default base URL.
  // A file others could have written is refused (fs::UntrustedFileError).
  Result<Settings> loadStored() const;
  // Atomically replaces the file with s.
  Error writeStored(const Settings& s) const;

  // For tests: every save writes half of its temporary file, calls hook,
  // then writes the rest, so a test can stop a writer inside that window.
  void SetMidSaveHook(std::function<void()> hook) { midSave_ = std::move(hook); }

 private:
  std::string path_;
  std::function<void()> midSave_;
};

std::unique_ptr<Manager> NewManager(std::string path);

}  // namespace tv::config
