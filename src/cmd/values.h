// Fixed value sets that the usage texts of the market commands name, offered
// by shell completion. Completion answers from these lists alone and never
// asks the service.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/cli/cli.h"

namespace tv::cmd::values {

// The candle intervals the service documents.
inline const std::vector<std::string> kIntervals = {"MINUTES_5", "MINUTES_15", "MINUTES_30", "HOURLY",
                                                    "HOURS4",   "DAILY",      "WEEKLY"};
inline const std::vector<std::string> kSignalDirections = {"BULLISH", "BEARISH"};
inline const std::vector<std::string> kSetupDirections = {"LONG", "SHORT", "NONE"};
inline const std::vector<std::string> kConfidence = {"LOW", "MEDIUM", "HIGH"};
inline const std::vector<std::string> kCreatedBy = {"TERVANO", "ME"};
inline const std::vector<std::string> kGeneratedVia = {"GUI", "REST"};
inline const std::vector<std::string> kAssetClasses = {"stock", "forex"};
inline const std::vector<std::string> kMacd = {"BUY", "SELL"};

// Offers values when completing the command's flag called name.
inline void Complete(cli::Command& cmd, std::string_view name, const std::vector<std::string>& values) {
  if (cli::Flag* f = cmd.Flags().Lookup(name)) f->completions = values;
}

}  // namespace tv::cmd::values
