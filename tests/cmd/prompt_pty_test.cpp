// The prompts of auth set and auth clear on a real pseudo-terminal: what the
// user types, what the screen shows, and the terminal's state afterwards.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "env_guard.h"
#include "pty_run.h"

namespace tv::cmd {
namespace {

namespace fs = std::filesystem;

// A missing file reads as an empty string, which is why File checks for existence first.
std::string Slurp(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Each test has its own configuration home, handed to PtyRun, and starts with no config.json until
// Store or the program writes one.
class PromptPtyTest : public ::testing::Test {
 protected:
  void SetUp() override { path_ = fs::path(dir_.path()) / "tv" / "config.json"; }
  // The key goes into the JSON as it is, so it must need no escaping. The temporary stream closes
  // at the end of its statement, so the file is complete before PtyRun forks.
  void Store(const std::string& key) {
    fs::create_directories(path_.parent_path());
    std::ofstream(path_) << "{\n  \"api_key\": \"" << key << "\",\n  \"base_url\": \"https://tervano.com\"\n}\n";
  }
  std::string File() { return fs::exists(path_) ? Slurp(path_) : std::string("<absent>"); }
  testing::TempDir dir_;
  fs::path path_;
};

TEST_F(PromptPtyTest, TypedKeyIsSavedAndNeverEchoed) {
  const std::string key = "sk-pty-typed-key-77";
  PtyRun run(dir_.path(), {"auth", "set", "-o", "json"});
  // Typing has to wait for the form: until it changes the modes, the terminal itself echoes input.
  ASSERT_TRUE(run.WaitFor("Tervano API Key")) << run.screen();
  EXPECT_TRUE(run.WaitFor("Saved as plaintext in your user configuration directory.")) << run.screen();
  // Typed in pieces, with a mistake taken back.
  run.Type("sk-pty-typed");
  // \x7f is what the Backspace key sends; it takes back the X, so the saved key has no trace of
  // it.
  run.Type("X\x7f");
  run.Type("-key-77");
  run.Type("\r");
  EXPECT_EQ(run.Finish(), 0) << run.screen();
  EXPECT_EQ(run.screen().find(key), std::string::npos) << run.screen();
  // The short piece catches a partial echo that the search for the whole key would miss. The
  // masked form still passes, since it shows only "sk-p" from the start.
  EXPECT_EQ(run.screen().find("sk-pty"), std::string::npos) << run.screen();
  EXPECT_NE(run.screen().find("\"status\": \"saved\""), std::string::npos) << run.screen();
  EXPECT_NE(run.screen().find("sk-p***********y-77"), std::string::npos) << run.screen();
  EXPECT_EQ(File(), "{\n  \"api_key\": \"" + key + "\",\n  \"base_url\": \"https://tervano.com\"\n}\n");
  EXPECT_TRUE(run.Restored());
}

TEST_F(PromptPtyTest, AbortingTheKeyFormIsAnErrorAndRestoresTheTerminal) {
  // In raw mode Ctrl+C arrives as byte 3 and raises no signal, so the form handles both keys
  // itself. Finish must give 1; death by SIGINT would give 128 + 2 = 130.
  for (const char* key : {"\x03", "\x1b"}) {
    SCOPED_TRACE(key[0] == 3 ? "Ctrl+C" : "Esc");
    // With a key already stored, the comparison with before shows that an abort leaves the file
    // byte for byte as it was.
    Store("sk-stored-key-0001");
    std::string before = File();
    PtyRun run(dir_.path(), {"auth", "set", "--force"});
    ASSERT_TRUE(run.WaitFor("Tervano API Key")) << run.screen();
    run.Type("sk-half");
    run.Type(key);
    EXPECT_EQ(run.Finish(), 1) << run.screen();
    EXPECT_NE(run.screen().find("Error: "), std::string::npos) << run.screen();
    EXPECT_EQ(run.screen().find("sk-half"), std::string::npos) << run.screen();
    EXPECT_EQ(File(), before);
    EXPECT_TRUE(run.Restored());
  }
}

TEST_F(PromptPtyTest, ClearConfirmationStartsAtNo) {
  struct Case {
    std::string keys;
    std::string status;
    bool removed;
  } cases[] = {
      {"\r", "aborted", false},
      {"n", "aborted", false},
      {"y", "cleared", true},
      {"\x1b[D\r", "cleared", true},  // left arrow onto Yes, then enter
  };
  for (const auto& c : cases) {
    // The size counts bytes, so the left arrow and enter make 4. The keys themselves are control
    // characters and would garble the trace.
    SCOPED_TRACE(c.status + " after " + std::to_string(c.keys.size()) + " keys");
    Store("sk-stored-key-0001");
    std::string before = File();
    PtyRun run(dir_.path(), {"auth", "clear", "-o", "json"});
    ASSERT_TRUE(run.WaitFor("Clear the stored Tervano API key?")) << run.screen();
    run.Type(c.keys);
    // Answering No is a normal result with code 0, unlike aborting the key form. Only the status
    // and the file tell the two answers apart.
    EXPECT_EQ(run.Finish(), 0) << run.screen();
    EXPECT_NE(run.screen().find("\"status\": \"" + c.status + "\""), std::string::npos) << run.screen();
    // Clearing removes the whole file, not just the key in it.
    EXPECT_EQ(File(), c.removed ? std::string("<absent>") : before);
    EXPECT_TRUE(run.Restored());
  }
}

TEST_F(PromptPtyTest, SignalWhileAPromptIsOpenRestoresTheTerminal) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(sig);
    Store("sk-stored-key-0001");
    std::string before = File();
    PtyRun run(dir_.path(), {"auth", "clear"});
    // The signal must arrive while the form is open; before that the modes are still the original
    // ones and there would be nothing to restore.
    ASSERT_TRUE(run.WaitFor("Clear the stored Tervano API key?")) << run.screen();
    EXPECT_FALSE(run.Restored());  // the form holds the terminal in raw mode
    // Sent straight to the process, so SIGINT here takes another path than a typed Ctrl+C.
    run.Signal(sig);
    // Finish gives 128 plus the signal number if the signal ended the process, or else the
    // program's own exit code; any value but 0 is accepted.
    EXPECT_NE(run.Finish(), 0) << run.screen();
    EXPECT_TRUE(run.Restored());
    EXPECT_EQ(File(), before);
  }
}

}  // namespace
}  // namespace tv::cmd
