// The LP scanner: cuts the text of an LP model file into tokens (names,
// section keywords, numbers, signs, colons, inequalities, "free") with the
// line and column at which each ends. Lines are read one at a time; empty
// lines, lines of blanks and lines starting with a backslash are skipped.
#pragma once

#include <functional>
#include <istream>
#include <map>
#include <vector>

#include "core_common/CoreException.h"
#include "vorpex/vorpex_model.h"

namespace VORPEX {

using CORE::CoreChar;

enum LpTokenType : int {
  LPTOK_IDENTIFIER = 0,
  LPTOK_SECTION = 1,
  LPTOK_NUMBER = 2,
  LPTOK_SIGN = 3,
  LPTOK_COLON = 4,
  LPTOK_INEQUALITY = 5,
  LPTOK_FREE = 6
};
enum LpSection : int {
  LPSEC_MINIMIZE = 0,
  LPSEC_MAXIMIZE = 1,
  LPSEC_CONSTRAINTS = 2,
  LPSEC_BOUNDS = 3,
  LPSEC_GENERALS = 4,
  LPSEC_BINARIES = 5,
  LPSEC_SEMIS = 6,
  LPSEC_END = 7
};
enum LpSignType : int { LPSIGN_MINUS = -1, LPSIGN_PLUS = 1 };

class LpToken {
public:
  LpToken() = default;
  const CoreString& getText() const { return m_text; }
  void setText(const CoreString& text) { m_text = text; }
  LpTokenType getType() const { return m_type; }
  void setType(LpTokenType t) { m_type = t; }
  CoreSizeType getLineNr() const { return m_lineNr; }
  CoreSizeType getColumnNr() const { return m_columnNr; }
  void setPosition(CoreSizeType line, CoreSizeType column) {
    m_lineNr = line;
    m_columnNr = column;
  }
  void setAsSection(LpSection s) { set(LPTOK_SECTION, s); }
  LpSection getSection() const { return static_cast<LpSection>(static_cast<int>(m_value)); }
  void setAsNumber(double v) { set(LPTOK_NUMBER, v); }
  double getNumber() const { return m_value; }
  void setAsSign(LpSignType s) { set(LPTOK_SIGN, s); }
  LpSignType getSign() const { return m_value < 0 ? LPSIGN_MINUS : LPSIGN_PLUS; }
  void setAsInequality(VorpexLinearConstraint::Sense s) { set(LPTOK_INEQUALITY, s); }
  VorpexLinearConstraint::Sense getInequality() const {
    return static_cast<VorpexLinearConstraint::Sense>(static_cast<int>(m_value));
  }

private:
  void set(LpTokenType t, double v) {
    m_type = t;
    m_value = v;
  }
  CoreString m_text;
  LpTokenType m_type = LPTOK_IDENTIFIER;
  double m_value = 0.0;
  CoreSizeType m_lineNr = 0;
  CoreSizeType m_columnNr = 0;
};

// "LP-token \"<text>\" (line <l>, col. <c>)"
std::wostream& operator<<(std::wostream& os, const LpToken& token);

// Case-insensitive order of wide texts (ASCII letters).
struct CaseInsensitiveSorter {
  bool operator()(const CoreString& a, const CoreString& b) const;
};

class LpScanner;

// Thrown by the scanner when its stop check answers true: the reading ends
// there, without an error of the file.
struct LpReadingStopped {};

class LpScannerException : public CORE::CoreException {
public:
  LpScannerException(const LpScanner& scanner, const CoreString& message);
  CoreSizeType getLineNr() const { return m_lineNr; }
  CoreSizeType getColumnNr() const { return m_columnNr; }

private:
  CoreSizeType m_lineNr;
  CoreSizeType m_columnNr;
};

class LpScanner {
public:
  CORE_MEMMGR_OPERATORS
  explicit LpScanner(std::wistream& input);
  LpScanner(const LpScanner&) = delete;
  LpScanner& operator=(const LpScanner&) = delete;

  LpToken getNextToken();
  // Asked every few thousand tokens: true ends the reading with
  // LpReadingStopped.
  void setStopCheck(std::function<bool()> check) { m_stopCheck = std::move(check); }
  void putBack(const LpToken& token) { m_tokenQueue.push_back(token); }
  CoreSizeType getLineNr() const { return m_lineNr; }
  CoreSizeType getColumnNr() const { return m_linePos + 1; }

  bool isSection(const CoreString& text) const { return m_sectionDictionary.count(text) != 0; }
  // The first number written with an exponent without its sign ("1e10"),
  // which the scanner reads as the number 1 and the name e10: a text that
  // names it, its place and the signed form ("1e+10"); empty when none.
  const CoreString& unsignedExponentNote() const { return m_unsignedExponentNote; }
  // The first number whose magnitude a double cannot hold (it reads as
  // infinity, or as 0 although it is not 0): a text that names it and its
  // place; empty when none.
  const CoreString& outOfRangeNote() const { return m_outOfRangeNote; }
  // Whether a text is a section keyword (any letter case).
  static bool isSectionKeyword(const CoreString& text);
  static bool isInfinity(const CoreString& text);
  static bool isFree(const CoreString& text);

private:
  void initSections();
  void seekToken();
  bool seekTokenInLine();
  void seekLineWithTokens();
  LpToken seekAndScanToken();
  LpToken scanToken();
  LpToken scanIdentifier();
  LpToken scanNumber();
  LpToken scanSymbol();
  void correctIdentifier(LpToken& token) const;
  LpToken combineIfConstraintSection(LpToken token);
  double convertToNumber(const CoreString& text) const;
  void saveCurrentPos(LpToken& token) const { token.setPosition(m_lineNr, m_linePos + 1); }

  static bool isLetter(CoreChar c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }
  static bool isDigit(CoreChar c) { return c >= L'0' && c <= L'9'; }
  bool isIdentifierChar(CoreChar c) const;

  std::wistream& m_input;
  CoreString m_lineBuffer;
  std::wstring m_readBuffer;
  CoreSizeType m_lineNr = 0;
  CoreSizeType m_linePos = 0;
  CoreString m_identifierChars;
  std::map<CoreString, LpSection, CaseInsensitiveSorter> m_sectionDictionary;
  std::vector<LpToken> m_tokenQueue;
  CoreString m_unsignedExponentNote;
  CoreString m_outOfRangeNote;
  std::function<bool()> m_stopCheck;
  CoreSizeType m_tokensRead = 0;
};

inline LpScanner& operator>>(LpScanner& scanner, LpToken& token) {
  token = scanner.getNextToken();
  return scanner;
}
inline LpScanner& operator<<(LpScanner& scanner, const LpToken& token) {
  scanner.putBack(token);
  return scanner;
}

}  // namespace VORPEX
