// JSON for the whole program: a generic value, a pull reader, a writer, and
// encoding/decoding of records declared once with their keys and omit rules.
//
// Rules that hold everywhere: "<", ">", "&", U+2028 and U+2029 are written as
// \u escapes and "/" is not; invalid UTF-8 becomes U+FFFD both ways; object
// members of generic values are written sorted by key in byte order; record
// members in declaration order; numbers read in literal mode keep their text.
#pragma once

#include "platform/json/feed.h"
#include "platform/json/reader.h"
#include "platform/json/records.h"
#include "platform/json/value.h"
#include "platform/json/writer.h"
