// Every result kind in each of the four formats, without a field selection.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/output.h"
#include "app/output_fixtures.h"

namespace tv::app {
namespace {

using namespace fixtures;

// One expectation: a result value and the exact text it must produce in each format. Rows are
// filled by position, in the order table, json, jsonl, csv. All four are plain strings, so
// swapping two of them still compiles and is noticed only when the comparison fails. The strings
// are split at each newline purely for reading; adjacent literals join into one.
struct Golden {
  // Label for failure messages only; it is never handed to the writer. The layout therefore
  // follows from the value alone. News and NewsPage show this: a single item has a content column
  // at the end, while the same item inside a page is listed without it, though JSON carries the
  // content in both.
  const char* kind;
  // Holds any of the result kinds: typed lists, pages, single structs, a count, a list of strings,
  // JSON objects and values, a callback that writes JSON, or nothing at all. The kind held decides
  // the layout. A plain JSON object becomes key and value rows, as with "configured  true",
  // whereas a Record with id and status becomes one row under those two headings. The count is
  // spelled int64_t{42} to state its exact type, and std::monostate stands for an absent result,
  // which prints null.
  OutputValue value;
  // Table columns are padded to their widest cell plus two spaces, except the last. signalKey has
  // 9 letters, so rsi_os, with 6, is followed by 5 spaces. When the last cell is empty the line
  // still ends in the padding of the column before it: "Up" is followed by 11 spaces, because
  // nameBullish is 11 wide plus 2. Those trailing spaces are part of the expectation. CSV has no
  // padding; it quotes cells containing commas, quotes or newlines and doubles the inner quotes,
  // so ["a","b"] becomes "[""a"",""b""]".
  std::string table, json, jsonl, csv;
};

const std::vector<Golden>& Goldens() {
  // Built once, on the first call, and kept until the program ends, so references into it stay
  // valid. The initialiser list is copied into the vector, which means OutputValue must be
  // copyable. Where items have free-form keys, the headings are the sorted union: objects with id
  // and tags, and with id and hot, give hot, id, tags, with blanks for keys an item lacks. Values
  // with no row shape, such as Mixed and Catalogue, fall back to one json column holding indented
  // text. In csv that text spans lines and is quoted, but a bare null is not.
  static const std::vector<Golden> cases = {
      {"SignalLabels", SignalLabels(),
       "signalKey  signalType  trendSensitive  nameBullish  nameBearish\n"
       "rsi_os     RSI         true            Up           \n",
       "[\n"
       "  {\n"
       "    \"nameBullish\": \"Up\",\n"
       "    \"trendSensitive\": true,\n"
       "    \"signalType\": \"RSI\",\n"
       "    \"signalKey\": \"rsi_os\"\n"
       "  }\n"
       "]\n",
       "{\"nameBullish\":\"Up\",\"trendSensitive\":true,\"signalType\":\"RSI\",\"signalKey\":\"rsi_os\"}\n",
       "signalKey,signalType,trendSensitive,nameBullish,nameBearish\n"
       "rsi_os,RSI,true,Up,\n"},
      {"ValueTypes", ValueTypes(),
       "id   friendlyName\n"
       "rsi  RSI\n",
       "[\n"
       "  {\n"
       "    \"id\": \"rsi\",\n"
       "    \"friendlyName\": \"RSI\"\n"
       "  }\n"
       "]\n",
       "{\"id\":\"rsi\",\"friendlyName\":\"RSI\"}\n",
       "id,friendlyName\n"
       "rsi,RSI\n"},
      {"AnalyticsTypes", AnalyticsTypes(),
       "id   friendlyName  isNumerical\n"
       "rsi  RSI           true\n",
       "[\n"
       "  {\n"
       "    \"id\": \"rsi\",\n"
       "    \"friendlyName\": \"RSI\",\n"
       "    \"isNumerical\": true\n"
       "  }\n"
       "]\n",
       "{\"id\":\"rsi\",\"friendlyName\":\"RSI\",\"isNumerical\":true}\n",
       "id,friendlyName,isNumerical\n"
       "rsi,RSI,true\n"},
      {"Assets", Assets(),
       "name  friendlyName\n"
       "BTC   Bitcoin\n"
       "ETH   Ether\n",
       "[\n"
       "  {\n"
       "    \"platforms\": {\n"
       "      \"bsc\": \"0x2\",\n"
       "      \"eth\": \"0x1\"\n"
       "    },\n"
       "    \"name\": \"BTC\",\n"
       "    \"friendlyName\": \"Bitcoin\"\n"
       "  },\n"
       "  {\n"
       "    \"name\": \"ETH\",\n"
       "    \"friendlyName\": \"Ether\"\n"
       "  }\n"
       "]\n",
       "{\"platforms\":{\"bsc\":\"0x2\",\"eth\":\"0x1\"},\"name\":\"BTC\",\"friendlyName\":\"Bitcoin\"}\n"
       "{\"name\":\"ETH\",\"friendlyName\":\"Ether\"}\n",
       "name,friendlyName\n"
       "BTC,Bitcoin\n"
       "ETH,Ether\n"},
      {"Candles", Candles(),
       "symbol  time                       open  high  low  close  volume\n"
       "BTC     2024-03-01T10:00:00+02:00  1.10  2     0.5  1.5    100\n",
       "[\n"
       "  {\n"
       "    \"symbol\": \"BTC\",\n"
       "    \"time\": \"2024-03-01T10:00:00.5+02:00\",\n"
       "    \"open\": \"1.10\",\n"
       "    \"high\": \"2\",\n"
       "    \"low\": \"0.5\",\n"
       "    \"close\": \"1.5\",\n"
       "    \"volume\": \"100\"\n"
       "  }\n"
       "]\n",
       "{\"symbol\":\"BTC\",\"time\":\"2024-03-01T10:00:00.5+02:00\",\"open\":\"1.10\",\"high\":\"2\",\"low\":\"0.5\",\"close\":\"1.5\",\"volume\":\"100\"}\n",
       "symbol,time,open,high,low,close,volume\n"
       "BTC,2024-03-01T10:00:00+02:00,1.10,2,0.5,1.5,100\n"},
      {"CandlePage", PageOf(Candles()),
       "symbol  time                       open  high  low  close  volume\n"
       "BTC     2024-03-01T10:00:00+02:00  1.10  2     0.5  1.5    100\n",
       "{\n"
       "  \"size\": 1,\n"
       "  \"number\": 0,\n"
       "  \"sort\": null,\n"
       "  \"content\": [\n"
       "    {\n"
       "      \"symbol\": \"BTC\",\n"
       "      \"time\": \"2024-03-01T10:00:00.5+02:00\",\n"
       "      \"open\": \"1.10\",\n"
       "      \"high\": \"2\",\n"
       "      \"low\": \"0.5\",\n"
       "      \"close\": \"1.5\",\n"
       "      \"volume\": \"100\"\n"
       "    }\n"
       "  ],\n"
       "  \"totalElements\": 1,\n"
       "  \"totalPages\": 1,\n"
       "  \"numberOfElements\": 1,\n"
       "  \"first\": true,\n"
       "  \"last\": true\n"
       "}\n",
       "{\"symbol\":\"BTC\",\"time\":\"2024-03-01T10:00:00.5+02:00\",\"open\":\"1.10\",\"high\":\"2\",\"low\":\"0.5\",\"close\":\"1.5\",\"volume\":\"100\"}\n",
       "symbol,time,open,high,low,close,volume\n"
       "BTC,2024-03-01T10:00:00+02:00,1.10,2,0.5,1.5,100\n"},
      {"News", News(),
       "messageId  sourceId  timestamp             sourceName  title  url                     content\n"
       "7          3         0001-01-01T00:00:00Z  Wire        A & B  https://x.test/a?b=<1>  Body\n",
       "{\n"
       "  \"messageId\": 7,\n"
       "  \"sourceId\": 3,\n"
       "  \"content\": \"Body\",\n"
       "  \"title\": \"A \\u0026 B\",\n"
       "  \"url\": \"https://x.test/a?b=\\u003c1\\u003e\",\n"
       "  \"sourceName\": \"Wire\",\n"
       "  \"timestamp\": \"0001-01-01T00:00:00Z\"\n"
       "}\n",
       "{\"messageId\":7,\"sourceId\":3,\"content\":\"Body\",\"title\":\"A \\u0026 B\",\"url\":\"https://x.test/a?b=\\u003c1\\u003e\",\"sourceName\":\"Wire\",\"timestamp\":\"0001-01-01T00:00:00Z\"}\n",
       "messageId,sourceId,timestamp,sourceName,title,url,content\n"
       "7,3,0001-01-01T00:00:00Z,Wire,A & B,https://x.test/a?b=<1>,Body\n"},
      {"NewsPage", PageOf(std::vector{News()}),
       "messageId  sourceId  timestamp             sourceName  title  url\n"
       "7          3         0001-01-01T00:00:00Z  Wire        A & B  https://x.test/a?b=<1>\n",
       "{\n"
       "  \"size\": 1,\n"
       "  \"number\": 0,\n"
       "  \"sort\": null,\n"
       "  \"content\": [\n"
       "    {\n"
       "      \"messageId\": 7,\n"
       "      \"sourceId\": 3,\n"
       "      \"content\": \"Body\",\n"
       "      \"title\": \"A \\u0026 B\",\n"
       "      \"url\": \"https://x.test/a?b=\\u003c1\\u003e\",\n"
       "      \"sourceName\": \"Wire\",\n"
       "      \"timestamp\": \"0001-01-01T00:00:00Z\"\n"
       "    }\n"
       "  ],\n"
       "  \"totalElements\": 1,\n"
       "  \"totalPages\": 1,\n"
       "  \"numberOfElements\": 1,\n"
       "  \"first\": true,\n"
       "  \"last\": true\n"
       "}\n",
       "{\"messageId\":7,\"sourceId\":3,\"content\":\"Body\",\"title\":\"A \\u0026 B\",\"url\":\"https://x.test/a?b=\\u003c1\\u003e\",\"sourceName\":\"Wire\",\"timestamp\":\"0001-01-01T00:00:00Z\"}\n",
       "messageId,sourceId,timestamp,sourceName,title,url\n"
       "7,3,0001-01-01T00:00:00Z,Wire,A & B,https://x.test/a?b=<1>\n"},
      {"SignalPage", PageOf(std::vector{Signal()}),
       "timestamp             symbol  symbolName  direction  bullish  signalKey  signalName  lastPrice  priceChange  marketCap\n"
       "2024-03-01T00:00:00Z  BTC     Bitcoin     BEARISH    false    rsi                    64000.5                 \n",
       "{\n"
       "  \"size\": 1,\n"
       "  \"number\": 0,\n"
       "  \"sort\": null,\n"
       "  \"content\": [\n"
       "    {\n"
       "      \"timestamp\": \"2024-03-01T00:00:00Z\",\n"
       "      \"signalKey\": \"rsi\",\n"
       "      \"symbol\": \"BTC\",\n"
       "      \"lastPrice\": \"64000.5\",\n"
       "      \"bullish\": false,\n"
       "      \"symbolName\": \"Bitcoin\"\n"
       "    }\n"
       "  ],\n"
       "  \"totalElements\": 1,\n"
       "  \"totalPages\": 1,\n"
       "  \"numberOfElements\": 1,\n"
       "  \"first\": true,\n"
       "  \"last\": true\n"
       "}\n",
       "{\"timestamp\":\"2024-03-01T00:00:00Z\",\"signalKey\":\"rsi\",\"symbol\":\"BTC\",\"lastPrice\":\"64000.5\",\"bullish\":false,\"symbolName\":\"Bitcoin\"}\n",
       "timestamp,symbol,symbolName,direction,bullish,signalKey,signalName,lastPrice,priceChange,marketCap\n"
       "2024-03-01T00:00:00Z,BTC,Bitcoin,BEARISH,false,rsi,,64000.5,,\n"},
      {"TAPage", PageOf(std::vector{TA()}),
       "symbol  friendlyName  updatedDate                nearTermOutlook  patternType  patternStage  description  imgChartUrl\n"
       "BTC     Bitcoin       2024-03-01T12:30:00-05:00  Bullish          Flag         Done          Breakout     u.png\n",
       "{\n"
       "  \"size\": 1,\n"
       "  \"number\": 0,\n"
       "  \"sort\": null,\n"
       "  \"content\": [\n"
       "    {\n"
       "      \"symbol\": \"BTC\",\n"
       "      \"friendlyName\": \"Bitcoin\",\n"
       "      \"updatedDate\": \"2024-03-01T12:30:00-05:00\",\n"
       "      \"nearTermOutlook\": \"Bullish\",\n"
       "      \"patternType\": \"Flag\",\n"
       "      \"patternStage\": \"Done\",\n"
       "      \"description\": \"Breakout\",\n"
       "      \"imgChartUrl\": \"u.png\",\n"
       "      \"imgChartUrlDark\": \"d.png\",\n"
       "      \"logoUrl\": \"l.png\"\n"
       "    }\n"
       "  ],\n"
       "  \"totalElements\": 1,\n"
       "  \"totalPages\": 1,\n"
       "  \"numberOfElements\": 1,\n"
       "  \"first\": true,\n"
       "  \"last\": true\n"
       "}\n",
       "{\"symbol\":\"BTC\",\"friendlyName\":\"Bitcoin\",\"updatedDate\":\"2024-03-01T12:30:00-05:00\",\"nearTermOutlook\":\"Bullish\",\"patternType\":\"Flag\",\"patternStage\":\"Done\",\"description\":\"Breakout\",\"imgChartUrl\":\"u.png\",\"imgChartUrlDark\":\"d.png\",\"logoUrl\":\"l.png\"}\n",
       "symbol,friendlyName,updatedDate,nearTermOutlook,patternType,patternStage,description,imgChartUrl\n"
       "BTC,Bitcoin,2024-03-01T12:30:00-05:00,Bullish,Flag,Done,Breakout,u.png\n"},
      {"AnalyticsPage", PageOf(Analytics(true)),
       "symbol  time                  value  nonNumericalValue  supportResistance\n"
       "BTC     2024-03-01T00:00:00Z  55.5                      \n"
       "ETH     2024-03-02T00:00:00Z         HIGH               {\"candleEnd\":\"2024-03-02T00:00:00Z\",\"supports\":[{\"slot\":1,\"price\":\"2900\",\"cross\":\"ABOVE\"}],\"resistances\":null}\n",
       "{\n"
       "  \"size\": 2,\n"
       "  \"number\": 0,\n"
       "  \"sort\": null,\n"
       "  \"content\": [\n"
       "    {\n"
       "      \"symbol\": \"BTC\",\n"
       "      \"time\": \"2024-03-01T00:00:00Z\",\n"
       "      \"value\": \"55.5\"\n"
       "    },\n"
       "    {\n"
       "      \"supportResistance\": {\n"
       "        \"candleEnd\": \"2024-03-02T00:00:00Z\",\n"
       "        \"supports\": [\n"
       "          {\n"
       "            \"slot\": 1,\n"
       "            \"price\": \"2900\",\n"
       "            \"cross\": \"ABOVE\"\n"
       "          }\n"
       "        ],\n"
       "        \"resistances\": null\n"
       "      },\n"
       "      \"symbol\": \"ETH\",\n"
       "      \"time\": \"2024-03-02T00:00:00Z\",\n"
       "      \"nonNumericalValue\": \"HIGH\"\n"
       "    }\n"
       "  ],\n"
       "  \"totalElements\": 2,\n"
       "  \"totalPages\": 1,\n"
       "  \"numberOfElements\": 2,\n"
       "  \"first\": true,\n"
       "  \"last\": true\n"
       "}\n",
       "{\"symbol\":\"BTC\",\"time\":\"2024-03-01T00:00:00Z\",\"value\":\"55.5\"}\n"
       "{\"supportResistance\":{\"candleEnd\":\"2024-03-02T00:00:00Z\",\"supports\":[{\"slot\":1,\"price\":\"2900\",\"cross\":\"ABOVE\"}],\"resistances\":null},\"symbol\":\"ETH\",\"time\":\"2024-03-02T00:00:00Z\",\"nonNumericalValue\":\"HIGH\"}\n",
       "symbol,time,value,nonNumericalValue,supportResistance\n"
       "BTC,2024-03-01T00:00:00Z,55.5,,\n"
       "ETH,2024-03-02T00:00:00Z,,HIGH,\"{\"\"candleEnd\"\":\"\"2024-03-02T00:00:00Z\"\",\"\"supports\"\":[{\"\"slot\"\":1,\"\"price\"\":\"\"2900\"\",\"\"cross\"\":\"\"ABOVE\"\"}],\"\"resistances\"\":null}\"\n"},
      {"ScreenerPage", PageOf(Screener()),
       "symbol  name      lastPrice  marketCap      rsi   volume\n"
       "BTC     Bitcoin   64000.5    1250000000000  55.1  \n"
       "ETH     Ethereum  3000                            9\n",
       "{\n"
       "  \"size\": 2,\n"
       "  \"number\": 0,\n"
       "  \"sort\": null,\n"
       "  \"content\": [\n"
       "    {\n"
       "      \"symbol\": \"BTC\",\n"
       "      \"name\": \"Bitcoin\",\n"
       "      \"lastPrice\": \"64000.5\",\n"
       "      \"additionalData\": {\n"
       "        \"marketCap\": 1250000000000,\n"
       "        \"rsi\": 55.1\n"
       "      }\n"
       "    },\n"
       "    {\n"
       "      \"symbol\": \"ETH\",\n"
       "      \"name\": \"Ethereum\",\n"
       "      \"lastPrice\": \"3000\",\n"
       "      \"additionalData\": {\n"
       "        \"rsi\": null,\n"
       "        \"volume\": 9\n"
       "      }\n"
       "    }\n"
       "  ],\n"
       "  \"totalElements\": 2,\n"
       "  \"totalPages\": 1,\n"
       "  \"numberOfElements\": 2,\n"
       "  \"first\": true,\n"
       "  \"last\": true\n"
       "}\n",
       "{\"symbol\":\"BTC\",\"name\":\"Bitcoin\",\"lastPrice\":\"64000.5\",\"additionalData\":{\"marketCap\":1250000000000,\"rsi\":55.1}}\n"
       "{\"symbol\":\"ETH\",\"name\":\"Ethereum\",\"lastPrice\":\"3000\",\"additionalData\":{\"rsi\":null,\"volume\":9}}\n",
       "symbol,name,lastPrice,marketCap,rsi,volume\n"
       "BTC,Bitcoin,64000.5,1250000000000,55.1,\n"
       "ETH,Ethereum,3000,,,9\n"},
      {"ObjectPage", PageOf(Objects()),
       "hot   id  tags\n"
       "      1   [\"a\",\"b\"]\n"
       "true  2   \n",
       "{\n"
       "  \"size\": 2,\n"
       "  \"number\": 0,\n"
       "  \"sort\": null,\n"
       "  \"content\": [\n"
       "    {\n"
       "      \"id\": 1,\n"
       "      \"tags\": [\n"
       "        \"a\",\n"
       "        \"b\"\n"
       "      ]\n"
       "    },\n"
       "    {\n"
       "      \"hot\": true,\n"
       "      \"id\": 2\n"
       "    }\n"
       "  ],\n"
       "  \"totalElements\": 2,\n"
       "  \"totalPages\": 1,\n"
       "  \"numberOfElements\": 2,\n"
       "  \"first\": true,\n"
       "  \"last\": true\n"
       "}\n",
       "{\"id\":1,\"tags\":[\"a\",\"b\"]}\n"
       "{\"hot\":true,\"id\":2}\n",
       "hot,id,tags\n"
       ",1,\"[\"\"a\"\",\"\"b\"\"]\"\n"
       "true,2,\n"},
      {"Permits", Permits(),
       "availablePermits  monthlyAvailablePermits  minuteAvailableRateLimitUnits  monthlyAvailableAiTradeSetupPrompts\n"
       "12                500                      12                             \n",
       "{\n"
       "  \"availablePermits\": 12,\n"
       "  \"minuteAvailableRateLimitUnits\": 12,\n"
       "  \"monthlyAvailablePermits\": 500\n"
       "}\n",
       "{\"availablePermits\":12,\"minuteAvailableRateLimitUnits\":12,\"monthlyAvailablePermits\":500}\n",
       "availablePermits,monthlyAvailablePermits,minuteAvailableRateLimitUnits,monthlyAvailableAiTradeSetupPrompts\n"
       "12,500,12,\n"},
      {"Count", int64_t{42},
       "value\n"
       "42\n",
       "42\n",
       "42\n",
       "value\n"
       "42\n"},
      {"Texts", std::vector<std::string>{"1h", "1d"},
       "value\n"
       "1h\n"
       "1d\n",
       "[\n"
       "  \"1h\",\n"
       "  \"1d\"\n"
       "]\n",
       "\"1h\"\n"
       "\"1d\"\n",
       "value\n"
       "1h\n"
       "1d\n"},
      {"Object", StatusObject(),
       "key         value\n"
       "configured  true\n"
       "path        \n"
       "source      env\n",
       "{\n"
       "  \"configured\": true,\n"
       "  \"path\": null,\n"
       "  \"source\": \"env\"\n"
       "}\n",
       "{\"configured\":true,\"path\":null,\"source\":\"env\"}\n",
       "key,value\n"
       "configured,true\n"
       "path,\n"
       "source,env\n"},
      {"Record", Report(),
       "id  status\n"
       "42  done\n",
       "{\n"
       "  \"id\": 42,\n"
       "  \"status\": \"done\"\n"
       "}\n",
       "{\"id\":42,\"status\":\"done\"}\n",
       "id,status\n"
       "42,done\n"},
      {"Objects", Objects(),
       "hot   id  tags\n"
       "      1   [\"a\",\"b\"]\n"
       "true  2   \n",
       "[\n"
       "  {\n"
       "    \"id\": 1,\n"
       "    \"tags\": [\n"
       "      \"a\",\n"
       "      \"b\"\n"
       "    ]\n"
       "  },\n"
       "  {\n"
       "    \"hot\": true,\n"
       "    \"id\": 2\n"
       "  }\n"
       "]\n",
       "{\"id\":1,\"tags\":[\"a\",\"b\"]}\n"
       "{\"hot\":true,\"id\":2}\n",
       "hot,id,tags\n"
       ",1,\"[\"\"a\"\",\"\"b\"\"]\"\n"
       "true,2,\n"},
      {"Mixed", Mixed(),
       "json\n"
       "[\n"
       "  1,\n"
       "  \"a\",\n"
       "  {\n"
       "    \"k\": null\n"
       "  }\n"
       "]\n",
       "[\n"
       "  1,\n"
       "  \"a\",\n"
       "  {\n"
       "    \"k\": null\n"
       "  }\n"
       "]\n",
       "[1,\"a\",{\"k\":null}]\n",
       "json\n"
       "\"[\n"
       "  1,\n"
       "  \"\"a\"\",\n"
       "  {\n"
       "    \"\"k\"\": null\n"
       "  }\n"
       "]\"\n"},
      {"Absent", std::monostate{},
       "json\n"
       "null\n",
       "null\n",
       "null\n",
       "json\n"
       "null\n"},
      {"Catalogue", Catalogue(),
       "json\n"
       "{\n"
       "  \"command\": \"tv\",\n"
       "  \"children\": []\n"
       "}\n",
       "{\n"
       "  \"command\": \"tv\",\n"
       "  \"children\": []\n"
       "}\n",
       "{\"command\":\"tv\",\"children\":[]}\n",
       "json\n"
       "\"{\n"
       "  \"\"command\"\": \"\"tv\"\",\n"
       "  \"\"children\"\": []\n"
       "}\"\n"},
  };
  // To cover another result kind, add a row above with its four texts; the test loop picks it up
  // without change. Handing out a const reference keeps a test from altering expectations that
  // others would then see.
  return cases;
}

// Each row gives four comparisons, all made on the same stored value. Since that value is const
// and reused from one format to the next, writing it must not consume or change it. The
// comparisons are byte for byte, so a deliberate change to spacing, key order, escaping or the
// final newline means updating the expected text of each kind it touches.
TEST(WriteOutputGolden, EveryKindInEveryFormat) {
  // Taken by reference: the pointers collected below point into this row, and a copy would also
  // duplicate its long strings for nothing.
  for (const Golden& c : Goldens()) {
    // Pairs the name a user would type with the text expected for it. The name is parsed on the
    // way to the writer, so this also checks that all four names are accepted. Pointers avoid
    // copying the expected strings and stay valid because the rows live in a static vector.
    const std::pair<const char*, const std::string*> formats[] = {
        {"table", &c.table}, {"json", &c.json}, {"jsonl", &c.jsonl}, {"csv", &c.csv}};
    // The binding makes want a pointer to the expected text, which is why it is dereferenced in
    // the comparison.
    for (const auto& [format, want] : formats) {
      // A new stream for each format, so that its contents are the output of one write and nothing
      // left from the previous format.
      std::ostringstream out;
      // The empty list means no field selection, so the writer must choose the columns itself.
      // That is what makes the default headings part of the expectation, for example the eight
      // columns of TAPage out of the ten fields its JSON shows.
      Error err = WriteAs(out, c.value, format, {});
      // An Error tests true when it holds a failure, so success is the false case. The ASSERT
      // leaves the whole test, not just this format, because after a failed write the stream may
      // hold partial text and comparing it would only add noise.
      ASSERT_FALSE(err) << c.kind << " " << format << ": " << err.Message();
      // EXPECT rather than ASSERT, so one run reports every mismatch across kinds and formats
      // instead of stopping at the first. The label, such as "Permits as csv", tells which of the
      // four strings to look at.
      EXPECT_EQ(out.str(), *want) << c.kind << " as " << format;
    }
  }
}

}  // namespace
}  // namespace tv::app
