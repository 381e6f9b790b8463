// The section parsers of the LP reader: objective, constraints, bounds and
// the domain-type sections (generals, binaries, semi-continuous). Each reads
// the tokens of its section into the model and stops, without consuming it,
// at the next section keyword. Failures throw LpParserException.
#pragma once

#include "vorpex/vorpex_dictionary.h"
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

class LpSectionParser {
public:
  CORE_MEMMGR_OPERATORS
  LpSectionParser(LpScanner& scanner, VorpexModel& model, VorpexObjectDictionary& dictionary)
      : m_scanner(scanner), m_model(model), m_dictionary(dictionary) {}
  virtual ~LpSectionParser() = default;
  virtual void parse() = 0;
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

  LpScanner& m_scanner;
  VorpexModel& m_model;
  VorpexObjectDictionary& m_dictionary;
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
  void parseLinearConstraint();
};

class LpBoundsParser : public LpSectionParser {
public:
  using LpSectionParser::LpSectionParser;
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
      : LpSectionParser(s, m, d), m_domainType(type) {}
  void parse() override;

private:
  void setDomainType(VorpexVariable& var) const;
  void setBoundsIfBinary(VorpexVariable& var) const;
  VorpexVariable::DomainType m_domainType;
};

}  // namespace VORPEX
