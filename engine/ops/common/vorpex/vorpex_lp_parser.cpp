#include "vorpex/vorpex_lp_parser.h"

#include <algorithm>
#include <cfloat>

namespace VORPEX {

VorpexVariable& LpSectionParser::getVariable(const LpToken& nameToken) const {
  bool other = false;
  if (VorpexVariable* var = m_dictionary.getVariable(nameToken.getText(), other)) return *var;
  if (other) throw LpParserException(nameToken, L"name of a constraint or of the objective used as a variable");
  VorpexVariable* var = m_model.createVariable(VorpexVariable::Continuous, nameToken.getText());
  m_dictionary.add(*var);
  return *var;
}

LpTokenType LpSectionParser::getNextTokenType() {
  LpToken t;
  m_scanner >> t;
  m_scanner << t;
  return t.getType();
}

bool LpSectionParser::isAtLabel() {
  LpToken first, second;
  m_scanner >> first;
  if (first.getType() != LPTOK_IDENTIFIER) {
    m_scanner << first;
    return false;
  }
  m_scanner >> second;
  m_scanner << second << first;
  return second.getType() == LPTOK_COLON;
}

bool LpSectionParser::isAtMonome() {
  const LpTokenType t = getNextTokenType();
  return t == LPTOK_IDENTIFIER || t == LPTOK_NUMBER || t == LPTOK_SIGN;
}

void LpSectionParser::insertPlusSign() {
  LpToken plus;
  plus.setAsSign(LPSIGN_PLUS);
  m_scanner << plus;
}

CoreString LpSectionParser::parseLabel() {
  LpToken name, colon;
  m_scanner >> name;
  if (name.getType() != LPTOK_IDENTIFIER) throw LpParserException(name, L"expected identifier");
  m_scanner >> colon;
  if (colon.getType() != LPTOK_COLON) throw LpParserException(name, L"expected colon");
  return name.getText();
}

VorpexMonom LpSectionParser::parseMonome() {
  LpToken t;
  m_scanner >> t;
  if (t.getType() != LPTOK_SIGN) throw LpParserException(t, L"expected sign");
  double coefficient = t.getSign() == LPSIGN_PLUS ? 1.0 : -1.0;
  m_scanner >> t;
  if (t.getType() == LPTOK_NUMBER) {
    coefficient *= t.getNumber();
    m_scanner >> t;
  }
  if (t.getType() != LPTOK_IDENTIFIER) throw LpParserException(t, L"expected identifier");
  return VorpexMonom(coefficient, getVariable(t));
}

void LpSectionParser::parseLinearExpression(VorpexLinearExpression& expression) {
  const LpTokenType first = getNextTokenType();
  if (first != LPTOK_IDENTIFIER && first != LPTOK_NUMBER && first != LPTOK_SIGN) return;
  if (first != LPTOK_SIGN) insertPlusSign();
  do {
    const VorpexMonom m = parseMonome();
    expression.addMonom(m.coefficient, *m.pVar);
  } while (getNextTokenType() == LPTOK_SIGN);
}

VorpexVariable& LpSectionParser::parseVariable() {
  LpToken t;
  m_scanner >> t;
  if (t.getType() != LPTOK_IDENTIFIER) throw LpParserException(t, L"expected identifier");
  return getVariable(t);
}

VorpexLinearConstraint::Sense LpSectionParser::parseSense() {
  LpToken t;
  m_scanner >> t;
  if (t.getType() != LPTOK_INEQUALITY) throw LpParserException(t, L"expected inequality (<=/=/>=)");
  return t.getInequality();
}

double LpSectionParser::parseNumber() {
  LpToken t;
  m_scanner >> t;
  double sign = 1.0;
  if (t.getType() == LPTOK_SIGN) {
    sign = t.getSign() == LPSIGN_MINUS ? -1.0 : 1.0;
    m_scanner >> t;
  }
  if (t.getType() != LPTOK_NUMBER) throw LpParserException(t, L"expected a number");
  return sign * t.getNumber();
}

void LpObjectiveParser::parse() {
  if (isEndOfSection()) return;
  const CoreString name = isAtLabel() ? parseLabel() : CoreString();
  VorpexObjective* objective = m_model.getObjective();
  if (!objective) objective = m_model.createObjective(m_sense, name);
  parseLinearExpression(*objective);
}

void LpConstraintsParser::parse() {
  while (!isEndOfSection()) parseLinearConstraint();
}

void LpConstraintsParser::parseLinearConstraint() {
  const CoreString name = isAtLabel() ? parseLabel() : CoreString();
  VorpexLinearConstraint* c = m_model.createLinearConstraint(0, VorpexLinearConstraint::leq, 0.0, name);
  parseLinearExpression(*c);
  c->setSense(parseSense());
  c->setRhs(parseNumber());
}

void LpBoundsParser::parse() {
  while (!isEndOfSection()) parseBoundedVariable();
}

VorpexVariable& LpBoundsParser::parseBoundedVariable() {
  return getNextTokenType() == LPTOK_IDENTIFIER ? parseSingleBoundedVariable() : parseDoubleBoundedVariable();
}

VorpexVariable& LpBoundsParser::parseSingleBoundedVariable() {
  VorpexVariable& var = parseVariable();
  if (getNextTokenType() == LPTOK_FREE) {
    parseFreeKeyword();
    var.setLowerBnd(-DBL_MAX);
    var.setUpperBnd(VORPEX_INFINITY);
    return var;
  }
  const VorpexLinearConstraint::Sense sense = parseSense();
  const double value = parseNumber();
  if (sense == VorpexLinearConstraint::leq) {
    var.setUpperBnd(value);
  } else if (sense == VorpexLinearConstraint::geq) {
    var.setLowerBnd(value);
  } else {
    var.setUpperBnd(value);
    var.setLowerBnd(value);
  }
  return var;
}

VorpexVariable& LpBoundsParser::parseDoubleBoundedVariable() {
  const double lower = parseNumber();
  parseLessThanSign();
  VorpexVariable& var = parseVariable();
  var.setLowerBnd(lower);
  if (getNextTokenType() == LPTOK_INEQUALITY) {
    parseLessThanSign();
    var.setUpperBnd(parseNumber());
  }
  return var;
}

void LpBoundsParser::parseLessThanSign() {
  LpToken t;
  m_scanner >> t;
  if (t.getType() != LPTOK_INEQUALITY || t.getInequality() != VorpexLinearConstraint::leq)
    throw LpParserException(t, L"expected \"<=\"");
}

void LpBoundsParser::parseFreeKeyword() {
  LpToken t;
  m_scanner >> t;
  if (t.getType() != LPTOK_FREE) throw LpParserException(t, L"expected keyword \"free\"");
}

void LpDomainTypeParser::parse() {
  while (!isEndOfSection()) {
    VorpexVariable& var = parseVariable();
    setDomainType(var);
    setBoundsIfBinary(var);
  }
}

void LpDomainTypeParser::setDomainType(VorpexVariable& var) const {
  if (m_domainType != VorpexVariable::SemiContinuous) {
    var.setDomainType(m_domainType);
    return;
  }
  const VorpexVariable::DomainType t = var.getDomainType();
  var.setDomainType(t == VorpexVariable::Binary || t == VorpexVariable::Integer ? VorpexVariable::SemiInteger
                                                                                : VorpexVariable::SemiContinuous);
}

void LpDomainTypeParser::setBoundsIfBinary(VorpexVariable& var) const {
  if (var.getDomainType() != VorpexVariable::Binary) return;
  var.setLowerBnd(std::max(var.getLowerBnd(), 0.0));
  var.setUpperBnd(std::min(var.getUpperBnd(), 1.0));
}

}  // namespace VORPEX
