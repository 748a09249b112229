#include "tervano/redact.h"

namespace tv::tervano {

namespace {

constexpr std::string_view kRedacted = "redacted";
// A key of a character or three is no secret and would turn up all over
// the text; real keys are dozens of characters long.
constexpr size_t kShortestRedactedKey = 4;

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  size_t pos = 0;
  for (size_t hit; (hit = text.find(from, pos)) != std::string_view::npos; pos = hit + from.size()) {
    out.append(text.substr(pos, hit - pos));
    out.append(to);
  }
  out.append(text.substr(pos));
  return out;
}

// "user:password" of url's authority, or empty when it has no password.
std::string_view UserInfoWithPassword(std::string_view url) {
  size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme + 3);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return {};
  std::string_view info = authority.substr(0, at);
  if (info.find(':') == std::string_view::npos) return {};
  return info;
}

}  // namespace

std::string RedactAPIKey(std::string_view text, std::string_view apiKey) {
  if (apiKey.size() < kShortestRedactedKey) return std::string(text);
  return ReplaceAll(text, apiKey, kRedacted);
}

std::string RedactURLPassword(std::string_view url) {
  std::string_view info = UserInfoWithPassword(url);
  if (info.empty()) return std::string(url);
  size_t start = static_cast<size_t>(info.data() - url.data());
  size_t colon = info.find(':');
  std::string out(url.substr(0, start + colon + 1));
  out.append(kRedacted);
  out.append(url.substr(start + info.size()));
  return out;
}

Error RedactError(Error err, std::string_view apiKey, std::string_view url) {
  if (!err) return err;
  const std::string text = err.Message();
  std::string shown = RedactAPIKey(text, apiKey);
  if (std::string_view info = UserInfoWithPassword(url); !info.empty()) {
    // Every URL built from this one carries the same "user:password@".
    std::string plain = std::string(info) + "@";
    std::string masked = std::string(info.substr(0, info.find(':') + 1)) + std::string(kRedacted) + "@";
    shown = ReplaceAll(shown, plain, masked);
  }
  if (shown == text) return err;
  return WrapWithMessage(std::move(shown), std::move(err));
}

}  // namespace tv::tervano
