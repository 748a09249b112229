#include "tervano/news_filter.h"

#include "platform/core/strings.h"

namespace tv::tervano {

Error validateNewsFilter(const json::Object& filter) {
  for (const auto& [key, value] : filter) {
    if (key != "fromDate" && key != "toDate") {
      return NewError("unsupported REST news filter " + Quote(key) + "; use fromDate or toDate");
    }
  }
  return {};
}

}  // namespace tv::tervano
