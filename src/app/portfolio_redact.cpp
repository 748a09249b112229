/*
 * Walks a JSON value recursively and builds a copy in which values are masked according to the
 * member name they stand under. A name is folded first and tested for secrecy; objects and lists
 * are then rebuilt element by element, while a scalar goes through the address, balance and
 * safe-name tests in that order. Those tests are plain word matches, so they depend on receiving a
 * folded key.
 */
#include "app/portfolio_redact.h"

#include <algorithm>
#include <initializer_list>

#include "app/input.h"
#include "platform/json/writer.h"
#include "platform/text/fold.h"

namespace tv::app {

namespace {

bool ContainsAny(std::string_view key, std::initializer_list<std::string_view> parts) {
  return std::any_of(parts.begin(), parts.end(), [&](std::string_view p) { return key.find(p) != key.npos; });
}
bool EqualsAny(std::string_view key, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), key) != words.end();
}
// The size test must come first: for a key shorter than the word the subtraction would wrap and
// substr would throw.
bool EndsWithAny(std::string_view key, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(), [&](std::string_view w) {
    return key.size() >= w.size() && key.substr(key.size() - w.size()) == w;
  });
}

// Where char is signed, a byte such as 0xC3 is negative and would compare below 0x80 without the
// cast.
bool HasNonASCII(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// A scalar's text: a string as it is, a number or boolean in its usual
// form, null as empty text.
std::string scalarString(const json::Value& v) {
  switch (v.kind()) {
    case json::Kind::String: return v.as_string();
    case json::Kind::Bool: return v.as_bool() ? "true" : "false";
    case json::Kind::Number:
    case json::Kind::Double:
    case json::Kind::Int: return v.NumberText();
    case json::Kind::Null: return "";
    default: return json::Encode(v);
  }
}

// The result is a JSON string whatever the kind of v, so a masked account number turns from number
// into string.
json::Value Masked(const json::Value& v) { return json::Value(MaskSecret(scalarString(v))); }
json::Value SecretMask() { return json::Value(std::string(kSecretMask)); }

// Members that name the member beside them in a name/value pair.
constexpr std::string_view kPairNameKeys[] = {"name", "key", "field"};

// An object such as {"name":"apiKey","value":"..."}: its "value" holds a secret.
bool NamesSecret(const json::Object& o) {
  // Tests every member, so differently spelled names that fold alike are all seen. In
  // {"Field":"API-Key","value":"x"}, "Field" folds to "field" and "API-Key" to "apikey", which is
  // secret.
  return std::any_of(std::begin(kPairNameKeys), std::end(kPairNameKeys), [&](std::string_view k) {
    for (const auto& [member, v] : o) {
      if (v.is_string() && FoldPortfolioKey(member) == k && isAlwaysSecretKey(FoldPortfolioKey(v.as_string())))
        return true;
    }
    return false;
  });
}

// The first matching class decides: "accountbalance" contains "account", so it follows full and
// ignores maskBalances. Under a key of neither class, numbers, booleans and null pass unchanged.
json::Value redactScalar(std::string_view folded, const json::Value& v, bool full, bool maskBalances) {
  if (isWalletAddressKey(folded)) return full ? v : Masked(v);
  if (isBalanceKey(folded)) return maskBalances ? json::Value("***") : v;
  if (!v.is_string()) return v;
  if (full || isPortfolioSafeLeafKey(folded)) return v;
  return Masked(v);
}

}  // namespace

std::string FoldPortfolioKey(std::string_view key) {
  std::string folded = text::FoldIdentifier(key);
  std::string out;
  out.reserve(folded.size());
  for (char c : folded) {
    // Runs after folding, so a separator that folding itself produces is dropped too.
    if (c == '-' || c == '_' || c == '.' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' ||
        c == '\v')
      continue;
    out += c;
  }
  return out;
}

bool isAlwaysSecretKey(std::string_view key) {
  if (HasNonASCII(key)) return true;
  // Words that mark a secret wherever they appear in a key.
  if (ContainsAny(key, {"private", "secret", "apikey", "mnemonic", "seedphrase", "password", "passphrase", "pwd",
                        "passwd", "passcode", "accesstoken", "refreshtoken", "authtoken", "sessiontoken", "apitoken",
                        "idtoken", "csrftoken", "bearer", "authorization", "phrase", "privkey", "xprv", "xpriv",
                        "tprv", "wifkey", "credential", "jwt", "cookie", "totp", "otpcode", "pincode", "accesskey",
                        "authkey", "signingkey", "encryptionkey", "masterkey", "sessionkey", "sessionid"}))
    return true;
  // Words too short or too common to look for inside other words.
  if (EqualsAny(key, {"key", "token", "pass", "auth", "pin", "seed", "wif", "otp", "hotp", "mfa", "cvv", "cvc"}))
    return true;
  // As endings these catch "walletseed" and "cardpin" but leave "pinned" alone.
  return EndsWithAny(key, {"seed", "pin"});
}

bool isWalletAddressKey(std::string_view key) {
  return ContainsAny(key, {"address", "addr", "account", "pubkey", "publickey", "iban", "hash"}) ||
         EqualsAny(key, {"wallet"});
}

bool isBalanceKey(std::string_view key) {
  return ContainsAny(key, {"balance", "amount", "quantity"}) || EqualsAny(key, {"qty"});
}

// Consulted only for strings when full is off. "name" must be the whole key, so a text under
// "username" is still masked.
bool isPortfolioSafeLeafKey(std::string_view key) {
  return ContainsAny(key, {"symbol", "ticker", "asset", "currency", "exchange", "network", "chain", "market",
                           "price", "change", "percent", "volume", "marketcap"}) ||
         EqualsAny(key, {"id", "cap", "name", "rank", "type", "coinid", "source", "status", "coinname"});
}

json::Value redactPortfolioValue(std::string_view key, const json::Value& v, bool full, bool maskBalances) {
  // The tests below look at key, not folded: a name like "--" folds to nothing yet its text is
  // still masked as unknown.
  std::string folded = key.empty() ? std::string() : FoldPortfolioKey(key);
  // Whatever a secret key holds is secret as a whole, its shape included.
  if (!key.empty() && isAlwaysSecretKey(folded)) return SecretMask();
  if (v.is_object()) {
    // Settled before the loop because the naming member may come after "value"; full does not lift
    // this mask.
    const bool pairHoldsSecret = NamesSecret(v.as_object());
    json::Object out;
    for (const auto& [k, member] : v.as_object()) {
      if (pairHoldsSecret && FoldPortfolioKey(k) == "value") {
        out.set(k, SecretMask());
        continue;
      }
      out.set(k, redactPortfolioValue(k, member, full, maskBalances));
    }
    return out;
  }
  if (v.is_array()) {
    // Objects are judged by their own keys; other elements by the list's key.
    json::Array out;
    out.reserve(v.as_array().size());
    // Passing the list's key on masks each text in "addresses":["a","b"] separately.
    for (const auto& e : v.as_array()) out.push_back(redactPortfolioValue(key, e, full, maskBalances));
    return out;
  }
  if (key.empty()) return v;
  return redactScalar(folded, v, full, maskBalances);
}

}  // namespace tv::app
