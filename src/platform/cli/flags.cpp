/*
 * Binds named flags to variables owned by the caller and converts between text and typed values.
 * The typed definers of FlagSet store the default in the variable at once and pass an untyped
 * pointer with a matching kind to Add, which creates the Flag. Flag::Set and Flag::ValueText later
 * cast that pointer back by kind, so kind and variable type must agree and the variable must
 * outlive its use through the flag. Bad definitions are remembered in the set rather than
 * returned, while bad values come back from Set as errors.
 */
#include <charconv>
#include <climits>
#include <cmath>
#include <system_error>

#include "platform/cli/cli.h"
#include "platform/core/strings.h"

namespace tv::cli {
namespace {

tv::Error Invalid(std::string reason) { return tv::NewError(std::move(reason)); }

// std::from_chars accepts a minus sign but no plus, so one plus is removed here. In "+-5" it
// stays, which makes the parse fail instead of yielding -5; a lone "+" fails the same way.
std::string_view SkipPlus(std::string_view s) {
  // A leading "+" is fine, but not "+-5".
  if (s.size() > 1 && s[0] == '+' && s[1] != '-') s.remove_prefix(1);
  return s;
}

tv::Result<int64_t> ParseInt64(std::string_view text) {
  std::string_view s = SkipPlus(text);
  int64_t v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
  if (ec == std::errc::result_out_of_range) return Invalid("value out of range");
  // The whole text must be consumed: "12x" parses as 12 but stops at the x and is refused.
  if (ec != std::errc() || ptr != s.data() + s.size() || s.empty()) return Invalid("not an integer");
  return v;
}

tv::Result<double> ParseFloat(std::string_view text) {
  std::string_view s = SkipPlus(text);
  double v = 0;
  // The general format takes both "0.5" and "5e-1". Hexadecimal is not read: "0x10" stops after
  // the 0 and is refused below.
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) return Invalid("value out of range");
  if (ec != std::errc() || ptr != s.data() + s.size() || s.empty()) return Invalid("not a number");
  return v;
}

// Only these exact spellings count; "yes" or "tRUE" is an error.
tv::Result<bool> ParseBool(std::string_view s) {
  if (s == "1" || s == "t" || s == "T" || s == "true" || s == "TRUE" || s == "True") return true;
  if (s == "0" || s == "f" || s == "F" || s == "false" || s == "FALSE" || s == "False") return false;
  return Invalid("not a boolean (use true or false)");
}

// Shortest text that reads back as the same double; exponent form when the
// exponent is below -4 or at least 6, the way %g picks it.
std::string FormatFloat(double v) {
  // Non-finite values go first, since their text has no exponent for the code below to read.
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  char buf[64];
  // With no precision given, to_chars writes the fewest digits that read back as the same double.
  // This form is also used to learn the exponent.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));
  size_t e = sci.find('e');
  int exp = 0;
  std::string_view es = sci.substr(e + 1);
  // from_chars would stop at the plus in "e+06" and leave exp at 0.
  if (!es.empty() && es[0] == '+') es.remove_prefix(1);
  std::from_chars(es.data(), es.data() + es.size(), exp);
  // 1500000 gives "1.5e+06", so exp is 6 and that text is returned. 250 gives "2.5e+02", so exp is
  // 2 and it is written again as "250".
  if (exp < -4 || exp >= 6) return std::string(sci);
  r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

// A list the way a CSV line writes it, in brackets: [a,"b,c"].
std::string FormatArray(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    const std::string& s = items[i];
    // Besides separators, quotes and line breaks, a leading blank or tab also forces quotes, so
    // that it stays visible as part of the item.
    bool quote = s.find_first_of(",\"\r\n") != std::string::npos ||
                 (!s.empty() && (s[0] == ' ' || s[0] == '\t'));
    if (!quote) {
      out += s;
      continue;
    }
    out += '"';
    for (char c : s) {
      // A quote inside a quoted item is doubled: a"b is written as "a""b".
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  out += ']';
  return out;
}

const char* TypeName(FlagKind k) {
  switch (k) {
    case FlagKind::kString: return "string";
    case FlagKind::kBool: return "bool";
    case FlagKind::kInt: return "int";
    case FlagKind::kInt64: return "int64";
    case FlagKind::kFloat64: return "float64";
    case FlagKind::kStringArray: return "stringArray";
  }
  // Reached only if k holds a value outside the enumerators.
  return "string";
}

}  // namespace

// The annotation has to be present and hold at least one entry; an empty list does not make the
// flag required.
bool Flag::IsRequired() const {
  auto it = annotations.find(std::string(kRequiredAnnotation));
  return it != annotations.end() && !it->second.empty();
}

// Each case parses before it writes, so a rejected text leaves both the variable and changed as
// they were.
tv::Error Flag::Set(std::string_view text) {
  switch (kind) {
    case FlagKind::kString:
      *static_cast<std::string*>(value) = std::string(text);
      break;
    case FlagKind::kBool: {
      auto b = ParseBool(text);
      if (!b) return b.error();
      *static_cast<bool*>(value) = *b;
      break;
    }
    case FlagKind::kInt: {
      auto n = ParseInt64(text);
      if (!n) return n.error();
      // The text was parsed as 64 bits, so 3000000000 gets this far and must be stopped before the
      // cast to a 32-bit int.
      if (*n < INT_MIN || *n > INT_MAX) return Invalid("value out of range");
      *static_cast<int*>(value) = static_cast<int>(*n);
      break;
    }
    case FlagKind::kInt64: {
      auto n = ParseInt64(text);
      if (!n) return n.error();
      *static_cast<int64_t*>(value) = *n;
      break;
    }
    case FlagKind::kFloat64: {
      auto d = ParseFloat(text);
      if (!d) return d.error();
      *static_cast<double*>(value) = *d;
      break;
    }
    case FlagKind::kStringArray: {
      auto* v = static_cast<std::vector<std::string>*>(value);
      // With default [a], setting b and then c gives [b,c]: only the first call finds changed
      // still false.
      if (!changed) v->clear();  // the first occurrence replaces the default
      v->emplace_back(text);
      break;
    }
  }
  // Set after the switch because the array case needs the old state, and failed parses never get
  // here.
  changed = true;
  return {};
}

// Formats the variable's present value, which is the default until something changes it, in the
// same notation the definers use for default_text.
std::string Flag::ValueText() const {
  switch (kind) {
    case FlagKind::kString: return *static_cast<const std::string*>(value);
    case FlagKind::kBool: return *static_cast<const bool*>(value) ? "true" : "false";
    case FlagKind::kInt: return std::to_string(*static_cast<const int*>(value));
    case FlagKind::kInt64: return std::to_string(*static_cast<const int64_t*>(value));
    case FlagKind::kFloat64: return FormatFloat(*static_cast<const double*>(value));
    case FlagKind::kStringArray: return FormatArray(*static_cast<const std::vector<std::string>*>(value));
  }
  return {};
}

// Never refuses a flag: the first definition error is kept in definition_error_, later ones are
// dropped, and the flag is added regardless. The returned pointer stays valid as flags_ grows,
// because the vector holds unique_ptrs and not the flags themselves.
Flag* FlagSet::Add(FlagKind kind, void* p, std::string name, std::string shorthand, std::string usage,
                   std::string default_text) {
  // These checks must run before the moves below, which empty the strings, and before the push, or
  // the new flag would collide with itself.
  if (!definition_error_) {
    if (Lookup(name)) {
      definition_error_ = tv::NewError("flag redefined: --" + name);
    } else if (shorthand.size() > 1 || (shorthand.size() == 1 && static_cast<unsigned char>(shorthand[0]) >= 0x80)) {
      definition_error_ = tv::NewError("shorthand " + tv::Quote(shorthand) + " of --" + name +
                                       " is more than one ASCII character");
    } else if (const Flag* other = shorthand.empty() ? nullptr : LookupShorthand(shorthand)) {
      definition_error_ = tv::NewError("shorthand -" + shorthand + " of --" + name + " is already used by --" +
                                       other->name);
    }
  }
  auto f = std::make_unique<Flag>();
  f->name = std::move(name);
  f->shorthand = std::move(shorthand);
  f->usage = std::move(usage);
  f->type = TypeName(kind);
  f->default_text = std::move(default_text);
  f->kind = kind;
  f->value = p;
  flags_.push_back(std::move(f));
  return flags_.back().get();
}

// The variable holds its default as soon as the flag is defined, even if nothing is parsed. def is
// copied into it first because the move into Add gives the string away.
void FlagSet::String(std::string* p, std::string name, std::string shorthand, std::string def,
                     std::string usage) {
  *p = def;
  Add(FlagKind::kString, p, std::move(name), std::move(shorthand), std::move(usage), std::move(def));
}

void FlagSet::Bool(bool* p, std::string name, std::string shorthand, bool def, std::string usage) {
  *p = def;
  Add(FlagKind::kBool, p, std::move(name), std::move(shorthand), std::move(usage), def ? "true" : "false");
}

void FlagSet::Int(int* p, std::string name, std::string shorthand, int def, std::string usage) {
  *p = def;
  Add(FlagKind::kInt, p, std::move(name), std::move(shorthand), std::move(usage), std::to_string(def));
}

void FlagSet::Int64(int64_t* p, std::string name, std::string shorthand, int64_t def, std::string usage) {
  *p = def;
  Add(FlagKind::kInt64, p, std::move(name), std::move(shorthand), std::move(usage), std::to_string(def));
}

void FlagSet::Float64(double* p, std::string name, std::string shorthand, double def, std::string usage) {
  *p = def;
  Add(FlagKind::kFloat64, p, std::move(name), std::move(shorthand), std::move(usage), FormatFloat(def));
}

void FlagSet::StringArray(std::vector<std::string>* p, std::string name, std::string shorthand,
                          std::vector<std::string> def, std::string usage) {
  // The text has to be made before def is moved into the variable.
  std::string text = FormatArray(def);
  *p = std::move(def);
  Add(FlagKind::kStringArray, p, std::move(name), std::move(shorthand), std::move(usage), std::move(text));
}

// A linear search in definition order, so of two flags with the same name the earlier is found.
const Flag* FlagSet::Lookup(std::string_view name) const {
  for (const auto& f : flags_)
    if (f->name == name) return f.get();
  return nullptr;
}

Flag* FlagSet::Lookup(std::string_view name) {
  // The cast back is sound because this overload runs on a non-const set, whose flags are not
  // const either.
  return const_cast<Flag*>(static_cast<const FlagSet*>(this)->Lookup(name));
}

const Flag* FlagSet::LookupShorthand(std::string_view shorthand) const {
  // Flags without a shorthand store an empty string, so an empty query would otherwise match the
  // first of them.
  if (shorthand.empty()) return nullptr;
  for (const auto& f : flags_)
    if (f->shorthand == shorthand) return f.get();
  return nullptr;
}

Flag* FlagSet::LookupShorthand(std::string_view shorthand) {
  return const_cast<Flag*>(static_cast<const FlagSet*>(this)->LookupShorthand(shorthand));
}

// An unknown name gives false, the same answer as a flag that was not set.
bool FlagSet::Changed(std::string_view name) const {
  const Flag* f = Lookup(name);
  return f && f->changed;
}

tv::Error FlagSet::MarkHidden(std::string_view name) {
  Flag* f = Lookup(name);
  if (!f) return tv::NewError("no such flag: --" + std::string(name));
  f->hidden = true;
  return {};
}

// The pointers are borrowed from the set, in definition order, and must not be used after it is
// gone.
std::vector<const Flag*> FlagSet::Flags() const {
  std::vector<const Flag*> out;
  out.reserve(flags_.size());
  for (const auto& f : flags_) out.push_back(f.get());
  return out;
}

// Same order and ownership as Flags, but callers may alter the flags, for instance through Set.
std::vector<Flag*> FlagSet::MutableFlags() {
  std::vector<Flag*> out;
  out.reserve(flags_.size());
  for (const auto& f : flags_) out.push_back(f.get());
  return out;
}

}  // namespace tv::cli
