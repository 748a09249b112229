// Ranked fuzzy matching for the list's filter.
#include <algorithm>
#include <climits>

#include "platform/core/strings.h"
#include "platform/ui/list.h"

namespace tv::ui {
namespace {

// With these values "ab" against "ab" scores 16 + 10 for the first character and 12 + 16 for the
// second, 54 in all.
constexpr int kMatch = 16;
constexpr int kWordStart = 10;
constexpr int kConsecutive = 12;
constexpr int kGap = 1;           // per character skipped between matches
constexpr int kLeadingGapMax = 5;  // skipped characters before the first match cost at most this
// Marks a position without an alignment. It is recognised by equality, so test for it before doing
// arithmetic: kNone less a gap would pass as a real score.
constexpr int kNone = INT_MIN / 2;

// Folds ASCII letters; other letters have to match exactly.
char32_t Fold(char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

std::vector<char32_t> Runes(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    Rune r = DecodeRune(s, i);
    out.push_back(r.cp);
    i += static_cast<size_t>(r.len);
  }
  return out;
}

bool IsSeparator(char32_t c) {
  return c == ' ' || c == '-' || c == '_' || c == '/' || c == '.' || c == ':' || c == ',' || c == '(' ||
         c == ')' || c == '[' || c == ']' || c == '|' || c == '\t';
}

bool IsLower(char32_t c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char32_t c) { return c >= 'A' && c <= 'Z'; }

// Needs the candidate unfolded, since folding would hide a case change such as the B in "fooBar".
int Bonus(const std::vector<char32_t>& cand, size_t i) {
  if (i == 0) return kWordStart;
  char32_t prev = cand[i - 1];
  if (IsSeparator(prev)) return kWordStart;
  if (IsLower(prev) && IsUpper(cand[i])) return kWordStart;
  return 0;
}

// Best alignment of the query in the candidate; positions when asked.
std::optional<FuzzyMatch> Score(const std::vector<char32_t>& q, std::string_view candidate, bool positions) {
  // An empty query matches every candidate with score 0, so FuzzyRank then keeps them all in their
  // order.
  if (q.empty()) return FuzzyMatch{};
  std::vector<char32_t> cand = Runes(candidate);
  const size_t n = cand.size(), m = q.size();
  // Quick rejection: the query must be a subsequence at all.
  {
    // Greedy matching is enough to tell whether an alignment exists, and it spares failing
    // candidates the m × n work below.
    size_t j = 0;
    for (size_t i = 0; i < n && j < m; ++i) {
      if (Fold(cand[i]) == q[j]) ++j;
    }
    if (j < m) return std::nullopt;
  }
  // best[j][i]: best score with query[j] matched at candidate[i].
  std::vector<int> prev(n, kNone), cur(n, kNone);
  std::vector<int> from;  // m × n back-pointers when positions are wanted
  if (positions) from.assign(m * n, -1);
  for (size_t i = 0; i < n; ++i) {
    if (Fold(cand[i]) != q[0]) continue;
    prev[i] = kMatch + Bonus(cand, i) - std::min<int>(static_cast<int>(i), kLeadingGapMax);
  }
  for (size_t j = 1; j < m; ++j) {
    std::fill(cur.begin(), cur.end(), kNone);
    // Carrying the best non-adjacent predecessor along avoids rescanning all earlier positions for
    // each i. It loses kGap per step, so going from k to i costs i − k − 1.
    int far = kNone;     // best prev[k] − gap for k < i − 1
    int far_at = -1;
    for (size_t i = 1; i < n; ++i) {
      if (i >= 2) {
        if (far != kNone) far -= kGap;
        if (prev[i - 2] != kNone && prev[i - 2] - kGap > far) {
          far = prev[i - 2] - kGap;
          far_at = static_cast<int>(i - 2);
        }
      }
      if (Fold(cand[i]) != q[j]) continue;
      int best = kNone;
      int at = -1;
      if (prev[i - 1] != kNone) {
        best = prev[i - 1] + kConsecutive;
        at = static_cast<int>(i - 1);
      }
      // On a tie the adjacent predecessor stays.
      if (far != kNone && far > best) {
        best = far;
        at = far_at;
      }
      if (best == kNone) continue;
      cur[i] = best + kMatch + Bonus(cand, i);
      if (positions) from[j * n + i] = at;
    }
    // prev now holds row j, and after the loop the row of the last query character.
    std::swap(prev, cur);
  }
  int best = kNone;
  int at = -1;
  for (size_t i = 0; i < n; ++i) {
    if (prev[i] > best) {
      best = prev[i];
      at = static_cast<int>(i);
    }
  }
  if (best == kNone) return std::nullopt;
  FuzzyMatch fm;
  fm.score = best;
  if (positions) {
    fm.runes.resize(m);
    // Walks back from the best end: row j of the back-pointers tells where query[j − 1] was
    // matched. Row 0 has no predecessor and is not read.
    for (size_t j = m; j-- > 0;) {
      fm.runes[j] = static_cast<size_t>(at);
      if (j > 0) at = from[j * n + static_cast<size_t>(at)];
    }
  }
  return fm;
}

// Score folds the candidate but not the query, so queries must come through here first.
std::vector<char32_t> FoldedQuery(std::string_view query) {
  std::vector<char32_t> q = Runes(query);
  for (char32_t& c : q) c = Fold(c);
  return q;
}

}  // namespace

std::optional<FuzzyMatch> FuzzyScore(std::string_view query, std::string_view candidate) {
  return Score(FoldedQuery(query), candidate, true);
}

std::vector<FuzzyMatch> FuzzyRank(std::string_view query, const std::vector<std::string_view>& candidates) {
  std::vector<char32_t> q = FoldedQuery(query);
  std::vector<FuzzyMatch> out;
  for (size_t k = 0; k < candidates.size(); ++k) {
    // Ranking needs scores alone, so the results carry no character positions.
    std::optional<FuzzyMatch> fm = Score(q, candidates[k], false);
    if (!fm) continue;
    fm->index = k;
    out.push_back(std::move(*fm));
  }
  std::stable_sort(out.begin(), out.end(), [](const FuzzyMatch& a, const FuzzyMatch& b) { return a.score > b.score; });
  return out;
}

}  // namespace tv::ui
