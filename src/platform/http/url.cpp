/*
 * Splits URL text into parts, reassembles it, completes relative references and form-encodes query
 * pairs. ParseURL lower-cases the scheme but keeps the other parts as written; escaping waits
 * until URL::String puts them together. ResolveReference combines two parsed URLs without
 * reparsing and cannot report an error, so malformed text has to be caught by ParseURL beforehand.
 * Nothing here keeps state between calls.
 */
#include <cstdio>

#include "platform/core/strings.h"
#include "platform/http/http.h"

namespace tv::http {
namespace {

// Bytes of a URL shown in an error; a redirect can carry any text.
constexpr size_t kQuotedURL = 256;

constexpr char kHex[] = "0123456789ABCDEF";

bool IsAlpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsUnreserved(unsigned char c) {
  return IsAlpha(c) || IsDigit(c) || c == '-' || c == '_' || c == '.' || c == '~';
}

// Both halves of the byte index kHex: 0xE9 gives 14 and 9, so "%E9". The parameter is unsigned
// because a negative char would shift to a negative index.
void AppendEscaped(std::string& out, unsigned char c) {
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

// Bytes that cannot appear literally in a request target.
bool NeedsEscapeInURL(unsigned char c) {
  if (c <= 0x20 || c >= 0x7f) return true;
  switch (c) {
    case '"': case '<': case '>': case '\\': case '^': case '`': case '{': case '|': case '}':
      return true;
    default:
      return false;
  }
}

// '%' is not escaped, so sequences that are already encoded survive: "a b%20c" becomes
// "a%20b%20c", and a second pass changes nothing.
std::string EscapeInvalid(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (NeedsEscapeInURL(c)) {
      AppendEscaped(out, c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Expects host[:port] with the userinfo already removed. An empty host passes, and so does an
// empty port ("h:"); a port is checked for digits, not for range. Both branches leave rest either
// empty or starting with ':', which the port check relies on.
Error CheckHost(std::string_view host) {
  std::string_view rest = host;
  if (!rest.empty() && rest.front() == '[') {
    size_t close = rest.find(']');
    if (close == std::string_view::npos) return NewError("missing ']' in host " + QuoteShort(host, kQuotedURL));
    for (char c : rest.substr(1, close - 1)) {
      if (!(IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.' ||
            c == '%' || IsAlpha(c)))
        return NewError("invalid IPv6 host " + QuoteShort(host, kQuotedURL));
    }
    rest.remove_prefix(close + 1);
    if (!rest.empty() && rest.front() != ':') return NewError("invalid host " + QuoteShort(host, kQuotedURL));
  } else {
    // Cutting at the last ':' leaves an earlier one in name, where the loop refuses it. An IPv6
    // address therefore needs brackets: "::1" leaves ":" as the name and fails.
    size_t colon = rest.rfind(':');
    std::string_view name = colon == std::string_view::npos ? rest : rest.substr(0, colon);
    for (unsigned char c : name) {
      // Non-ASCII bytes pass here, and String() later writes the host without escaping it.
      if (NeedsEscapeInURL(c) && c < 0x80) {
        std::string ch(1, static_cast<char>(c));
        return NewError("invalid character " + Quote(ch) + " in host name");
      }
      if (c == '[' || c == ']' || c == ':') return NewError("invalid host " + QuoteShort(host, kQuotedURL));
    }
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon);
  }
  if (!rest.empty()) {  // ":port"
    for (char c : rest.substr(1)) {
      if (!IsDigit(c)) return NewError("invalid port " + QuoteShort(rest, kQuotedURL) + " after host");
    }
  }
  return {};
}

// RFC 3986 section 5.2.4.
std::string RemoveDotSegments(std::string_view in) {
  std::string out;
  // Removes the last segment together with its slash. On an empty result it does nothing, so
  // "/../x" stays at the root and gives "/x".
  auto pop_segment = [&out] {
    size_t slash = out.rfind('/');
    out.erase(slash == std::string::npos ? 0 : slash);
  };
  // Each turn shortens in or ends the loop. For "/a/b/../c", "/a" and "/b" move to out, "/../c"
  // becomes "/c" and pops "/b", and the result is "/a/c".
  while (!in.empty()) {
    if (in.substr(0, 3) == "../") {
      in.remove_prefix(3);
    } else if (in.substr(0, 2) == "./") {
      in.remove_prefix(2);
    } else if (in.substr(0, 3) == "/./") {
      in.remove_prefix(2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.substr(0, 4) == "/../") {
      in.remove_prefix(3);
      pop_segment();
    } else if (in == "/..") {
      in = "/";
      pop_segment();
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      // The search starts at 1 so that a leading slash moves along with its segment; an empty
      // segment, as in "//a", is kept as a lone "/".
      size_t next = in.find('/', 1);
      if (next == std::string_view::npos) next = in.size();
      out.append(in.substr(0, next));
      in.remove_prefix(next);
    }
  }
  return out;
}

}  // namespace

Result<URL> ParseURL(std::string_view s) {
  // Refused before any splitting, so no part can hold CR, LF or NUL. Spaces and non-ASCII bytes
  // are let through.
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7f)
      return NewError("parse " + QuoteShort(s, kQuotedURL) + ": invalid control character in URL");
  }
  URL u;
  std::string_view rest = s;
  // The fragment goes first because it may itself contain '?', '/' or ':', which would mislead the
  // later cuts.
  if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
    u.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  // A scheme is letters, digits, + - . before the first ':' and starting with a letter.
  for (size_t i = 0; i < rest.size(); ++i) {
    unsigned char c = rest[i];
    if (c == ':') {
      if (i == 0) return NewError("parse " + QuoteShort(s, kQuotedURL) + ": missing protocol scheme");
      // Any valid name before ':' counts, so "localhost:8080/x" yields scheme "localhost", path
      // "8080/x" and no host.
      u.scheme = ToLowerASCII(rest.substr(0, i));
      rest.remove_prefix(i + 1);
      break;
    }
    bool ok = IsAlpha(c) || (i > 0 && (IsDigit(c) || c == '+' || c == '-' || c == '.'));
    if (!ok) break;  // no scheme: a relative reference
  }
  // Cut before the authority is looked for, so a '/' or '@' inside the query cannot move the end
  // of the host, as in "//h?next=/a@b".
  if (size_t q = rest.find('?'); q != std::string_view::npos) {
    u.has_query = true;
    u.raw_query = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  if (rest.substr(0, 2) == "//") {
    u.has_authority = true;
    rest.remove_prefix(2);
    size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    // The last '@' separates, so "a@b@h" has userinfo "a@b" and host "h".
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
      u.userinfo = std::string(authority.substr(0, at));
      authority.remove_prefix(at + 1);
    }
    if (Error e = CheckHost(authority)) return Wrap("parse " + QuoteShort(s, kQuotedURL), e);
    u.host = std::string(authority);
  }
  u.path = std::string(rest);
  return u;
}

std::string URL::String() const {
  std::string out;
  if (!scheme.empty()) {
    out += scheme;
    out += ':';
  }
  if (has_authority || !host.empty()) {
    out += "//";
    if (!userinfo.empty()) {
      out += EscapeInvalid(userinfo);
      out += '@';
    }
    out += host;
    // Without this slash, host "h" and path "a" would run together as "ha".
    if (!path.empty() && path.front() != '/') out += '/';
  } else if (path.size() >= 2 && path[0] == '/' && path[1] == '/') {
    // Without an authority a path starting with "//" would read back as one.
    out += "/.";
  }
  out += EscapeInvalid(path);
  // has_query keeps a bare trailing "?", while the second test covers a URL filled in by hand with
  // only raw_query set.
  if (has_query || !raw_query.empty()) {
    out += '?';
    out += EscapeInvalid(raw_query);
  }
  if (!fragment.empty()) {
    out += '#';
    out += EscapeInvalid(fragment);
  }
  return out;
}

std::string URL::Hostname() const {
  std::string_view h = host;
  if (!h.empty() && h.front() == '[') {
    size_t close = h.find(']');
    // For "[::1]:80" close is 4, so three characters from index 1 give "::1".
    return std::string(h.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  }
  return std::string(h.substr(0, h.rfind(':')));
}

std::string URL::Port() const {
  std::string_view h = host;
  size_t start = 0;
  if (!h.empty() && h.front() == '[') {
    // Starting at the bracket skips the colons inside the address.
    start = h.find(']');
    if (start == std::string_view::npos) return {};
  }
  size_t colon = h.find(':', start);
  return colon == std::string_view::npos ? std::string() : std::string(h.substr(colon + 1));
}

URL ResolveReference(const URL& base, const URL& ref) {
  URL t;
  if (!ref.scheme.empty()) {
    t = ref;
    t.path = RemoveDotSegments(ref.path);
    return t;
  }
  t.scheme = base.scheme;
  if (ref.has_authority) {
    t.has_authority = true;
    t.userinfo = ref.userinfo;
    t.host = ref.host;
    t.path = RemoveDotSegments(ref.path);
    t.raw_query = ref.raw_query;
    t.has_query = ref.has_query;
  } else {
    t.has_authority = base.has_authority;
    t.userinfo = base.userinfo;
    t.host = base.host;
    // An empty path means the same document: against "/a?y=2", "?x=1" gives "/a?x=1" and "#f"
    // keeps "y=2". The base path is copied without removing dot segments.
    if (ref.path.empty()) {
      t.path = base.path;
      t.raw_query = ref.has_query ? ref.raw_query : base.raw_query;
      t.has_query = ref.has_query || base.has_query;
    } else {
      if (ref.path.front() == '/') {
        t.path = RemoveDotSegments(ref.path);
      } else {
        std::string merged;
        if (base.has_authority && base.path.empty()) {
          merged = "/" + ref.path;
        } else {
          // Everything after the base's last slash is replaced: "/a/b" with "c" merges to "/a/c",
          // and "/a/b/" with "c" to "/a/b/c".
          size_t slash = base.path.rfind('/');
          merged = (slash == std::string::npos ? std::string() : base.path.substr(0, slash + 1)) + ref.path;
        }
        t.path = RemoveDotSegments(merged);
      }
      t.raw_query = ref.raw_query;
      t.has_query = ref.has_query;
    }
  }
  // The base's fragment is never inherited, even when ref is empty.
  t.fragment = ref.fragment;
  return t;
}

std::string QueryEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (IsUnreserved(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      // A literal '+' takes the branch below and becomes "%2B", so the two stay distinct.
      out += '+';
    } else {
      AppendEscaped(out, c);
    }
  }
  return out;
}

std::string EncodeQuery(const Query& q) {
  std::string out;
  for (const auto& [name, values] : q) {
    // Escaped once per name and repeated for each value: "a" with "1 2" and "3" gives "a=1+2&a=3".
    std::string key = QueryEscape(name);
    for (const auto& v : values) {
      if (!out.empty()) out += '&';
      out += key;
      out += '=';
      out += QueryEscape(v);
    }
  }
  return out;
}

}  // namespace tv::http
