// Folding of short identifiers (member names) for comparison, so that a name
// spelled with look-alike characters compares like its plain form.
#pragma once

#include <string>
#include <string_view>

namespace tv::text {

// The compatibility form of s, case-folded, with default-ignorable
// characters (zero-width spaces and joiners, soft hyphens) removed. Invalid
// UTF-8 becomes U+FFFD. Plain ASCII comes out lower-cased.
std::string FoldIdentifier(std::string_view s);

}  // namespace tv::text
