#include "app/errors.h"

#include "platform/core/strings.h"
#include "platform/json/json.h"
#include "platform/term/spinner.h"
#include "tervano/mcp.h"
#include "tervano/redact.h"
#include "tervano/request.h"
#include "platform/text/inert.h"

namespace tv::app {

std::string AuthRequiredError::Message() const {
  if (!TrimSpace(message_).empty()) return message_;
  return "Tervano API key is required";
}

std::string ConfirmationRequiredError::Message() const {
  if (!TrimSpace(message_).empty()) return message_;
  if (TrimSpace(Command).empty()) return "command requires explicit confirmation";
  return Command + " requires explicit confirmation";
}

// Messages carry outside text (arguments, paths, the service's words): the
// line is made inert so none of it acts on the terminal.
std::string FormatError(const Error& err) { return "Error: " + text::Inert(err.Message()); }

namespace {

// Length of the UTF-8 sequence that starts with lead (1 for a stray byte).
size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

// s made inert, whole characters only, at most max bytes.
std::string InertPrefix(std::string_view s, size_t max) {
  std::string out, piece;
  for (size_t i = 0; i < s.size();) {
    size_t n = std::min(SequenceLength(static_cast<unsigned char>(s[i])), s.size() - i);
    piece.clear();
    text::AppendInert(piece, s.substr(i, n));
    // A sequence that did not decode comes out as escapes of its bytes; take
    // its first byte alone and look again from the next.
    if (n > 1 && !text::IsInert(s.substr(i, n)) && piece.front() == '\\' && piece.size() > 1 && piece[1] == 'x') {
      n = 1;
      piece.clear();
      text::AppendInert(piece, s.substr(i, 1));
    }
    if (out.size() + piece.size() > max) break;
    out += piece;
    i += n;
  }
  return out;
}

}  // namespace

std::string ReasonFromBody(std::string_view body) {
  std::string_view t = TrimSpace(body);
  if (t.empty()) return {};
  auto parsed = json::Parse(t, json::Numbers::Literal);
  if (parsed.ok()) {
    if (!parsed->is_object()) return {};
    for (const char* name : {"message", "error", "detail", "title"}) {
      const json::Value* v = parsed->as_object().find(name);
      if (v && v->is_string() && !TrimSpace(v->as_string()).empty())
        return InertPrefix(TrimSpace(v->as_string()), kReasonBytes);
    }
    return {};
  }
  // Markup is a page for a browser, not a reason.
  if (t.front() == '<' || t.front() == '{' || t.front() == '[') return {};
  return InertPrefix(t, kReasonBytes);
}

std::string ServiceReasonLine(const Error& err) {
  std::string reason;
  if (const auto* api = err.As<tervano::APIError>()) {
    reason = ReasonFromBody(api->Body);
  } else if (const auto* mcp = err.As<tervano::MCPError>()) {
    // A JSON-RPC error's message is in the error line already; of a failing
    // status the body is, but its reason may be buried in JSON.
    if (mcp->HTTPStatus != 0) {
      reason = ReasonFromBody(mcp->text());
      if (reason == text::Inert(TrimSpace(mcp->text()))) reason.clear();
    }
  }
  if (reason.empty()) return {};
  return "  service said: " + reason;
}

std::string VerboseLine(const http::Exchange& x, std::string_view apiKey) {
  std::string line = "> " + x.method + " " + text::Inert(tervano::RedactURLPassword(x.url)) + " -> ";
  if (x.error) {
    line += "failed after " + std::to_string(x.took.count()) + " ms: " + text::Inert(x.error->Message());
    return line;
  }
  line += std::to_string(x.status) + ", " + term::FormatBytes(x.bytes) + ", " + std::to_string(x.took.count()) + " ms";
  if (x.status < 200 || x.status > 299) {
    std::string reason = ReasonFromBody(x.body);
    if (!reason.empty()) line += ", service said: " + reason;
  }
  // A server may echo the key back in its reason.
  return tervano::RedactAPIKey(line, apiKey);
}

}  // namespace tv::app
