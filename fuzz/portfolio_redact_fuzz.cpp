// libFuzzer target for the portfolio redaction: any JSON answer, with and
// without --full and --mask-balances. No crash; the shape is kept; every
// member under a secret key, and the value of every name/value pair naming
// one, comes out as the fixed mask. Besides the classifier's own verdict, a
// plain reading of the key (ASCII lower case, a well-known secret word in
// it) must agree that it is masked, so a fault in the folding cannot hide
// a secret either.
#include <cstdint>
#include <string>
#include <string_view>

#include "app/portfolio_redact.h"
#include "fuzz_check.h"
#include "platform/core/strings.h"
#include "platform/json/json.h"

using namespace tv;

namespace {

constexpr std::string_view kSecretWords[] = {"private", "secret", "apikey", "api_key", "mnemonic", "seedphrase",
                                             "seed_phrase", "password", "passphrase", "pwd", "passwd", "token"};

bool PlainlySecret(std::string_view key) {
  std::string lower = ToLowerASCII(key);
  for (auto w : kSecretWords) {
    if (w == "token" ? lower == w : lower.find(w) != std::string::npos) return true;
  }
  return false;
}

bool IsSecret(std::string_view key) {
  return app::isAlwaysSecretKey(app::FoldPortfolioKey(key)) || PlainlySecret(key);
}

bool NamesSecret(const json::Object& o) {
  for (const auto& [k, v] : o) {
    if (!v.is_string()) continue;
    std::string fk = app::FoldPortfolioKey(k);
    if ((fk == "name" || fk == "key" || fk == "field") && IsSecret(v.as_string())) return true;
  }
  return false;
}

bool IsMask(const json::Value* v) { return v && v->is_string() && v->as_string() == app::kSecretMask; }

void Walk(const json::Value& in, const json::Value& out, std::string_view input) {
  if (in.is_object()) {
    FUZZ_CHECK(out.is_object() && out.as_object().size() == in.as_object().size(), input, json::Encode(out));
    const bool pair = NamesSecret(in.as_object());
    for (const auto& [k, v] : in.as_object()) {
      const json::Value* got = out.as_object().find(k);
      FUZZ_CHECK(got != nullptr, input, k);
      if (IsSecret(k) || (pair && app::FoldPortfolioKey(k) == "value")) {
        FUZZ_CHECK(IsMask(got), input, k + " -> " + json::Encode(*got));
      } else {
        Walk(v, *got, input);
      }
    }
  } else if (in.is_array()) {
    FUZZ_CHECK(out.is_array() && out.as_array().size() == in.as_array().size(), input, json::Encode(out));
    for (size_t i = 0; i < in.as_array().size(); ++i) Walk(in.as_array()[i], out.as_array()[i], input);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto v = json::Parse(text, json::Numbers::Literal);
  if (!v) return 0;
  for (bool full : {false, true}) {
    for (bool maskBalances : {false, true}) {
      json::Value out = app::redactPortfolioValue("", *v, full, maskBalances);
      Walk(*v, out, text);
      // The answer is redacted as received; the copy encodes like any value.
      FUZZ_CHECK(json::Marshal(out).ok() || !json::Marshal(*v).ok(), text, "encode");
    }
  }
  return 0;
}
