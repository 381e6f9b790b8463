/*
 * Parses the sections of an LP file, with one derived class per kind of section, and builds the
 * model while reading. The parsers share a scanner that takes tokens back, which gives them their
 * lookahead, a dictionary that ties a name to one variable across sections, and optional notes. A
 * break of the grammar throws LpParserException; a number the solvers would take as infinite only
 * leaves a note. The order of sections matters, because later ones overwrite bounds and domain
 * types set before.
 */
#include "vorpex/vorpex_lp_parser.h"

#include <algorithm>
#include <cfloat>
#include <sstream>

#include "vorpex/vorpex_checker.h"

namespace VORPEX {

// The first use of an unknown name creates a continuous variable; adding it to the dictionary
// makes the next use find the same one. Bounds and domain sections may change it later.
VorpexVariable& LpSectionParser::getVariable(const LpToken& nameToken) const {
  bool other = false;
  if (VorpexVariable* var = m_dictionary.getVariable(nameToken.getText(), other)) return *var;
  if (other) throw LpParserException(nameToken, L"name of a constraint or of the objective used as a variable");
  VorpexVariable* var = m_model.createVariable(VorpexVariable::Continuous, nameToken.getText());
  m_dictionary.add(*var);
  if (m_notes && m_newNameSection) m_notes->newNames.push_back({nameToken.getLineNr(), var, m_newNameSection});
  return *var;
}

void LpSectionParser::noteNumber(bool ok, double value, const wchar_t* what, const VorpexObject* of, bool bound,
                                 bool lower, const LpToken* token) {
  if (ok || !m_notes) return;
  // After a coefficient or right-hand side nothing later counts: it stays.
  if (!m_notes->numbers.empty() && !m_notes->numbers.back().bounded) return;
  // Without a token of its own the note takes the number parseNumber read last, so the call must
  // come before another number is parsed.
  const LpToken& number = token ? *token : m_lastNumber;
  std::wostringstream os;
  // The sign is a token of its own and not part of the number's text, so it is put back from the
  // value.
  os << L"line " << number.getLineNr() << L": the " << what << L" " << (value < 0 ? L"-" : L"") << number.getText();
  if (of && !of->getName().empty()) os << L" of " << of->getName();
  os << L" is " << toString(value < 0 ? -VORPEX_SOLVER_INFINITY : VORPEX_SOLVER_INFINITY)
     << (value < 0 ? L" or less" : L" or more") << L", which the solvers take as infinite";
  const std::wstring text = os.str();
  m_notes->numbers.push_back(
      {bound ? static_cast<const VorpexVariable*>(of) : nullptr, lower, value, CoreString(text.begin(), text.end())});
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
  // Tokens come back last in, first out: second must go in before first, or the label's name would
  // be read after its colon.
  m_scanner << second << first;
  return second.getType() == LPTOK_COLON;
}

bool LpSectionParser::isAtMonome() {
  const LpTokenType t = getNextTokenType();
  return t == LPTOK_IDENTIFIER || t == LPTOK_NUMBER || t == LPTOK_SIGN;
}

// Lets an expression that starts without a sign pass through parseMonome, which demands one: 2 x -
// 3 y is read as + 2 x - 3 y.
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

// A sign, an optional number and a name: "- 3 x" gives -3, "- x" gives -1. Two signs in a row
// throw.
VorpexMonom LpSectionParser::parseMonome() {
  LpToken t;
  m_scanner >> t;
  if (t.getType() != LPTOK_SIGN) throw LpParserException(t, L"expected sign");
  double coefficient = t.getSign() == LPSIGN_PLUS ? 1.0 : -1.0;
  m_scanner >> t;
  LpToken number;
  if (t.getType() == LPTOK_NUMBER) {
    coefficient *= t.getNumber();
    number = t;
    m_scanner >> t;
  }
  if (t.getType() != LPTOK_IDENTIFIER) throw LpParserException(t, L"expected identifier");
  VorpexVariable& var = getVariable(t);
  noteNumber(isSolverCoefficient(coefficient), coefficient, L"coefficient", &var, false, false, &number);
  return VorpexMonom(coefficient, var);
}

void LpSectionParser::parseLinearExpression(VorpexLinearExpression& expression) {
  const LpTokenType first = getNextTokenType();
  // An expression may be empty; nothing is consumed then. After each term only a sign continues
  // the loop, so in "2 x 3 y" it ends before the 3.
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
  m_lastNumber = t;
  return sign * t.getNumber();
}

void LpObjectiveParser::parse() {
  if (isEndOfSection()) return;
  const CoreString name = isAtLabel() ? parseLabel() : CoreString();
  VorpexObjective* objective = m_model.getObjective();
  // The label and m_sense count only when the objective is created here; an existing one just
  // receives the terms.
  if (!objective) objective = m_model.createObjective(m_sense, name);
  parseLinearExpression(*objective);
}

void LpConstraintsParser::parse() {
  VorpexObjectDictionary labels;  // the named constraints of the section, for the notes
  while (!isEndOfSection()) parseLinearConstraint(labels);
}

void LpConstraintsParser::parseLinearConstraint(VorpexObjectDictionary& labels) {
  const CoreString name = isAtLabel() ? parseLabel() : CoreString();
  // Sense and right-hand side are placeholders until they are parsed below, since the terms need a
  // constraint to be added to.
  VorpexLinearConstraint* c = m_model.createLinearConstraint(0, VorpexLinearConstraint::leq, 0.0, name);
  if (m_notes && !name.empty()) {
    // A second constraint of a name is another constraint: the file format
    // allows it, the notes name it.
    const VorpexObject* before = labels.get(name);
    // labels holds the constraints of this section, m_dictionary the objects registered elsewhere;
    // the cast drops any that is not a constraint.
    if (!before) before = dynamic_cast<const VorpexLinearConstraint*>(m_dictionary.get(name));
    if (before) {
      std::wostringstream os;
      os << L"line " << m_scanner.getLineNr() << L": a second constraint named " << name
         << L"; both are kept as constraints of the model";
      const std::wstring text = os.str();
      m_notes->warnings.emplace_back(text.begin(), text.end());
    } else {
      labels.add(*c);
    }
  }
  parseLinearExpression(*c);
  const VorpexLinearConstraint::Sense sense = parseSense();
  c->setSense(sense);
  const double rhs = parseNumber();
  c->setRhs(rhs);
  // A <= row needs only a usable upper side, a >= row only a lower one, and an equality both.
  noteNumber(isFiniteValue(rhs) && (sense == VorpexLinearConstraint::leq || isSolverLowerSide(rhs)) &&
                 (sense == VorpexLinearConstraint::geq || isSolverUpperSide(rhs)),
             rhs, L"right-hand side", c);
}

void LpBoundsParser::parse() {
  while (!isEndOfSection()) parseBoundedVariable();
}

VorpexVariable& LpBoundsParser::parseBoundedVariable() {
  // A bound that opens with a name is "x free" or "x <= 4"; one that opens with a number or sign
  // is "1 <= x <= 5".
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
  // One inequality moves one bound; the other keeps its value.
  if (sense == VorpexLinearConstraint::leq) {
    var.setUpperBnd(value);
    noteNumber(isSolverUpperSide(value), value, L"upper bound", &var, true, false);
  } else if (sense == VorpexLinearConstraint::geq) {
    var.setLowerBnd(value);
    noteNumber(isSolverLowerSide(value), value, L"lower bound", &var, true, true);
  } else {
    var.setUpperBnd(value);
    var.setLowerBnd(value);
    noteNumber(isSolverUpperSide(value), value, L"upper bound", &var, true, false);
    noteNumber(isSolverLowerSide(value), value, L"lower bound", &var, true, true);
  }
  return var;
}

VorpexVariable& LpBoundsParser::parseDoubleBoundedVariable() {
  const double lower = parseNumber();
  parseLessThanSign();
  const LpToken lowerNumber = m_lastNumber;
  VorpexVariable& var = parseVariable();
  var.setLowerBnd(lower);
  noteNumber(isSolverLowerSide(lower), lower, L"lower bound", &var, true, true, &lowerNumber);
  // The upper part is optional: "1 <= x" sets the lower bound alone.
  if (getNextTokenType() == LPTOK_INEQUALITY) {
    parseLessThanSign();
    const double upper = parseNumber();
    var.setUpperBnd(upper);
    noteNumber(isSolverUpperSide(upper), upper, L"upper bound", &var, true, false);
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
    // The domain goes first, because setBoundsIfBinary looks at the type just set.
    setDomainType(var);
    setBoundsIfBinary(var);
  }
}

void LpDomainTypeParser::setDomainType(VorpexVariable& var) const {
  if (m_domainType != VorpexVariable::SemiContinuous) {
    var.setDomainType(m_domainType);
    return;
  }
  // The type known so far decides: a variable already integer or binary becomes semi-integer. In
  // the other order, semi-continuous first and integer later, the plain branch above makes it
  // integer.
  const VorpexVariable::DomainType t = var.getDomainType();
  var.setDomainType(t == VorpexVariable::Binary || t == VorpexVariable::Integer ? VorpexVariable::SemiInteger
                                                                                : VorpexVariable::SemiContinuous);
}

void LpDomainTypeParser::setBoundsIfBinary(VorpexVariable& var) const {
  if (var.getDomainType() != VorpexVariable::Binary) return;
  // Narrows to [0, 1] and never widens: [-2, 5] becomes [0, 1], while a variable fixed at 1 stays
  // fixed.
  var.setLowerBnd(std::max(var.getLowerBnd(), 0.0));
  var.setUpperBnd(std::min(var.getUpperBnd(), 1.0));
}

}  // namespace VORPEX
