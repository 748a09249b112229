// Every market command against the stand-in service, in every output format.
#include <gtest/gtest.h>

#include <sstream>

#include "cmd/root.h"
#include "mock_fixture.h"
#include "platform/http/http.h"
#include "platform/json/json.h"
#include "tv-mock/lib/mock_server.h"

namespace tv::cmd {
namespace {

// Without a newline find gives npos, and substr then returns the whole text.
std::string FirstLine(const std::string& s) { return s.substr(0, s.find('\n')); }

class MarketMockTest : public MockServiceTest {
 protected:
  // One command and the shape of its answer. The csv check uses the whole header, the table check
  // only its first column.
  struct Case {
    std::vector<std::string> args;
    std::string csvHeader;  // the first line of the csv output
    bool paged;             // the json output is a page envelope, else a list or one object
  };

  // Runs each command in the four formats and checks that each output is
  // well formed, not empty, and of the command's result kind.
  void CheckEveryFormat(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
      std::string label;
      for (const auto& a : c.args) label += " " + a;
      // Each format works on a fresh copy of the arguments, so the -o of one round does not pile
      // up on the next.
      for (const char* format : {"table", "csv", "json", "jsonl"}) {
        auto args = c.args;
        args.insert(args.end(), {"-o", format});
        auto r = Run(args);
        SCOPED_TRACE(label + " -o " + format);
        // A fatal check leaves CheckEveryFormat at once, so the remaining formats and cases are
        // not run. That is needed for the empty test below, because back() on an empty string is
        // undefined.
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        ASSERT_FALSE(r.out.empty());
        EXPECT_EQ(r.out.back(), '\n');
        std::string format_name = format;
        std::string first = FirstLine(r.out);
        if (format_name == "csv") {
          EXPECT_EQ(first, c.csvHeader);
          // If the first newline is also the last character there is only a header: "a,b\n" has
          // its newline at 3 and a size of 4. A difference means that something follows the
          // header.
          EXPECT_NE(r.out.find('\n'), r.out.size() - 1) << "no rows:\n" << r.out;
        } else if (format_name == "table") {
          // Table columns are separated by spaces, so only the leading name is compared:
          // "symbol,name,lastPrice" gives "symbol", which must equal the first line up to its
          // first space.
          std::string firstColumn = c.csvHeader.substr(0, c.csvHeader.find(','));
          EXPECT_EQ(first.substr(0, first.find(' ')), firstColumn) << first;
          EXPECT_NE(r.out.find('\n'), r.out.size() - 1) << "no rows:\n" << r.out;
        } else if (format_name == "json") {
          auto doc = json::Parse(r.out);
          ASSERT_TRUE(doc.ok()) << doc.error().Message();
          // A paged command must give an object whose "content" is a non-empty array. For the
          // others the document itself decides: a list needs an element, an object a member.
          if (c.paged) {
            ASSERT_TRUE(doc->is_object());
            const json::Value* content = doc->as_object().find("content");
            ASSERT_TRUE(content && content->is_array());
            EXPECT_FALSE(content->as_array().empty());
          } else if (doc->is_array()) {
            EXPECT_FALSE(doc->as_array().empty());
          } else {
            ASSERT_TRUE(doc->is_object());
            EXPECT_FALSE(doc->as_object().empty());
          }
        } else {
          // Each line must parse as JSON by itself. The counter makes sure that the loop ran at
          // least once.
          std::istringstream lines(r.out);
          int n = 0;
          for (std::string line; std::getline(lines, line); ++n) EXPECT_TRUE(json::Parse(line).ok()) << line;
          EXPECT_GT(n, 0);
        }
      }
    }
  }

  // One member of the first element of a command's json output.
  std::string FirstContentMember(std::vector<std::string> args, const std::string& key) {
    // args is a copy, so adding the format does not change the caller's list.
    args.insert(args.end(), {"-o", "json"});
    auto r = Run(args);
    auto doc = json::Parse(r.out);
    // A parse error, a wrong shape, an empty page or an absent key gives an empty string and no
    // test failure here, so a caller should assert on the result before using it.
    if (!doc.ok() || !doc->is_object()) return "";
    const json::Value* content = doc->as_object().find("content");
    if (!content || !content->is_array() || content->as_array().empty()) return "";
    const json::Value* v = content->as_array().front().as_object().find(key);
    // A number is returned as text, so that an ID can go straight back in as a flag value.
    return v ? (v->is_string() ? v->as_string() : v->NumberText()) : "";
  }

};

// The columns depend on the kind of market: the forex search has no marketCap or volume24h, while
// the preset adds totalSupplyRaw to the columns of the plain search.
TEST_F(MarketMockTest, Markets) {
  CheckEveryFormat({
      {{"markets", "fields"},
       "id,friendlyName", false},
      {{"markets", "search", "--symbols", "BTC,ETH,SOL", "--interval", "DAILY"},
       "symbol,name,lastPrice,marketCap,priceChange24h,rsi,volume24h", true},
      {{"markets", "search", "--asset-class", "forex", "--size", "5"},
       "symbol,name,lastPrice,priceChange24h,rsi", true},
      {{"markets", "preset", "--preset", "TOP_GAINERS", "--interval", "DAILY"},
       "symbol,name,lastPrice,marketCap,priceChange24h,rsi,totalSupplyRaw,volume24h", true},
  });
}

// Nothing but the symbol is given, so the mock must have a pattern for BTC without further
// filters; an empty page would fail the row checks.
TEST_F(MarketMockTest, Patterns) {
  CheckEveryFormat({{{"patterns", "list", "--symbol", "BTC"},
       "breakoutPrice,completionPercent,confidence,detectedAt,direction,endTime,id,patternName,patternType,stage,startTime,symbol,symbolName,targetPrice,timeInterval", true}});
}

// The keys come back as a plain list and the signals as a page, hence the different last values.
TEST_F(MarketMockTest, Signals) {
  CheckEveryFormat({
      {{"signals", "keys"},
       "signalKey,signalType,trendSensitive,nameBullish,nameBearish", false},
      {{"signals", "list", "--symbols", "BTC,ETH", "--size", "5"},
       "timestamp,symbol,symbolName,direction,bullish,signalKey,signalName,lastPrice,priceChange,marketCap", true},
  });
}

TEST_F(MarketMockTest, News) {
  // "news get" needs both IDs, so they are read from the first item of the mock's own list and not
  // written down here. The two calls rely on the list starting with the same item each time.
  std::string message = FirstContentMember({"news", "list"}, "messageId");
  std::string source = FirstContentMember({"news", "list"}, "sourceId");
  ASSERT_FALSE(message.empty());
  // The single message has the columns of the list plus "content", and its json is an object
  // without a page around it.
  CheckEveryFormat({
      {{"news", "list", "--size", "3"},
       "messageId,sourceId,timestamp,sourceName,title,url", true},
      {{"news", "get", "--message-id", message, "--source-id", source},
       "messageId,sourceId,timestamp,sourceName,title,url,content", false},
  });
}

// Both commands print the same columns, but the snapshot is a plain list and the history a page.
TEST_F(MarketMockTest, Ohlcv) {
  CheckEveryFormat({
      {{"ohlcv", "snapshot", "--symbols", "BTC,ETH", "--interval", "HOURLY"},
       "symbol,time,open,high,low,close,volume", false},
      {{"ohlcv", "history", "--symbol", "BTC", "--interval", "DAILY", "--size", "10"},
       "symbol,time,open,high,low,close,volume", true},
  });
}

// A value has two columns, value and nonNumericalValue, in line with the isNumerical column of the
// types.
TEST_F(MarketMockTest, Analytics) {
  CheckEveryFormat({
      {{"analytics", "types"},
       "id,friendlyName,isNumerical", false},
      {{"analytics", "history", "--symbol", "BTC", "--type", "RSI14", "--interval", "DAILY"},
       "symbol,time,value,nonNumericalValue", true},
  });
}

// The size of 4 only limits the page; the check asks for at least one row, not for four.
TEST_F(MarketMockTest, TechnicalAnalysis) {
  CheckEveryFormat({{{"ta", "list", "--size", "4"},
       "symbol,friendlyName,updatedDate,nearTermOutlook,patternType,patternStage,description,imgChartUrl", true}});
}

TEST_F(MarketMockTest, Setups) {
  // The report is fetched by an ID that the mock itself lists, so the test does not depend on a
  // fixed number. An empty result stops the test before the ID is used as a flag value.
  std::string id = FirstContentMember({"setups", "list"}, "id");
  ASSERT_FALSE(id.empty());
  // The generated setup is one object with the columns of the list plus "reused". It needs --yes,
  // since without the confirmation the command ends with an error and the check for exit code 0
  // would fail.
  CheckEveryFormat({
      {{"setups", "list"},
       "confidence,createdAt,createdBy,entryPrice,id,riskRewardRatio,status,stopLoss,summary,symbol,symbolName,takeProfits,timeInterval,tradingDirection", true},
      {{"setups", "report", "--id", id},
       "createdAt,id,report,status,symbol,timeInterval", false},
      // A coin with a setup of today: reused, not pending.
      {{"setups", "generate", "--symbol", "BTC", "--yes"},
       "confidence,createdAt,createdBy,entryPrice,id,reused,riskRewardRatio,status,stopLoss,summary,symbol,symbolName,takeProfits,timeInterval,tradingDirection", false},
  });
}

}  // namespace
}  // namespace tv::cmd
