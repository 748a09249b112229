// tv-mock: serves a synthetic Tervano REST API and MCP endpoint on the local machine.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include <pthread.h>

#include "tv-mock/lib/mock_server.h"

namespace {

// Turns the command line into server options, runs the mock server until a stop signal arrives,
// then shuts it down. Arguments are read left to right, and the first bad one ends the program
// through UsageError before a server exists. The stop signals are blocked before the server is
// built and started, and the base URL is printed only after a successful start. The main thread
// then sleeps in sigwait and does the shutdown itself. The exit status is 0 after help or a normal
// stop, 1 when starting fails and 2 for bad usage.
constexpr const char* kUsage = R"(Usage: tv-mock [flags]

Serves a local stand-in for the Tervano REST API (every endpoint under
/api/v2/public/) and its MCP endpoint (/mcp) with synthetic data, for
developing and testing scripts against tv without network access or credits.

The first line on standard output is the base URL, for example
  http://127.0.0.1:40123
Point tv at it and use the same key:
  export TERVANO_BASE_URL=http://127.0.0.1:40123 TERVANO_API_KEY=demo-key
  export TERVANO_MCP_URL=http://127.0.0.1:40123/mcp

Flags:
  --port N        port to listen on (default 0: a free port)
  --host ADDR     address to listen on (default 127.0.0.1)
  --api-key KEY   the key requests must send in X-Api-Key (default demo-key)
  --symbols N     a catalogue of exactly N symbols: the built-in ones first,
                  then generated coins, stocks (CS_) and forex pairs (FX_)
                  (default: the built-in 39 symbols)
  --signals N     a signal feed of N events (default 600)
  --mcp-answers M how /mcp answers: stream (event streams with keep-alive
                  comments, the default), json, or alternate (the two in
                  turn); a request's ?answers=json|stream picks its own
  --quiet         do not log requests on standard error
  --hostile       give the first coin a name full of terminal escape
                  sequences, to test how clients draw untrusted text
  -h, --help      show this help

The data:
  - Answers are deterministic: the same request always gets the same answer.
    The market's "now" is fixed at 2025-06-30T12:35:00Z; candles, signals,
    news and setups lead up to it.
  - OHLCV history and analytics work for any symbol; names outside the
    catalogue get synthetic prices of their own. History pages hold up to
    100000 candles (default 100), other pages up to 5000 (default 20).
  - Requests without X-Api-Key or with another key get 401; unknown paths
    404, wrong methods 405, malformed JSON bodies 400, all with a JSON body
    {"error":...,"message":...}.
  - /mcp speaks JSON-RPC over POST: initialize hands out an Mcp-Session-Id
    that later requests must send (400 without, 404 for an unknown one);
    notifications get 202. Tools: getCryptoCalendarEvents (420 events in
    14 categories; filters, paging, sorting) and getUserPortfolio (a small
    portfolio with exchanges, wallets and secret-looking members).
  - setups generate hands back today's stored setup for BTC, ETH, XRP, BNB,
    SOL, DOGE, TRX and ADA on HOURS4 and DAILY, and a PENDING record
    otherwise; the report of a pending id is already complete.

Stop it with Ctrl-C (SIGINT) or SIGTERM.
)";

int UsageError(const std::string& msg) {
  std::fprintf(stderr, "tv-mock: %s\nRun 'tv-mock --help' for usage.\n", msg.c_str());
  return 2;
}

// Accepts a decimal number only if the whole text is used and it lies within min and max, both
// included. With the port's range of 0 to 65535, "8080" passes, while "80x" fails at the leftover
// x and "70000" fails the range. out is written only on success.
bool ParseCount(const std::string& text, long long min, long long max, long long& out) {
  // strtoll on empty text would return 0 with end at the terminator, which the checks below would
  // take for a valid 0.
  if (text.empty()) return false;
  char* end = nullptr;
  // strtoll sets errno on overflow but never clears it, so a stale value would reject a good
  // number.
  errno = 0;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < min || v > max) return false;
  out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  tv::mock::Options opt;
  opt.quiet = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--quiet") {
      opt.quiet = true;
      continue;
    }
    if (arg == "--hostile") {
      opt.hostile = true;
      continue;
    }
    std::string name = arg, value;
    // Kept apart from value so that "--host=" counts as given but empty, instead of taking the
    // next argument as its value.
    bool has_value = false;
    // Splits at the first '=' only, so "--api-key=a=b" gives the value "a=b".
    if (size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      has_value = true;
    }
    // Runs before a value is fetched, so a misspelt last flag is reported as unknown, not as
    // lacking a value. A new flag with a value must be added here and in the chain below, whose
    // final else takes whatever is left as the API key.
    if (name != "--port" && name != "--host" && name != "--api-key" && name != "--symbols" &&
        name != "--signals" && name != "--mcp-answers")
      return UsageError("unknown flag " + arg);
    if (!has_value) {
      if (i + 1 >= argc) return UsageError(name + " needs a value");
      // Advancing i here keeps the loop from reading the value as a flag of its own.
      value = argv[++i];
    }
    long long n = 0;
    if (name == "--port") {
      if (!ParseCount(value, 0, 65535, n)) return UsageError("--port must be a number from 0 to 65535");
      opt.port = static_cast<int>(n);
    } else if (name == "--symbols") {
      if (!ParseCount(value, 1, 50000000, n)) return UsageError("--symbols must be a number from 1 to 50000000");
      opt.symbol_count = static_cast<size_t>(n);
    } else if (name == "--signals") {
      if (!ParseCount(value, 1, 10000000, n)) return UsageError("--signals must be a number from 1 to 10000000");
      opt.signal_count = static_cast<size_t>(n);
    } else if (name == "--mcp-answers") {
      if (value == "stream") opt.mcp_answers = tv::mock::MCPAnswers::Stream;
      else if (value == "json") opt.mcp_answers = tv::mock::MCPAnswers::Json;
      else if (value == "alternate") opt.mcp_answers = tv::mock::MCPAnswers::Alternate;
      else return UsageError("--mcp-answers must be stream, json or alternate");
    } else if (name == "--host") {
      if (value.empty()) return UsageError("--host must not be empty");
      opt.host = value;
    } else {
      opt.api_key = value;
    }
  }

  // Block the stop signals in every thread, so this one can wait for them.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  // New threads inherit the mask of the thread that creates them, so this must come before the
  // server starts.
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  tv::mock::Server server(opt);
  if (tv::Error err = server.Start()) {
    std::fprintf(stderr, "tv-mock: %s\n", err.Message().c_str());
    return 1;
  }
  std::printf("%s\n", server.base_url().c_str());
  // Output to a pipe is normally buffered in full, so without the flush a script waiting for the
  // URL would see nothing while this process sleeps below.
  std::fflush(stdout);

  int sig = 0;
  // A signal that arrived during startup stays pending and makes this return at once. Since no
  // signal handler is involved, Stop runs as ordinary code, free of the limits on what a handler
  // may call.
  sigwait(&stop, &sig);
  server.Stop();
  return 0;
}
