// The half of FoldIdentifier that differs by build: utf8proc where the
// system has it, a hand-made subset on Windows.
#pragma once

#include <string>
#include <string_view>

namespace tv::text::internal {

// valid is valid UTF-8 with at least one byte outside ASCII.
std::string FoldValidUTF8(std::string_view valid);

}  // namespace tv::text::internal
