/*
 * Turns raw terminal bytes into key values and gives keys their names. Feed and Flush share one
 * loop, Decode, which reads buf_ from the front, passes control bytes and escape sequences to the
 * From functions and erases only what it has used, so the rest waits for the next call. Flush sets
 * the final flag, which breaks a cut sequence up into single keys instead of waiting. Between
 * calls, in_paste_ and paste_ carry a bracketed paste that has not ended.
 */
#include "platform/term/keys.h"

#include "platform/core/strings.h"

namespace tv::term {
namespace {

constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";

Key Make(KeyType t, std::string text = {}) { return Key{t, std::move(text), false}; }

// A key for a CSI sequence's parameters and final byte.
Key FromCSI(std::string_view params, char final) {
  // For the letter finals the parameters are ignored, so an arrow sent with a modifier, such as
  // 1;5 before A, is reported as plain Up.
  switch (final) {
    case 'A': return Make(KeyType::Up);
    case 'B': return Make(KeyType::Down);
    case 'C': return Make(KeyType::Right);
    case 'D': return Make(KeyType::Left);
    case 'H': return Make(KeyType::Home);
    case 'F': return Make(KeyType::End);
    case 'Z': return Make(KeyType::ShiftTab);
    case '~': {
      // The first parameter names the key; a modifier may follow after ';'.
      std::string_view first = params.substr(0, params.find(';'));
      if (first == "1" || first == "7") return Make(KeyType::Home);
      if (first == "4" || first == "8") return Make(KeyType::End);
      if (first == "3") return Make(KeyType::Delete);
      if (first == "5") return Make(KeyType::PageUp);
      if (first == "6") return Make(KeyType::PageDown);
      return Make(KeyType::Unknown);
    }
    default: return Make(KeyType::Unknown);
  }
}

Key FromSS3(char c) {
  switch (c) {
    case 'A': return Make(KeyType::Up);
    case 'B': return Make(KeyType::Down);
    case 'C': return Make(KeyType::Right);
    case 'D': return Make(KeyType::Left);
    case 'H': return Make(KeyType::Home);
    case 'F': return Make(KeyType::End);
    default: return Make(KeyType::Unknown);
  }
}

// A key for one control byte (below 0x20, or DEL).
Key FromControl(unsigned char c) {
  // The named keys must be matched before the letter range, which contains most of them: ctrl+i
  // sends the same byte as Tab, and ctrl+m the same as Enter.
  switch (c) {
    case '\r':
    case '\n': return Make(KeyType::Enter);
    case '\t': return Make(KeyType::Tab);
    case 0x7f:
    case 0x08: return Make(KeyType::Backspace);
    case 0x03: return Make(KeyType::CtrlC);
    case 0x1b: return Make(KeyType::Esc);
    default:
      // Control bytes 1 to 26 map to a to z: 0x15 is 21, and 'a' + 20 gives u.
      if (c >= 0x01 && c <= 0x1a) return Make(KeyType::Ctrl, std::string(1, static_cast<char>('a' + c - 1)));
      return Make(KeyType::Unknown);
  }
}

}  // namespace

std::string Key::Name() const {
  std::string n;
  switch (type) {
    case KeyType::Rune: n = text == " " ? "space" : text; break;
    case KeyType::Enter: n = "enter"; break;
    case KeyType::Esc: n = "esc"; break;
    case KeyType::Backspace: n = "backspace"; break;
    case KeyType::Tab: n = "tab"; break;
    case KeyType::ShiftTab: n = "shift+tab"; break;
    case KeyType::Delete: n = "delete"; break;
    case KeyType::CtrlC: n = "ctrl+c"; break;
    case KeyType::Ctrl: n = "ctrl+" + text; break;
    case KeyType::Up: n = "up"; break;
    case KeyType::Down: n = "down"; break;
    case KeyType::Left: n = "left"; break;
    case KeyType::Right: n = "right"; break;
    case KeyType::PageUp: n = "pgup"; break;
    case KeyType::PageDown: n = "pgdown"; break;
    case KeyType::Home: n = "home"; break;
    case KeyType::End: n = "end"; break;
    case KeyType::Paste: n = "paste"; break;
    case KeyType::Unknown: n = "unknown"; break;
  }
  return alt ? "alt+" + n : n;
}

std::vector<Key> KeyDecoder::Feed(std::string_view bytes) {
  buf_.append(bytes);
  return Decode(false);
}

std::vector<Key> KeyDecoder::Flush() { return Decode(true); }

// Breaking out of the outer loop without moving i is how a branch waits for more bytes: whatever
// lies from i on stays in buf_.
std::vector<Key> KeyDecoder::Decode(bool final) {
  std::vector<Key> out;
  size_t i = 0;
  const std::string& b = buf_;
  while (i < b.size()) {
    if (in_paste_) {
      size_t end = b.find(kPasteEnd, i);
      if (end == std::string::npos) {
        // Keep a tail that may be the start of the end marker.
        size_t keep = 0;
        // Tries the longest tail first, at most one byte short of the marker. If the buffer ends
        // in ab, Esc, [ and 2, the match is at k = 3: ab goes to paste_ and three bytes stay
        // pending. Without this, a marker split between two reads would end up in the pasted text.
        for (size_t k = std::min(kPasteEnd.size() - 1, b.size() - i); k > 0; --k) {
          if (b.compare(b.size() - k, k, kPasteEnd, 0, k) == 0) {
            keep = k;
            break;
          }
        }
        paste_.append(b, i, b.size() - i - keep);
        i = b.size() - keep;
        break;
      }
      paste_.append(b, i, end - i);
      out.push_back(Make(KeyType::Paste, std::move(paste_)));
      // A moved-from string has unspecified contents, so it is cleared before the next paste.
      paste_.clear();
      in_paste_ = false;
      i = end + kPasteEnd.size();
      continue;
    }
    unsigned char c = static_cast<unsigned char>(b[i]);
    if (c == 0x1b) {
      if (i + 1 >= b.size()) {
        if (!final) break;
        out.push_back(Make(KeyType::Esc));
        ++i;
        continue;
      }
      unsigned char n = static_cast<unsigned char>(b[i + 1]);
      if (n == '[') {
        // CSI: parameter bytes, intermediate bytes, one final byte.
        size_t j = i + 2;
        while (j < b.size() && static_cast<unsigned char>(b[j]) >= 0x20 && static_cast<unsigned char>(b[j]) <= 0x3f) ++j;
        if (j >= b.size()) {
          if (!final) break;
          // Cut short: the Esc key, then the rest as typed characters.
          out.push_back(Make(KeyType::Esc));
          // Only the Esc is used up. After Esc [ 1 and a Flush, the next rounds read [ and 1 as
          // ordinary characters.
          ++i;
          continue;
        }
        unsigned char f = static_cast<unsigned char>(b[j]);
        if (f < 0x40 || f > 0x7e) {
          // Not a sequence after all.
          out.push_back(Make(KeyType::Esc));
          ++i;
          continue;
        }
        std::string_view whole(b.data() + i, j + 1 - i);
        // The start marker has the form of a CSI sequence, so it is tested first; FromCSI would
        // report it as Unknown.
        if (whole == kPasteStart) {
          in_paste_ = true;
          paste_.clear();
        } else {
          out.push_back(FromCSI(std::string_view(b.data() + i + 2, j - i - 2), static_cast<char>(f)));
        }
        i = j + 1;
        continue;
      }
      if (n == 'O') {
        if (i + 2 >= b.size()) {
          if (!final) break;
          out.push_back(Make(KeyType::Esc));
          ++i;
          continue;
        }
        out.push_back(FromSS3(b[i + 2]));
        i += 3;
        continue;
      }
      if (n == 0x1b) {
        // Esc Esc: the first is the key on its own.
        out.push_back(Make(KeyType::Esc));
        // The second Esc is left in place because it may open a sequence of its own: Esc Esc [ A
        // gives Esc, then Up.
        ++i;
        continue;
      }
      // Esc before another key: that key with alt.
      size_t j = i + 1;
      Key k;
      if (n < 0x20 || n == 0x7f) {
        k = FromControl(n);
        j = i + 2;
      } else {
        Rune r = DecodeRune(b, j);
        // Waiting here keeps the Esc in the buffer together with the half character, so the alt
        // flag is not lost.
        if (!r.valid && r.len == 1 && b.size() - j < 4 && !final && n >= 0xc0) break;  // half a character
        k = Make(KeyType::Rune, r.valid ? b.substr(j, static_cast<size_t>(r.len)) : "\xef\xbf\xbd");
        j += static_cast<size_t>(r.len);
      }
      k.alt = true;
      out.push_back(std::move(k));
      i = j;
      continue;
    }
    if (c < 0x20 || c == 0x7f) {
      out.push_back(FromControl(c));
      ++i;
      continue;
    }
    if (c < 0x80) {
      out.push_back(Make(KeyType::Rune, std::string(1, static_cast<char>(c))));
      ++i;
      continue;
    }
    // A UTF-8 character; wait for the rest of a sequence cut by the read.
    size_t need = c >= 0xf8 ? 1 : c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
    if (b.size() - i < need && !final) {
      bool prefix_ok = true;
      for (size_t k = i + 1; k < b.size(); ++k) {
        // A byte that is not a continuation proves the sequence broken, so it is decoded now
        // rather than held back: 0xE2 followed by A has no third byte to wait for.
        if ((static_cast<unsigned char>(b[k]) & 0xc0) != 0x80) prefix_ok = false;
      }
      if (prefix_ok && need > 1) break;
    }
    Rune r = DecodeRune(b, i);
    out.push_back(Make(KeyType::Rune, r.valid ? b.substr(i, static_cast<size_t>(r.len)) : "\xef\xbf\xbd"));
    i += static_cast<size_t>(r.len);
  }
  // b and the views into it refer to buf_, so nothing may be erased before the loop is done.
  buf_.erase(0, i);
  return out;
}

}  // namespace tv::term
