// Built-in service locations, used when neither the environment nor the
// configuration file names one.
#pragma once

#include <string_view>

namespace tv::config {

inline constexpr std::string_view kDefaultBaseURL = "https://tervano.com";
inline constexpr std::string_view kDefaultMCPURL = "https://mcp.tervano.com/mcp";

}  // namespace tv::config
