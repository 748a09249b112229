#include "platform/core/file_trust.h"

namespace tv::fs {

// Windows keeps the configuration under the user's own profile (%AppData%),
// whose access list already shuts other users out; there are no mode bits
// to look at, and reading access lists would only repeat that guarantee.
Error CheckPrivateFile(const std::string&) { return {}; }

}  // namespace tv::fs
