/*
 * Checks column types by matching a string of type letters against a small regular-expression
 * dialect. Verifier::verify anchors the pattern with ^ and $, RE::preprocess splits it into items,
 * and RE::match walks them by backtracking. A column supplies one letter, a table one per column
 * in order.
 */
#include "access/doqVerifier.h"

#include "frame/doqDefines.h"

namespace businessFunctions {

// Items are appended and never cleared, so each pattern needs a fresh RE. Operators such as * and
// + become ordinary one-character items that matchFromHere recognizes by looking ahead.
void RE::preprocess(std::string_view pattern) {
  DOQString current;
  bool bracket = false;
  for (char c : pattern) {
    if (c == '[') {
      bracket = true;
      current.clear();
    } else if (c == ']') {
      m_items.push_back({current});
      bracket = false;
    } else if (bracket) {
      current.push_back(c);
    } else {
      current.assign(1, c);
      m_items.push_back({current});
    }
  }
  m_items.push_back({DOQString(1, '\0')});
}

static bool isTerminator(const RE::ReItem& it) { return it.set.size() == 1 && it.set[0] == '\0'; }

// Example: "^d[dI]+$" against "dId". The d takes the first letter, the set with + takes I, then $
// fails on the remaining d; the loop takes that d too, and $ now meets the NUL.
bool RE::matchFromHere(size_t i, const char* p) const {
  for (;;) {
    if (i >= m_items.size() || isTerminator(m_items[i])) return true;
    const ReItem& cur = m_items[i];
    const bool hasNext = i + 1 < m_items.size();
    if (hasNext && m_items[i + 1].has('*')) {
      for (;;) {
        // Tries the rest of the pattern before taking a letter, so zero repetitions are allowed; +
        // below takes one letter first. Both skip two items, the set and its operator.
        if (matchFromHere(i + 2, p)) return true;
        if (*p == '\0') return false;
        if (!cur.has(*p) && !cur.has('.')) return false;
        ++p;
      }
    }
    if (hasNext && m_items[i + 1].has('+')) {
      for (;;) {
        if (*p == '\0') return false;
        if (!cur.has(*p) && !cur.has('.')) return false;
        ++p;
        if (matchFromHere(i + 2, p)) return true;
      }
    }
    if (cur.set.empty()) return false;
    // $ means end of text only as the last item before the terminator.
    if (cur.has('$') && hasNext && isTerminator(m_items[i + 1])) return *p == '\0';
    if (*p == '\0') return false;
    if (cur.has('.') || cur.has(*p)) {
      ++p;
      ++i;
      continue;
    }
    return false;
  }
}

bool RE::match(std::string_view view) const {
  // The text with its terminating NUL, which the items match against.
  const DOQString text(view);
  // An RE with no items, meaning preprocess was never run, accepts any text.
  if (m_items.empty()) return true;
  if (m_items[0].has('^')) return matchFromHere(1, text.c_str());
  const char* p = text.c_str();
  // The empty tail at k == size is tried too, so a lone $ can match.
  for (size_t k = 0; k <= text.size(); ++k)
    if (matchFromHere(0, p + k)) return true;
  return false;
}

char typeLetter(int code) {
  switch (code) {
    case KoltTypes::TYPE_FLOAT:
    case KoltTypes::TYPE_DOUBLE_77:
    case KoltTypes::TYPE_DOUBLE:
      return 'd';
    case KoltTypes::TYPE_INT:
      return 'I';
    case KoltTypes::TYPE_STRING:
      return 'S';
    default:
      // A letter for unmapped types keeps a table's letters aligned with its columns; in a
      // pattern, '.' still accepts it.
      return static_cast<char>(0xFF);
  }
}

void Verifier::verify(const Col* column, const char* pattern) const {
  if (column == nullptr) {
    DOQ_TRACE(TRACE_DOQCOMMONCODE, 3, "Verifier::verifyColumn: The input column pointer for verifying is NULL.");
    DOQ_RAISE(ERR_DOQ_COMM_INTERNAL_ERR);
  }
  RE re;
  re.preprocess(DOQString("^") + pattern + "$");
  const DOQString letters(1, typeLetter(host::typeCode(column)));
  if (!re.match(letters)) DOQ_RAISE(ERR_DOQ_COMM_UNSUPPORTED_COL_TYPE, {ErrArg("COL", host::name(column))});
}

void Verifier::verify(const Tab* table, const char* pattern) const {
  if (table == nullptr) {
    DOQ_TRACE(TRACE_DOQCOMMONCODE, 3,
              std::string("Verifier::verifyTable: ") + "The input itab pointer for verifying is NULL.");
    DOQ_RAISE(ERR_DOQ_COMM_INTERNAL_ERR);
  }
  RE re;
  re.preprocess(DOQString("^") + pattern + "$");
  DOQString letters;
  const size_t n = host::columnCount(table);
  for (size_t i = 0; i < n; ++i) letters.push_back(typeLetter(host::typeCode(host::column(table, i))));
  if (!re.match(letters)) DOQ_RAISE(ERR_DOQ_COMM_UNMATCHED_TABLE_TYPE, {ErrArg("TAB", host::tableName(table))});
}

}  // namespace businessFunctions
