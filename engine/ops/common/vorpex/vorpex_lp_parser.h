// The section parsers of the LP reader: objective, constraints, bounds and
// the domain-type sections (generals, binaries, semi-continuous). Each reads
// the tokens of its section into the model and stops, without consuming it,
// at the next section keyword. Failures throw LpParserException.
#pragma once

#include <vector>

#include "vorpex/vorpex_dictionary.h"
#include "vorpex/vorpex_io.h"
#include "vorpex/vorpex_lp_scanner.h"

namespace VORPEX {

class LpParserException : public CORE::CoreException {
public:
  LpParserException(const LpToken& token, const CoreString& message)
      : CORE::CoreException(message.c_str()), m_token(token) {}
  const LpToken& getToken() const { return m_token; }

private:
  LpToken m_token;
};

// What the parsers note beyond errors, for the reader's notes (LpReadNotes):
// numbers the solvers cannot take (isSolverCoefficient and its neighbours),
// names first met under bounds or a domain-type section, and constraint names
// given twice. Bounds are kept as candidates: a later bound may replace one.
struct LpParseNotes {
  struct Number {
    const VorpexVariable* bounded = nullptr;  // a bound of it; none: a coefficient or right-hand side
    bool lower = false;                       // which bound
    double value = 0.0;
    CoreString text;  // the place, the number as written and what it is
  };
  std::vector<Number> numbers;  // in file order, up to the first that is no bound
  // names first met under bounds or a domain-type section, in file order
  using NewName = LpReadNotes::UnusedName;
  std::vector<NewName> newNames;
  std::vector<CoreString> warnings;
};

class LpSectionParser {
public:
  CORE_MEMMGR_OPERATORS
  LpSectionParser(LpScanner& scanner, VorpexModel& model, VorpexObjectDictionary& dictionary)
      : m_scanner(scanner), m_model(model), m_dictionary(dictionary) {}
  virtual ~LpSectionParser() = default;
  virtual void parse() = 0;
  // Where the parser notes what LpParseNotes holds; none: nothing is noted.
  void setNotes(LpParseNotes* notes) { m_notes = notes; }
  LpSectionParser(const LpSectionParser&) = delete;
  LpSectionParser& operator=(const LpSectionParser&) = delete;

protected:
  // The variable of that name; a continuous variable is created for a new
  // name. A name the model gives a constraint or its objective is refused.
  VorpexVariable& getVariable(const LpToken& nameToken) const;
  VorpexObject* findVariable(const CoreString& name) const { return m_dictionary.get(name); }
  LpTokenType getNextTokenType();
  bool isAtLabel();
  bool isAtMonome();
  bool isEndOfSection() { return getNextTokenType() == LPTOK_SECTION; }
  void insertPlusSign();
  CoreString parseLabel();
  VorpexMonom parseMonome();
  void parseLinearExpression(VorpexLinearExpression& expression);
  VorpexVariable& parseVariable();
  VorpexLinearConstraint::Sense parseSense();
  double parseNumber();
  // Notes a number the solvers cannot take (`ok` false): `what` it is, of
  // which object (a variable, a constraint), and for a bound (`bound`: `of`
  // is the variable) its side. The number read last
  // by parseNumber, or `token` when given.
  void noteNumber(bool ok, double value, const wchar_t* what, const VorpexObject* of = nullptr, bool bound = false,
                  bool lower = false, const LpToken* token = nullptr);

  LpScanner& m_scanner;
  VorpexModel& m_model;
  VorpexObjectDictionary& m_dictionary;
  LpParseNotes* m_notes = nullptr;
  // The section a new name is noted under; none: new names are not noted.
  const wchar_t* m_newNameSection = nullptr;
  LpToken m_lastNumber;  // the number token of the last parseNumber
  bool m_lastNumberNegated = false;
};

class LpObjectiveParser : public LpSectionParser {
public:
  LpObjectiveParser(LpScanner& s, VorpexModel& m, VorpexObjectDictionary& d, VorpexObjective::Sense sense)
      : LpSectionParser(s, m, d), m_sense(sense) {}
  void parse() override;

private:
  VorpexObjective::Sense m_sense;
};

class LpConstraintsParser : public LpSectionParser {
public:
  using LpSectionParser::LpSectionParser;
  void parse() override;

private:
  void parseLinearConstraint(VorpexObjectDictionary& labels);
};

class LpBoundsParser : public LpSectionParser {
public:
  LpBoundsParser(LpScanner& s, VorpexModel& m, VorpexObjectDictionary& d) : LpSectionParser(s, m, d) {
    m_newNameSection = L"bounds";
  }
  void parse() override;

private:
  VorpexVariable& parseBoundedVariable();
  VorpexVariable& parseSingleBoundedVariable();
  VorpexVariable& parseDoubleBoundedVariable();
  void parseLessThanSign();
  void parseFreeKeyword();
};

class LpDomainTypeParser : public LpSectionParser {
public:
  LpDomainTypeParser(LpScanner& s, VorpexModel& m, VorpexObjectDictionary& d, VorpexVariable::DomainType type)
      : LpSectionParser(s, m, d), m_domainType(type) {
    m_newNameSection = type == VorpexVariable::Binary    ? L"binaries"
                       : type == VorpexVariable::Integer ? L"generals"
                                                         : L"semi-continuous";
  }
  void parse() override;

private:
  void setDomainType(VorpexVariable& var) const;
  void setBoundsIfBinary(VorpexVariable& var) const;
  VorpexVariable::DomainType m_domainType;
};

}  // namespace VORPEX
