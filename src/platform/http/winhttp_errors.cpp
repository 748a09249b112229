/*
 * Converts text between UTF-8 and UTF-16 for the WinHTTP calls and turns WinHTTP error codes into
 * the transport's error objects. WinHttpFailure chooses by code first and then, for codes that
 * mean several things, by the stage the transfer had reached. It reads nothing but its arguments,
 * so the caller must fetch GetLastError before another call can overwrite it.
 */
#include <windows.h>
#include <winhttp.h>

#include "platform/http/http.h"
#include "platform/http/winhttp_internal.h"

namespace tv::http::internal {

std::wstring Widen(std::string_view s) {
  // A zero length makes the conversion call fail, so empty text returns early.
  if (s.empty()) return {};
  // The first call only measures. With an explicit length no terminator is counted, so n is
  // exactly the size of the result.
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string Narrow(std::wstring_view w) {
  if (w.empty()) return {};
  // The last two arguments must be null for CP_UTF8, or the call fails.
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

// The curl codes are those of CURLcode; the texts are the ones libcurl puts
// in its error buffer for the same situation.
Error WinHttpFailure(unsigned long code, const Target& where, Stage stage, std::chrono::milliseconds elapsed) {
  auto transport = [](int curl_code, std::string text) { return MakeError<TransportError>(curl_code, std::move(text)); };
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
      // No limit is passed in, so it is given as zero and the elapsed time goes into the detail
      // text.
      return MakeError<TimeoutError>(std::chrono::milliseconds(0), "Operation timed out after " +
                                                                      std::to_string(elapsed.count()) + " milliseconds");
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case ERROR_WINHTTP_CONNECTION_ERROR:
      // CANNOT_CONNECT gives code 7 at any stage, CONNECTION_ERROR only while connecting or
      // sending. The same CONNECTION_ERROR gives 52 while waiting for the answer and 18 inside the
      // body.
      if (stage == Stage::Connect || code == ERROR_WINHTTP_CANNOT_CONNECT)
        return transport(7, "Failed to connect to " + where.host + " port " + std::to_string(where.port) + " after " +
                                std::to_string(elapsed.count()) + " ms: Couldn't connect to server");
      if (stage == Stage::Answer) return transport(52, "Empty reply from server");
      return transport(18, "transfer closed with outstanding read data remaining");
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return transport(6, "Could not resolve host: " + where.host);
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      // WinHTTP says this when the connection closed before a status line
      // came, which is curl's empty reply; a garbage status line reads the
      // same here (curl: "Received HTTP/0.9 when not allowed").
      if (stage == Stage::Answer || stage == Stage::Connect) return transport(52, "Empty reply from server");
      // Reached only at Stage::Body, when a status line had already been accepted.
      return transport(8, "Weird server reply");
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
      // The separate certificate causes share one code and text, so the exact reason is not kept.
      return transport(60, "SSL peer certificate or SSH remote key was not OK");
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
      return transport(35, "SSL connect error");
    case ERROR_WINHTTP_HEADER_SIZE_OVERFLOW:
      return transport(100, "Too large response headers");
    case ERROR_WINHTTP_INVALID_URL:
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
      return transport(3, "URL using bad/illegal format or missing URL");
    case ERROR_NOT_ENOUGH_MEMORY:
      return transport(27, "Out of memory");
    default:
      // Here code() holds WinHTTP's own number rather than a CURLcode, and the text repeats it so
      // that the cause can be looked up.
      return transport(static_cast<int>(code), "WinHTTP error " + std::to_string(code));
  }
}

}  // namespace tv::http::internal
