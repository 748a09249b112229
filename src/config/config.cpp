#include "config/config.h"

#include <charconv>
#include <cmath>
#include <map>

#include "config/defaults.h"
#include "platform/core/file_trust.h"
#include "platform/core/fileops.h"
#include "platform/core/strings.h"

namespace tv::config {
namespace {

constexpr std::string_view kKeyAPIKey = "api_key";
constexpr std::string_view kKeyBaseURL = "base_url";
constexpr std::string_view kKeyMCPURL = "mcp_url";

// The file's text, once it is known that nobody else could have written it:
// a file another local user could plant might point the key at their server.
Error ReadTrustedFile(const std::string& path, std::string& text) {
  if (Error e = fs::CheckPrivateFile(path)) return e;
  return fs::ReadFile(path, text);
}

// The members of the file, keyed by lower-case name, the last of a name
// winning. A null document has none; a missing file has none either.
Error ReadFileMembers(const std::string& path, std::map<std::string, json::Value>& members) {
  std::string text;
  if (Error e = ReadTrustedFile(path, text)) {
    if (auto* os = e.As<OSError>(); os && os->NotExist()) return {};
    return e;
  }
  json::Reader r(text, json::Numbers::Literal);
  if (r.AtEnd()) return MakeError<json::DecodeError>("unexpected end of JSON input");
  json::Kind k = r.Peek();
  if (k == json::Kind::Null) {
    if (Error e = r.ReadNull()) return e;
  } else if (k != json::Kind::Object) {
    return r.TypeError(r.PeekName(), "object");
  } else {
    if (Error e = r.BeginObject()) return e;
    std::string key;
    Error err;
    while (r.NextMember(key, err)) {
      json::Value v;
      if (Error e = r.ReadValue(v)) return e;
      members[ToLowerASCII(key)] = std::move(v);
    }
    if (err) return err;
  }
  if (!r.AtEnd()) return r.SyntaxError("after top-level value");
  return {};
}

// A file value as text. Scalars are accepted loosely (numbers in decimal,
// booleans as "1"/"0") so a hand-written file with an unquoted value still
// works; lists and objects cannot stand for a setting.
Result<std::string> SettingText(std::string_view key, const json::Value& v) {
  switch (v.kind()) {
    case json::Kind::String: return v.as_string();
    case json::Kind::Bool: return std::string(v.as_bool() ? "1" : "0");
    case json::Kind::Number:
    case json::Kind::Double:
    case json::Kind::Int: {
      std::optional<double> d = v.ToDouble();
      if (!d || !std::isfinite(*d))
        return NewError("'" + std::string(key) + "' cannot convert number " + Shorten(v.NumberText()) + " to text");
      char buf[400];
      auto res = std::to_chars(buf, buf + sizeof buf, *d, std::chars_format::fixed);
      return std::string(buf, res.ptr);
    }
    default: {
      std::string kind = v.is_array() ? "array" : v.is_object() ? "object" : "value";
      return NewError("'" + std::string(key) + "' expected type 'string', got unconvertible type '" + kind + "'");
    }
  }
}

}  // namespace

Result<std::string> DefaultPath(std::string_view appName) {
  std::string name = TrimSpace(appName).empty() ? std::string("tv") : std::string(appName);
  auto dir = fs::UserConfigDir();
  if (!dir) return Wrap("resolve user config dir", dir.error());
  return fs::Join(fs::Join(*dir, name), "config.json");
}

std::unique_ptr<Manager> NewManager(std::string path) { return std::make_unique<Manager>(std::move(path)); }

Result<Settings> Manager::Load() const {
  std::map<std::string, json::Value> file;
  if (Error e = ReadFileMembers(path_, file)) return Wrap("read config", e);

  struct Source {
    std::string_view key, env, fallback;
    std::string Settings::*member;
  };
  const Source sources[] = {
      {kKeyAPIKey, kEnvAPIKey, "", &Settings::APIKey},
      {kKeyBaseURL, kEnvBaseURL, kDefaultBaseURL, &Settings::BaseURL},
      {kKeyMCPURL, kEnvMCPURL, kDefaultMCPURL, &Settings::MCPURL},
  };
  Settings s;
  for (const Source& src : sources) {
    std::string value = fs::Getenv(src.env);
    if (value.empty()) {
      auto it = file.find(std::string(src.key));
      if (it != file.end() && !it->second.is_null()) {
        auto text = SettingText(src.key, it->second);
        if (!text) return Wrap("parse config", text.error());
        value = std::move(*text);
      } else {
        value = std::string(src.fallback);
      }
    }
    s.*src.member = std::string(TrimSpace(value));
  }
  if (s.BaseURL.empty()) s.BaseURL = std::string(kDefaultBaseURL);
  if (s.MCPURL.empty()) s.MCPURL = std::string(kDefaultMCPURL);
  return s;
}

Result<Manager::Resolved> Manager::Resolve() const {
  auto loaded = Load();
  if (!loaded) return loaded.error();
  Resolved r;
  r.settings = std::move(*loaded);
  // A blank TERVANO_API_KEY still overrides the file in Load, leaving no key;
  // it just does not count as a source.
  if (!TrimSpace(fs::Getenv(kEnvAPIKey)).empty()) {
    r.authSource = std::string(kAuthSourceEnv);
  } else if (!r.settings.APIKey.empty()) {
    r.authSource = std::string(kAuthSourceConfig);
  }
  r.hasKey = !r.authSource.empty();
  return r;
}

Result<Settings> Manager::loadStored() const {
  Settings s;
  std::string text;
  if (Error e = ReadTrustedFile(path_, text)) {
    auto* os = e.As<OSError>();
    if (!os || !os->NotExist()) return Wrap("read config file", e);
    s.BaseURL = std::string(kDefaultBaseURL);
    return s;
  }
  if (Error e = json::UnmarshalExact(text, s)) return Wrap("decode config file", e);
  if (TrimSpace(s.BaseURL).empty()) s.BaseURL = std::string(kDefaultBaseURL);
  return s;
}

Result<std::string> Manager::StoredAPIKey() const {
  auto s = loadStored();
  if (!s) return s.error();
  return std::string(TrimSpace(s->APIKey));
}

Error Manager::SaveAPIKey(std::string_view key) const {
  std::string_view trimmed = TrimSpace(key);
  if (trimmed.empty()) return NewError("api key cannot be empty");
  if (trimmed.size() > kMaxAPIKey) return NewError("api key longer than " + std::to_string(kMaxAPIKey) + " bytes");
  auto stored = loadStored();
  if (!stored) return stored.error();
  Settings next;
  next.APIKey = std::string(trimmed);
  next.BaseURL = stored->BaseURL;
  next.MCPURL = stored->MCPURL;
  return writeStored(next);
}

Error Manager::ClearAPIKey() const {
  auto stored = loadStored();
  if (!stored) {
    // A file that cannot be read (too large, not JSON, planted by someone
    // else) holds nothing worth keeping; removing it is the way out. When
    // even that fails, why it could not be read is the better answer.
    if (!fs::Remove(path_)) return {};
    return stored.error();
  }
  bool baseDefault = TrimSpace(stored->BaseURL).empty() || stored->BaseURL == kDefaultBaseURL;
  bool mcpDefault = TrimSpace(stored->MCPURL).empty() || stored->MCPURL == kDefaultMCPURL;
  if (baseDefault && mcpDefault) {
    Error e = fs::Remove(path_);
    if (!e) return {};
    if (auto* os = e.As<OSError>(); os && os->NotExist()) return {};
    return Wrap("remove config file", e);
  }
  Settings next;
  next.BaseURL = stored->BaseURL;
  next.MCPURL = stored->MCPURL;
  return writeStored(next);
}

Error Manager::writeStored(const Settings& s) const {
  std::string dir = fs::Dir(path_);
  if (Error e = fs::MkdirAll(dir, 0700)) return Wrap("create config dir", e);

  auto encoded = json::Marshal(s, 2);
  if (!encoded) return Wrap("marshal config", encoded.error());
  std::string data = std::move(*encoded);
  data += '\n';

  // Only the temporary file is touched until the rename; its destructor
  // closes and removes it on every early return.
  auto tmp = fs::CreateTemp(dir, ".config-", ".tmp");
  if (!tmp) return Wrap("create config file", tmp.error());
  fs::TempFile& f = *tmp;
  std::string_view rest = data;
  if (midSave_) {
    if (Error e = f.WriteAll(rest.substr(0, rest.size() / 2))) return Wrap("write config file", e);
    rest.remove_prefix(rest.size() / 2);
    midSave_();
  }
  if (Error e = f.WriteAll(rest)) return Wrap("write config file", e);
  if (Error e = f.Sync()) return Wrap("write config file", e);
  if (Error e = f.Close()) return Wrap("close config file", e);
  if (Error e = f.RenameTo(path_)) return Wrap("replace config file", e);
  return {};
}

}  // namespace tv::config
