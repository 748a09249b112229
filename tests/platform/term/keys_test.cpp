/*
 * Feeds raw terminal bytes to a KeyDecoder and compares the keys that come out. Feed returns the
 * keys it can settle and holds back an unfinished tail, Pending reports that tail, and Flush gives
 * it up as plain keys unless a paste is open. The tests go from complete input to input cut in the
 * middle, then to bracketed paste, where everything between the markers becomes one key.
 */
#include "platform/term/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tv::term {
namespace {

std::vector<std::string> Names(const std::vector<Key>& keys) {
  std::vector<std::string> out;
  for (const Key& k : keys) out.push_back(k.Name());
  return out;
}

TEST(KeyDecoder, DecodesCompleteInput) {
  struct Case {
    std::string bytes;
    std::vector<std::string> names;
  };
  // In the row with "a" after two bytes the literal is split because a hex escape swallows every
  // hex digit that follows it. The stray byte 0xff comes out as U+FFFD.
  const Case cases[] = {
      {"q", {"q"}},
      {"jk/", {"j", "k", "/"}},
      {" ", {"space"}},
      {"\r", {"enter"}},
      {"\n", {"enter"}},
      {"\t", {"tab"}},
      {"\x1b[Z", {"shift+tab"}},
      {"\x7f", {"backspace"}},
      {"\x08", {"backspace"}},
      {"\x03", {"ctrl+c"}},
      {"\x15", {"ctrl+u"}},
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {"up", "down", "right", "left"}},
      {"\x1bOA\x1bOB\x1bOH\x1bOF", {"up", "down", "home", "end"}},
      {"\x1b[1;5A", {"up"}},  // with a modifier
      {"\x1b[5~\x1b[6~", {"pgup", "pgdown"}},
      {"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {"home", "end", "home", "end", "home", "end"}},
      {"\x1b[3~", {"delete"}},
      {"\x1b[15~", {"unknown"}},  // F5
      {"\x1bq", {"alt+q"}},
      {"\x1b\x1b[A", {"esc", "up"}},
      {"\xc3\xa9" "a", {"\xc3\xa9", "a"}},
      {"\xe4\xb8\xad", {"\xe4\xb8\xad"}},
      {"\xff", {"\xef\xbf\xbd"}},
  };
  for (const Case& c : cases) {
    KeyDecoder d;
    EXPECT_EQ(Names(d.Feed(c.bytes)), c.names) << testing::PrintToString(c.bytes);
    EXPECT_FALSE(d.Pending()) << testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoder, LoneEscWaitsForFlush) {
  KeyDecoder d;
  // An ESC byte may be the key itself or the start of a sequence, so Feed must hold it.
  EXPECT_TRUE(d.Feed("\x1b").empty());
  EXPECT_TRUE(d.Pending());
  EXPECT_EQ(Names(d.Flush()), std::vector<std::string>{"esc"});
  EXPECT_FALSE(d.Pending());
}

TEST(KeyDecoder, SequenceSplitAcrossReads) {
  struct Case {
    std::vector<std::string> chunks;
    std::vector<std::string> names;
  };
  // The last row cuts both paste markers, and the pieces must still join into a single key.
  const Case cases[] = {
      {{"\x1b", "[A"}, {"up"}},
      {{"\x1b[", "5~"}, {"pgup"}},
      {{"\x1b[1;", "5B"}, {"down"}},
      {{"\xe4", "\xb8\xad"}, {"\xe4\xb8\xad"}},
      {{"\x1b[20", "0~ab", "c\x1b[20", "1~"}, {"paste"}},
  };
  for (const Case& c : cases) {
    KeyDecoder d;
    std::vector<Key> keys;
    for (const std::string& chunk : c.chunks) {
      for (Key& k : d.Feed(chunk)) keys.push_back(k);
    }
    EXPECT_EQ(Names(keys), c.names) << testing::PrintToString(c.chunks);
    EXPECT_FALSE(d.Pending());
  }
}

TEST(KeyDecoder, CutSequenceFlushesAsEscAndCharacters) {
  KeyDecoder d;
  EXPECT_TRUE(d.Feed("\x1b[").empty());
  EXPECT_EQ(Names(d.Flush()), (std::vector<std::string>{"esc", "["}));
}

TEST(KeyDecoder, BracketedPasteKeepsTextWhole) {
  KeyDecoder d;
  std::vector<Key> keys = d.Feed("x\x1b[200~line1\r\nq\x1b[A\x1b[201~y");
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].Name(), "x");
  EXPECT_EQ(keys[1].type, KeyType::Paste);
  EXPECT_EQ(keys[1].text, "line1\r\nq\x1b[A");
  EXPECT_EQ(keys[2].Name(), "y");
}

TEST(KeyDecoder, OpenPasteSurvivesFlush) {
  KeyDecoder d;
  // The tail ESC [ 2 could begin the end marker, so it is held apart from the text. "01~" then
  // completes the marker, and the text is "abc" with nothing of the marker in it.
  EXPECT_TRUE(d.Feed("\x1b[200~abc\x1b[2").empty());
  EXPECT_TRUE(d.InPaste());
  EXPECT_TRUE(d.Flush().empty());
  std::vector<Key> keys = d.Feed("01~");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].text, "abc");
}

}  // namespace
}  // namespace tv::term
