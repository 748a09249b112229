// The news feed takes only a date window as its filter; the news command
// and the browser's news screen check a user's filter object against it.
#pragma once

#include "platform/core/error.h"
#include "platform/json/value.h"

namespace tv::tervano {

// Succeeds when every key is "fromDate" or "toDate" (an empty object too);
// otherwise names one offending key.
Error validateNewsFilter(const json::Object& filter);

}  // namespace tv::tervano
