// The pattern matcher of the table-type verifier.
#include "services/KIBTableTypeVerifier.h"

#include <algorithm>

#include <KoltTypes/KoltTypes.h>

namespace ZFN_KIB {
namespace RE {

// Matches column words against patterns and assigns the letters those words are made of. compile
// turns a pattern into a list of letter sets closed by a terminator, and match walks that list
// recursively through matchFromHere. Operators are stored as ordinary one-member items and get
// their meaning only during matching.
bool ReItem::holds(unsigned char c) const { return std::find(members.begin(), members.end(), c) != members.end(); }

std::vector<ReItem> compile(const std::string& pattern) {
  std::vector<ReItem> items;
  items.reserve(pattern.size() + 1);
  ReItem working;
  bool inBracket = false;
  for (unsigned char ch : pattern) {
    if (ch == '[') {
      working.members.clear();
      inBracket = true;
    } else if (inBracket) {
      if (ch == ']') {
        items.push_back(working);
        inBracket = false;
      } else {
        working.members.push_back(ch);
      }
    } else {
      // "[IS]d+" compiles to the items {I,S}, {d}, {+} and the terminator.
      working.members.assign(1, ch);
      items.push_back(working);
    }
  }
  // The matcher looks one item ahead without a bounds check, so the list must end with this item.
  items.push_back(ReItem{{0}});
  return items;
}

namespace {
bool isTerminator(const ReItem* item) { return item->members.size() == 1 && item->members[0] == 0; }
bool accepts(const ReItem* item, unsigned char ch) { return !item->empty() && (item->holds(ch) || item->holds('.')); }
}  // namespace

bool matchFromHere(const ReItem* item, const unsigned char* s) {
  // Text may be left over here; only a closing '$' demands that the word ends too.
  if (isTerminator(item)) return true;
  const ReItem* next = item + 1;
  // Tries the rest of the pattern before taking each further letter, so zero repetitions are tried
  // first.
  if (next->holds('*')) {
    for (;;) {
      if (matchFromHere(next + 1, s)) return true;
      if (*s == 0 || !accepts(item, *s)) return false;
      ++s;
    }
  }
  // Takes one letter before trying the rest. For "SId" against "^S[IdS]+$", it takes I, fails at
  // '$' because d remains, takes d and succeeds.
  if (next->holds('+')) {
    for (;;) {
      if (*s == 0 || !accepts(item, *s)) return false;
      ++s;
      if (matchFromHere(next + 1, s)) return true;
    }
  }
  if (item->holds('$') && isTerminator(next)) return *s == 0;
  // Without this stop, '.' would accept the closing NUL and step past the text.
  if (*s == 0) return false;
  if (item->holds('.') || item->holds(*s)) return matchFromHere(next, s + 1);
  return false;
}

bool match(const std::vector<ReItem>& items, const std::string& word) {
  const auto* text = reinterpret_cast<const unsigned char*>(word.c_str());
  if (items.empty()) return false;
  if (items.front().holds('^')) return matchFromHere(items.data() + 1, text);
  // The bound includes word.size(), so a pattern that can match nothing is also tried at the end
  // of the word.
  for (std::size_t start = 0; start <= word.size(); ++start)
    if (matchFromHere(items.data(), text + start)) return true;
  return false;
}

}  // namespace RE

char columnTypeLetter(int valueClass, int scale) {
  const char bad = static_cast<char>(0xFF);
  switch (valueClass) {
    case KoltTypes::TYPE_INT:
      return 'I';
    case KoltTypes::TYPE_FLOAT:
    case KoltTypes::TYPE_DOUBLE:
    case KoltTypes::TYPE_DOUBLE_77:
      return 'd';
    case KoltTypes::TYPE_STRING:
    case KoltTypes::TYPE_TEXT_88:
    case KoltTypes::TYPE_TEXT_89:
      return 'S';
    case KoltTypes::TYPE_DECIMAL:
    case KoltTypes::TYPE_FIXED12:
    case KoltTypes::TYPE_FIXED16:
      // With scale 0 these codes get no usable letter, whereas TYPE_FIXED8 below counts as an
      // integer.
      return scale > 0 ? 'd' : bad;
    case KoltTypes::TYPE_FIXED8:
      return scale == 0 ? 'I' : (scale > 0 ? 'd' : bad);
    default:
      return bad;
  }
}

bool TableVerifier::matches(const std::string& word) const { return RE::match(RE::compile(m_pattern), word); }

}  // namespace ZFN_KIB
