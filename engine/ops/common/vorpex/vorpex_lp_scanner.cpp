/*
 * Turns the characters of an LP model stream into tokens, one per call of getNextToken. A call
 * first serves tokens that were put back, then moves to the next non-blank character, fetching
 * lines as needed, and lets that character choose between the name, number and symbol scanners.
 * Each of these starts at m_linePos, leaves it just behind the token and then stamps the token
 * with that position. Names are afterwards reclassified as section keywords, infinity or "free",
 * and a two-word constraints heading is joined last. Failures throw LpScannerException with the
 * position the scanner has reached.
 */
#include "vorpex/vorpex_lp_scanner.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <sstream>
#include <string>

namespace VORPEX {

namespace {
// Folds ASCII letters only, independent of the locale; other characters come back unchanged.
CoreChar lower(CoreChar c) { return (c >= L'A' && c <= L'Z') ? CoreChar(c - L'A' + L'a') : c; }

// Only `text` is folded, so `word` must be given in lower case. The final size test refuses longer
// texts: "st." does not equal "st".
bool equalsNoCase(const CoreString& text, const wchar_t* word) {
  std::size_t i = 0;
  for (; word[i]; ++i)
    if (i >= text.size() || lower(text[i]) != word[i]) return false;
  return i == text.size();
}
}  // namespace

// When one text is a prefix of the other, the shorter sorts first, so "st" and "st." stay distinct
// keys while "Max" and "MAX" are the same key.
bool CaseInsensitiveSorter::operator()(const CoreString& a, const CoreString& b) const {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const CoreChar x = lower(a[i]), y = lower(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

std::wostream& operator<<(std::wostream& os, const LpToken& token) {
  return os << L"LP-token \"" << token.getText() << L"\" (line " << token.getLineNr() << L", col. "
            << token.getColumnNr() << L")";
}

// The position is where the scanner stands at the throw. For an unknown character that is the
// character itself; for a number that cannot be converted it is already the column behind it.
LpScannerException::LpScannerException(const LpScanner& scanner, const CoreString& message)
    : CORE::CoreException(message.c_str()), m_lineNr(scanner.getLineNr()), m_columnNr(scanner.getColumnNr()) {}

// These characters may occur in names besides letters and digits. Signs, the colon and the
// inequality characters must stay out of the list, or "x+y" would be scanned as one name.
LpScanner::LpScanner(std::wistream& input) : m_input(input), m_identifierChars(L"!\"#$%&()/,.;?@_`'{}|~") {
  initSections();
}

namespace {
// Keys must be in lower case, because equalsNoCase folds only the other text. The scanner finds no
// blank inside a name, so "subject to" and "such that" are recognised by
// combineIfConstraintSection; their entries here answer isSection and isSectionKeyword.
const struct {
  const wchar_t* key;
  LpSection section;
} kSections[] = {{L"minimize", LPSEC_MINIMIZE},
                 {L"minimum", LPSEC_MINIMIZE},
                 {L"min", LPSEC_MINIMIZE},
                 {L"maximize", LPSEC_MAXIMIZE},
                 {L"maximum", LPSEC_MAXIMIZE},
                 {L"max", LPSEC_MAXIMIZE},
                 {L"subject to", LPSEC_CONSTRAINTS},
                 {L"such that", LPSEC_CONSTRAINTS},
                 {L"st", LPSEC_CONSTRAINTS},
                 {L"s.t.", LPSEC_CONSTRAINTS},
                 {L"st.", LPSEC_CONSTRAINTS},
                 {L"bounds", LPSEC_BOUNDS},
                 {L"bound", LPSEC_BOUNDS},
                 {L"general", LPSEC_GENERALS},
                 {L"generals", LPSEC_GENERALS},
                 {L"gen", LPSEC_GENERALS},
                 {L"integer", LPSEC_GENERALS},
                 {L"integers", LPSEC_GENERALS},
                 {L"int", LPSEC_GENERALS},
                 {L"binary", LPSEC_BINARIES},
                 {L"binaries", LPSEC_BINARIES},
                 {L"bin", LPSEC_BINARIES},
                 {L"semi-continuous", LPSEC_SEMIS},
                 {L"semis", LPSEC_SEMIS},
                 {L"semi", LPSEC_SEMIS},
                 {L"end", LPSEC_END}};
}  // namespace

void LpScanner::initSections() {
  for (const auto& e : kSections) m_sectionDictionary.emplace(CoreString(e.key), e.section);
}

// Being static, it has no m_sectionDictionary to ask and walks the table that fills it.
bool LpScanner::isSectionKeyword(const CoreString& text) {
  for (const auto& e : kSections)
    if (equalsNoCase(text, e.key)) return true;
  return false;
}

// The sign of an infinite bound is a token of its own, so "-inf" arrives here as "inf".
bool LpScanner::isInfinity(const CoreString& text) {
  return equalsNoCase(text, L"inf") || equalsNoCase(text, L"infinity");
}
bool LpScanner::isFree(const CoreString& text) { return equalsNoCase(text, L"free"); }

bool LpScanner::isIdentifierChar(CoreChar c) const { return m_identifierChars.find(c) != CoreString::npos; }

// Returns only with a line that holds at least one character other than a space; seekToken relies
// on this. The end is tested before the read, so a last line without a line break is still
// delivered. Skipped lines are counted too, which keeps m_lineNr equal to the line in the file.
void LpScanner::seekLineWithTokens() {
  for (;;) {
    // A stream that failed without reaching its end is treated like one that ended.
    if (m_input.eof() || !m_input.good()) throw LpScannerException(*this, L"Unexpected end");
    std::getline(m_input, m_readBuffer);
    ++m_lineNr;
    if (m_readBuffer.empty() || m_readBuffer[0] == L'\\') continue;
    if (m_readBuffer.find_first_not_of(L' ') == std::wstring::npos) continue;
    m_lineBuffer.assign(m_readBuffer.begin(), m_readBuffer.end());
    m_linePos = 0;
    return;
  }
}

bool LpScanner::seekTokenInLine() {
  while (m_linePos < m_lineBuffer.size() && m_lineBuffer[m_linePos] == L' ') ++m_linePos;
  return m_linePos < m_lineBuffer.size();
}

// Establishes the precondition of scanToken, that m_linePos is a valid index into m_lineBuffer.
// The second result needs no test because a fetched line is never blank.
void LpScanner::seekToken() {
  if (seekTokenInLine()) return;
  seekLineWithTokens();
  seekTokenInLine();
}

LpToken LpScanner::seekAndScanToken() {
  seekToken();
  return scanToken();
}

LpToken LpScanner::scanToken() {
  const CoreChar c = m_lineBuffer[m_linePos];
  // A period may continue a name but not start one, so ".5" is a number and "x.5" a name. A
  // leading digit always starts a number: "2x" gives the number 2 and then the name x.
  if (isLetter(c) || (isIdentifierChar(c) && c != L'.')) {
    LpToken token = scanIdentifier();
    correctIdentifier(token);
    return token;
  }
  if (isDigit(c) || c == L'.') return scanNumber();
  return scanSymbol();
}

// The keyword "semi-continuous" is tried first because its minus would otherwise end the name
// after "semi" and become a sign.
LpToken LpScanner::scanIdentifier() {
  static const wchar_t semi[] = L"semi-continuous";
  // The array size counts the terminating null, hence the minus one: 15 characters.
  const std::size_t semiLength = sizeof(semi) / sizeof(semi[0]) - 1;
  std::size_t end = m_linePos;
  bool isSemi = m_lineBuffer.size() - m_linePos >= semiLength;
  for (std::size_t i = 0; isSemi && i < semiLength; ++i) isSemi = lower(m_lineBuffer[m_linePos + i]) == semi[i];
  if (isSemi) {
    end = m_linePos + semiLength;
    // The keyword must end here. If another name character follows, the plain scan below takes
    // over and stops at the minus.
    if (end < m_lineBuffer.size()) {
      const CoreChar n = m_lineBuffer[end];
      if (isLetter(n) || isDigit(n) || isIdentifierChar(n)) isSemi = false;
    }
  }
  if (!isSemi) {
    end = m_linePos;
    while (end < m_lineBuffer.size()) {
      const CoreChar n = m_lineBuffer[end];
      if (!(isLetter(n) || isDigit(n) || isIdentifierChar(n))) break;
      ++end;
    }
  }
  LpToken token;
  token.setText(m_lineBuffer.substr(m_linePos, end - m_linePos));
  token.setType(LPTOK_IDENTIFIER);
  m_linePos = end;
  saveCurrentPos(token);
  return token;
}

// Takes the longest run of digits with at most one period and one signed exponent. The run may
// still be no number, as with a lone "."; convertToNumber then refuses it.
LpToken LpScanner::scanNumber() {
  std::size_t end = m_linePos;
  bool period = false, exponent = false;
  const std::size_t n = m_lineBuffer.size();
  while (end < n) {
    const CoreChar c = m_lineBuffer[end];
    if (isDigit(c)) {
      ++end;
    } else if (c == L'.' && !period) {
      period = true;
      ++end;
    } else if ((c == L'e' || c == L'E') && !exponent && end + 2 < n &&
               (m_lineBuffer[end + 1] == L'+' || m_lineBuffer[end + 1] == L'-') && isDigit(m_lineBuffer[end + 2])) {
      exponent = true;
      // Skips the letter and the sign and lands on the first exponent digit, which the digit
      // branch consumes next. The test of end + 2 against n keeps the lookahead inside the line.
      end += 2;
    } else {
      break;
    }
  }
  // An exponent needs its sign: "1e10" is the number 1 and the name e10.
  // The first such place is kept for the reader's messages.
  if (!exponent && m_unsignedExponentNote.empty() && end + 1 < n &&
      (m_lineBuffer[end] == L'e' || m_lineBuffer[end] == L'E') && isDigit(m_lineBuffer[end + 1])) {
    // For "2.5E3" the parts are written "2.5E3", mantissa "2.5" and power "3", and the note
    // proposes "2.5E+3". m_linePos has not moved yet, so the column is that of the first digit.
    std::size_t digits = end + 1;
    while (digits < n && isDigit(m_lineBuffer[digits])) ++digits;
    const CoreString written = m_lineBuffer.substr(m_linePos, digits - m_linePos);
    const CoreString mantissa = m_lineBuffer.substr(m_linePos, end - m_linePos);
    const CoreString power = m_lineBuffer.substr(end + 1, digits - end - 1);
    std::wostringstream os;
    os << L"the number " << written << L" in line " << m_lineNr << L", column " << (m_linePos + 1)
       << L" has an exponent without a sign and is read as " << mantissa << L" followed by the name "
       << m_lineBuffer.substr(end, digits - end) << L"; write it as " << mantissa << m_lineBuffer[end] << L"+" << power;
    m_unsignedExponentNote = os.str();
  }
  LpToken token;
  token.setText(m_lineBuffer.substr(m_linePos, end - m_linePos));
  // Kept before m_linePos moves, since the note below names the start of the number while the
  // token carries its end.
  const CoreSizeType column = m_linePos + 1;
  m_linePos = end;
  const double value = convertToNumber(token.getText());
  token.setAsNumber(value);
  saveCurrentPos(token);
  // Beyond the range of a double: infinity, or 0 for digits that are not all
  // 0. The first such number is kept for the reader's notes.
  if (m_outOfRangeNote.empty() && (std::isinf(value) || (value == 0 && token.getText().find_first_of(L"123456789") <
                                                                           token.getText().find_first_of(L"eE")))) {
    // A zero counts as too small only if a nonzero digit stands before the exponent: "1e-400" has
    // its 1 at index 0 and the e at 1 and is noted, while "0.0e+5" has its first nonzero digit at
    // 5, behind the e at 3, and is a true zero.
    std::wostringstream os;
    os << L"the number " << token.getText() << L" in line " << m_lineNr << L", column " << column << L" is "
       << (value == 0 ? L"too small" : L"too large") << L" for a double and would be read as "
       << (value == 0 ? L"0" : L"infinity");
    m_outOfRangeNote = os.str();
  }
  return token;
}

// The whole text must be consumed, otherwise it throws; an empty text throws too. Narrowing each
// character loses nothing for the texts of scanNumber, which hold only digits, periods, signs and
// the exponent letter.
double LpScanner::convertToNumber(const CoreString& text) const {
  char buffer[128];
  const std::size_t n = text.size();
  if (n > 0 && n < sizeof buffer) {
    for (std::size_t i = 0; i < n; ++i) buffer[i] = static_cast<char>(text[i]);
    double value = 0.0;
    const auto r = std::from_chars(buffer, buffer + n, value);
    if (r.ec == std::errc() && r.ptr == buffer + n) return value;
    if (r.ec == std::errc::result_out_of_range && r.ptr == buffer + n) {
      // from_chars leaves the value untouched when out of range, so strtod decides between
      // infinity and 0. It needs a terminating null, for which n < sizeof buffer leaves room.
      buffer[n] = 0;
      return std::strtod(buffer, nullptr);  // beyond the double range: infinity or 0
    }
  } else if (n >= sizeof buffer) {
    // Texts of 128 characters or more do not fit the buffer and take this slower path through the
    // heap.
    std::string narrow(text.begin(), text.end());
    char* endPtr = nullptr;
    const double value = std::strtod(narrow.c_str(), &endPtr);
    if (endPtr == narrow.c_str() + narrow.size()) return value;
  }
  throw LpScannerException(*this, CoreString(L"Number conversion failed for ") + text);
}

LpToken LpScanner::scanSymbol() {
  const CoreChar c = m_lineBuffer[m_linePos];
  LpToken token;
  token.setText(CoreString(1, c));
  switch (c) {
    case L'+':
      token.setAsSign(LPSIGN_PLUS);
      break;
    case L'-':
      token.setAsSign(LPSIGN_MINUS);
      break;
    case L':':
      token.setType(LPTOK_COLON);
      break;
    case L'<':
      token.setAsInequality(VorpexLinearConstraint::leq);
      break;
    case L'>':
      token.setAsInequality(VorpexLinearConstraint::geq);
      break;
    case L'=':
      token.setAsInequality(VorpexLinearConstraint::equal);
      break;
    default: {
      CoreString message(L"Unknown character ");
      message += c;
      throw LpScannerException(*this, message);
    }
  }
  ++m_linePos;
  // A directly following "=" belongs to the operator, so "<" and "<=" give the same sense. The
  // token text keeps the first character only.
  if (token.getType() == LPTOK_INEQUALITY && m_linePos < m_lineBuffer.size() && m_lineBuffer[m_linePos] == L'=')
    ++m_linePos;
  saveCurrentPos(token);
  return token;
}

// Changes type and value but leaves the text as written. A name spelled like a keyword in any
// letter case, such as "Bin", therefore cannot reach the parsers as an identifier.
void LpScanner::correctIdentifier(LpToken& token) const {
  auto it = m_sectionDictionary.find(token.getText());
  if (it != m_sectionDictionary.end())
    token.setAsSection(it->second);
  else if (isInfinity(token.getText()))
    token.setAsNumber(VORPEX_INFINITY);
  else if (isFree(token.getText()))
    token.setType(LPTOK_FREE);
}

// Looks one token ahead, across a line end if necessary. If the second word does not fit, that
// token is put back and "subject" or "such" remains an ordinary name. The joined token keeps the
// text and position of its first word.
LpToken LpScanner::combineIfConstraintSection(LpToken token) {
  if (token.getType() != LPTOK_IDENTIFIER) return token;
  const bool such = equalsNoCase(token.getText(), L"such");
  if (!such && !equalsNoCase(token.getText(), L"subject")) return token;
  LpToken next = seekAndScanToken();
  if (next.getType() == LPTOK_IDENTIFIER && equalsNoCase(next.getText(), such ? L"that" : L"to")) {
    token.setAsSection(LPSEC_CONSTRAINTS);
    return token;
  }
  putBack(next);
  return token;
}

LpToken LpScanner::getNextToken() {
  // The mask is zero at every 4096th call, counted only while a check is set and including tokens
  // served from the queue. It runs before a token is taken, so stopping loses none.
  if (m_stopCheck && (++m_tokensRead & 4095) == 0 && m_stopCheck()) throw LpReadingStopped{};
  if (!m_tokenQueue.empty()) {
    // The last token put back comes out first; several tokens must be put back in reverse order.
    LpToken token = m_tokenQueue.back();
    m_tokenQueue.pop_back();
    return token;
  }
  return combineIfConstraintSection(seekAndScanToken());
}

}  // namespace VORPEX
