// Reading text as it arrives: whatever the pieces, a reader over a feed must
// decode exactly what a reader over the whole text decodes, errors included.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/json/json.h"
#include "fed_reads.h"

namespace tv::json {
namespace {

struct Item {
  std::string Name;
  std::optional<std::map<std::string, std::string>> Tags;
  static constexpr auto JsonFields() { return std::make_tuple(F("name", &Item::Name), F("tags", &Item::Tags)); }
};

// Feeds text in pieces of random sizes from another thread, waking the
// reader for every byte so that it sees every partial text it can.
template <class Decode>
Error DecodeFed(std::string_view text, unsigned seed, size_t max_piece, Decode decode) {
  TextFeed feed(seed % 2 ? text.size() : 0, 1);
  std::thread writer([&] {
    std::mt19937 rng(seed);
    size_t at = 0;
    while (at < text.size()) {
      size_t n = std::min<size_t>(text.size() - at, 1 + rng() % max_piece);
      feed.Append(text.substr(at, n));
      at += n;
      std::this_thread::yield();
    }
    feed.Close();
  });
  Reader r(feed);
  Error err = decode(r);
  feed.Stop();
  writer.join();
  return err;
}

std::string Outcome(const Error& err, const Value& v) { return err ? "error: " + err.Message() : Encode(v); }

TEST(TextFeed, AnySplitDecodesLikeTheWholeText) {
  const std::string big(3 << 20, 'x');  // larger than the window
  const std::vector<std::string> docs = {
      R"([{"name":"a","tags":{}},{"name":"b\"c\\","tags":{"k":"v"}},{"name":"\u00e9\ud83d\ude00"}])",
      R"({"content":[1,2.5e-3,-0,true,false,null,"s"],"totalElements":12345678901234567890})",
      "  [ 1 , [ 2 , [ 3 ] ] , { \"a\" : { \"b\" : [ ] } } ]  ",
      "123",
      "-0.5e+10 ",
      "true",
      "\"" + big + "\"",
      "[\"" + big + "\",{\"k\":\"" + big.substr(0, 70000) + "\"}]",
      // broken input: every error must be the same
      "[1,2",
      "[1,2,]",
      "{\"a\":tru}",
      "{\"a\" 1}",
      "[\"unterminated",
      "[1]x",
      "",
      "   ",
      "[01]",
      "{\"a\":\"\\q\"}",
      "nul",
  };
  for (size_t d = 0; d < docs.size(); ++d) {
    Value whole;
    Error want = Unmarshal(docs[d], whole);
    std::string expected = Outcome(want, whole);
    for (unsigned seed = 1; seed <= 12; ++seed) {
      // Tiny pieces split every token somewhere; big documents get larger ones.
      size_t max_piece = seed > 6 ? 70000 : docs[d].size() > 65536 ? 4096 : 3;
      Value fed;
      Error got = DecodeFed(docs[d], seed, max_piece, [&](Reader& r) { return UnmarshalFrom(r, fed); });
      ASSERT_EQ(Outcome(got, fed), expected) << "document " << d << ", seed " << seed;
    }
  }
}

// One case per way of reading, so each stays well inside the test timeout
// in sanitizer builds (every cut hands pieces between two threads).
struct ReadWay {
  const char* name;
  std::string (*read)(Reader&);
};
class TextFeedCuts : public ::testing::TestWithParam<ReadWay> {};
INSTANTIATE_TEST_SUITE_P(Ways, TextFeedCuts,
                         ::testing::Values(ReadWay{"value", fed::AsValue}, ReadWay{"skip", fed::Skipped},
                                           ReadWay{"raw", fed::AsRaw}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(TextFeedCuts, EveryCutReadsLikeTheWholeText) {
  std::string deep;
  for (int i = 0; i < 40; ++i) deep += i % 2 ? "{\"k\":" : "[";
  deep += "\"\\u00e9\"";
  for (int i = 39; i >= 0; --i) deep += i % 2 ? "}" : "]";
  const std::string too_deep = std::string(kMaxDepth + 1, '[') + std::string(kMaxDepth + 1, ']');
  const std::vector<std::string> docs = {
      // escapes of every kind, surrogate pairs, lone and broken halves
      R"({"a\"b":"x\\y\/z\b\f\n\r\t","u":"\u00e9\u20AC\ud83d\ude00","lone":"\ud800x\udc00","half":"\ud83d\u0041"})",
      // raw multi-byte UTF-8 and invalid bytes, which become U+FFFD
      "[\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\",\"\xff\xc3(\xe2\x82\",\"\xf0\x9f\x98\"]",
      // numbers and literals, compact and spaced
      "[0,-0,12.5e+3,-1E-9,123456789012345678901234567890,true,false,null]",
      " \t\n{ \"n\" : -0.25 , \"t\" : true , \"l\" : [ null , false ] } \r\n",
      "1234567", "-8.5e10", "true", "null", "\"\"", "\"a\"",
      deep,
      // broken documents: the same error, whatever the cuts
      too_deep, "[1,2", "[1,2,]", "{\"a\":tru}", "{\"a\" 1}", "[\"unterminated", "[1]x", "", "   ", "[01]",
      "{\"a\":\"\\q\"}", "nul", "[1.]", "[1e+]", "[-]", "[\"\\u12G4\"]", "[\"\\u12\"]", "[\"a\x01\"]",
      "{\"a\":1,}", "{1:2}", "[\"\\", "\"\xe2\x82", "{\"k\":\"v\"", "[tRue]", "[2.5e3x]",
  };
  const auto [name, read] = GetParam();
  std::mt19937 rng(23);
  for (size_t d = 0; d < docs.size(); ++d) {
    const std::string& doc = docs[d];
    {
      Reader whole_reader(doc);
      const std::string want = read(whole_reader);
      // One cut at every byte, then two neighbouring cuts (a token in three
      // parts), then random cuts.
      std::vector<std::vector<size_t>> cut_sets;
      for (size_t k = 0; k <= doc.size(); ++k) cut_sets.push_back({k});
      for (size_t k = 0; k + 1 <= doc.size(); k += doc.size() > 200 ? 97 : 1) cut_sets.push_back({k, k + 1});
      for (int t = 0; t < 20; ++t) {
        std::vector<size_t> cuts;
        for (size_t at = rng() % 5; at < doc.size(); at += 1 + rng() % 7) cuts.push_back(at);
        cut_sets.push_back(cuts);
      }
      for (const auto& cuts : cut_sets) {
        std::string where;
        for (size_t c : cuts) where += std::to_string(c) + " ";
        ASSERT_EQ(fed::FedAt(doc, cuts, read), want) << name << " of document " << d << " cut at " << where;
      }
    }
  }
}

TEST(TextFeed, RecordsAndRawValuesAcrossPieces) {
  std::string text = "[";
  for (int i = 0; i < 3000; ++i) {
    if (i) text += ",";
    text += R"({"NAME":"n)" + std::to_string(i) + R"(","tags":{"chain":"0x)" + std::string(40, 'a' + i % 26) +
            R"("},"extra":[1,{"deep":"x"}]})";
  }
  text += "]";
  std::vector<Item> whole;
  ASSERT_FALSE(Unmarshal(text, whole));
  for (unsigned seed = 1; seed <= 4; ++seed) {
    std::vector<Item> fed;
    ASSERT_FALSE(DecodeFed(text, seed, seed % 2 ? 7 : 40000, [&](Reader& r) { return UnmarshalFrom(r, fed); }));
    ASSERT_EQ(fed.size(), whole.size());
    for (size_t i = 0; i < fed.size(); ++i) {
      ASSERT_EQ(fed[i].Name, whole[i].Name) << i;
      ASSERT_EQ(fed[i].Tags, whole[i].Tags) << i;
    }
  }
  // A raw value bigger than the window stays whole while it is skipped.
  std::string raw;
  ASSERT_FALSE(DecodeFed(text, 3, 5000, [&](Reader& r) {
    std::string_view v;
    if (Error e = r.ReadRaw(v)) return e;
    raw.assign(v);
    return Error{};
  }));
  EXPECT_EQ(raw, text);
}

TEST(TextFeed, WindowStaysSmallForADocumentOfSmallTokens) {
  std::string text = "[";
  for (int i = 0; i < 60000; ++i) text += (i ? "," : "") + std::string(R"({"name":"symbol )") + std::to_string(i) + "\"}";
  text += "]";
  ASSERT_GT(text.size(), 1u << 20);
  for (unsigned seed = 1; seed <= 3; ++seed) {
    TextFeed feed(text.size());
    size_t initial = feed.window_capacity();
    std::thread writer([&] {
      for (size_t at = 0; at < text.size(); at += 16384) feed.Append(std::string_view(text).substr(at, 16384));
      feed.Close();
    });
    std::vector<Item> items;
    Reader r(feed);
    ASSERT_FALSE(UnmarshalFrom(r, items));
    feed.Stop();
    writer.join();
    EXPECT_EQ(items.size(), 60000u);
    EXPECT_EQ(feed.window_capacity(), initial) << "seed " << seed;
  }
}

TEST(TextFeed, WriterIsNotHeldUpOnceTheReaderStops) {
  // One small value, then far more text than the window holds: the reader
  // stops after the value and the writer must still get rid of the rest.
  std::string text = "{\"name\":\"first\"} " + std::string(5 << 20, ' ') + "[1]";
  Item item;
  ASSERT_FALSE(DecodeFed(text, 2, 1 << 16, [&](Reader& r) { return UnmarshalFrom(r, item); }));
  EXPECT_EQ(item.Name, "first");
}

}  // namespace
}  // namespace tv::json

namespace tv::json {
namespace {

// The packed map used by large records must read and write exactly like an
// optional std::map.
TEST(PackedStringMap, BehavesLikeAnOptionalMap) {
  struct Tree {
    std::optional<std::map<std::string, std::string>> M;
    static constexpr auto JsonFields() { return std::make_tuple(F("m", &Tree::M, Omit::Zero)); }
  };
  struct Flat {
    PackedStringMap M;
    static constexpr auto JsonFields() { return std::make_tuple(F("m", &Flat::M, Omit::Zero)); }
  };
  const char* inputs[] = {
      R"({"m":{"b":"2","a":"1","b":"3"}})",  // unsorted, a later duplicate wins
      R"({"m":{}})",
      R"({"m":null})",
      R"({})",
      R"({"m":{"a":1}})",  // wrong kind inside
      R"({"m":[]})",
      R"({"m":{"k":"\u00e9","":""}})",
  };
  for (const char* in : inputs) {
    Tree tree;
    Flat flat;
    Error te = Unmarshal(in, tree), fe = Unmarshal(in, flat);
    ASSERT_EQ(te ? te.Message() : "", fe ? fe.Message() : "") << in;
    if (te) continue;
    EXPECT_EQ(Marshal(tree).value(), Marshal(flat).value()) << in;
    Flat copy = flat;
    EXPECT_TRUE(copy.M == flat.M) << in;
  }
  PackedStringMap m{{"k", "v"}, {"a", "b"}, {"k", "w"}};
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m.find("k"), "w");
  EXPECT_EQ(m.find("z"), std::nullopt);
  // Decoding into a present map adds to it, as into a std::map.
  Flat merged;
  merged.M = PackedStringMap{{"a", "1"}, {"b", "2"}};
  ASSERT_FALSE(Unmarshal(R"({"m":{"b":"3","c":"4"}})", merged));
  EXPECT_EQ(Marshal(merged).value(), R"({"m":{"a":"1","b":"3","c":"4"}})");
  EXPECT_FALSE(PackedStringMap() == PackedStringMap(std::vector<std::pair<std::string, std::string>>{}));
}

}  // namespace
}  // namespace tv::json
