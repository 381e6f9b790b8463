/*
 * Writes a linear model as NL text and reads the solution an external solver returns for it. Both
 * directions rest on one numbering: getVarMaps derives it from the active variables, their domain
 * types and their order, and the solution reader derives it again, so none of these may change
 * between writing and reading. WriteNL checks the model, writes the header counts and hands the
 * stream to writeBodyNL; both merge terms through collect, which keeps counts and segments in
 * step. ReadAmplSol gives its stream to the reader, which stores values by number straight into
 * the model.
 */
#include "vorpex/vorpex_io_nl.h"

#include <fstream>
#include <string>
#include <vector>

#include "core_common/CoreConverter.h"
#include "core_common/CoreFileUtils.h"
#include "vorpex/vorpex_messages.h"

namespace VORPEX {

namespace {

// One expression as NL sees it: its terms on active variables merged per
// variable (a variable named twice counts once, with the summed coefficient)
// and keyed by NL number, zero sums dropped; the value of terms on inactive
// (fixed) variables becomes a constant.
struct NlTerms {
  std::map<CoreInt, double> byNumber;
  double constant = 0.0;
};

// For 2x + 4y + 3x with y inactive at value 5 this gives the single entry 5 for x and the constant
// 20.
NlTerms collect(const VorpexLinearExpression& e, const variableMap& varMap) {
  NlTerms t;
  for (const VorpexMonom& m : e.getMonoms()) {
    if (!m.pVar || m.coefficient == 0.0) continue;
    // Inactive variables have no number, so they must be turned aside here: at() below throws for
    // a missing key.
    if (!m.pVar->isActive()) {
      t.constant += m.coefficient * m.pVar->getPrimalValue();
      continue;
    }
    t.byNumber[varMap.at(m.pVar)] += m.coefficient;
  }
  // Runs after all terms are summed, since only then is a cancellation such as 2x - 2x known;
  // erase returns the next iterator, which keeps the loop valid.
  for (auto it = t.byNumber.begin(); it != t.byNumber.end();) {
    if (it->second == 0.0)
      it = t.byNumber.erase(it);
    else
      ++it;
  }
  return t;
}

bool isSemi(VorpexVariable::DomainType t) {
  return t == VorpexVariable::SemiContinuous || t == VorpexVariable::SemiInteger;
}

void writeTerms(std::ostream& out, const std::map<CoreInt, double>& terms) {
  for (const auto& kv : terms) out << kv.first << ' ' << kv.second << '\n';
}

}  // namespace

// Three passes hand out consecutive numbers from 0, each keeping the model's own order. Active
// variables b (binary), c (continuous) and i (integer) in that order get c = 0, b = 1, i = 2. The
// two maps are inverse to each other and are not cleared here, so the callers pass empty ones.
void getVarMaps(const VorpexModel& model, variableMap& varMap, variableNrMap& nrMap) {
  CoreInt next = 0;
  auto pass = [&](bool (*member)(VorpexVariable::DomainType)) {
    for (auto it = model.activeVariables(); it.ok(); ++it) {
      if (!member(it->getDomainType())) continue;
      varMap[&*it] = next;
      nrMap[next] = &*it;
      ++next;
    }
  };
  pass([](VorpexVariable::DomainType t) {
    return t == VorpexVariable::Continuous || t == VorpexVariable::SemiContinuous;
  });
  pass([](VorpexVariable::DomainType t) { return t == VorpexVariable::Binary; });
  pass([](VorpexVariable::DomainType t) { return t == VorpexVariable::Integer || t == VorpexVariable::SemiInteger; });
}

void writeBodyNL(const VorpexModel& model, std::ostream& out) {
  variableMap varMap;
  variableNrMap nrMap;
  getVarMaps(model, varMap, nrMap);
  std::vector<const VorpexLinearConstraint*> rows;
  std::vector<NlTerms> rowTerms;
  for (auto it = model.activeConstraints(); it.ok(); ++it) {
    rows.push_back(&*it);
    rowTerms.push_back(collect(*it, varMap));
  }
  // Without an objective, a minimisation with no terms and the constant 0 is written, which
  // matches the header's fixed count of one objective.
  const VorpexObjective* obj = model.getObjective();
  const NlTerms objTerms = obj ? collect(*obj, varMap) : NlTerms();

  // writeConstraintNrNL
  for (std::size_t i = 0; i < rows.size(); ++i) out << 'C' << i << "\nn0\n";
  out << "O0 " << (obj && obj->getSense() == VorpexObjective::Maximize ? 1 : 0) << '\n';
  // The constant of the objective (terms on fixed variables) is its
  // nonlinear part, a constant expression.
  out << 'n' << objTerms.constant << '\n';
  out.flush();
  // writeConstraintRhsNL
  out << "r\n";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const VorpexLinearConstraint::Sense s = rows[i]->getSense();
    // Code 1 is an upper limit, 2 a lower limit, 4 an equality. Fixed variables have left the row,
    // so their share moves to the right: 2x + y <= 10 with y inactive at 3 becomes "1 7".
    out << (s == VorpexLinearConstraint::leq   ? 1
            : s == VorpexLinearConstraint::geq ? 2
                                               : 4)
        << ' ' << rows[i]->getRhs() - rowTerms[i].constant << '\n';
  }
  out.flush();
  // writeVariableRangesNL
  out << "b\n";
  for (const auto& kv : nrMap) {
    const double lb = kv.second->getLowerBnd(), ub = kv.second->getUpperBnd();
    if (lb == ub)
      out << "4 " << ub << '\n';
    else
      out << "0 " << lb << ' ' << ub << '\n';
  }
  out.flush();
  // writeConstraintsNL
  std::vector<CoreInt> columnCount(nrMap.size(), 0);
  for (const NlTerms& t : rowTerms)
    for (const auto& kv : t.byNumber) ++columnCount[std::size_t(kv.first)];
  const std::size_t nVars = nrMap.size();
  // The k segment holds running totals of nonzeros for all columns but the last: counts 2, 1, 3
  // give k2 followed by 2 and 3. The test on nVars keeps the unsigned subtraction from wrapping
  // when there are no variables.
  out << 'k' << (nVars ? nVars - 1 : 0) << '\n';
  CoreInt sum = 0;
  for (std::size_t j = 0; j + 1 < nVars; ++j) out << (sum += columnCount[j]) << '\n';
  for (std::size_t i = 0; i < rows.size(); ++i) {
    out << 'J' << i << ' ' << rowTerms[i].byNumber.size() << '\n';
    writeTerms(out, rowTerms[i].byNumber);
  }
  out.flush();
  // writeObjectiveNL
  out << "G0 " << objTerms.byNumber.size() << '\n';
  writeTerms(out, objTerms.byNumber);
  out.flush();
}

bool WriteNL(const VorpexModel& model, const CoreString& fileName) {
  // NL text has no semi-continuous domain: such a model is not written.
  for (auto it = model.activeVariables(); it.ok(); ++it) {
    // Checked before the file is opened, so a refused model leaves an existing file untouched. A
    // relaxed model passes; its semi-continuous variables are then numbered with the continuous
    // ones and its semi-integers with the integers.
    if (isSemi(it->getDomainType()) && !model.isRelaxed()) {
      VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << L"Cannot write model to NL file " << fileName << L": variable " << *it
                                              << L" is semi-continuous or semi-integer";
      return false;
    }
  }
  std::ofstream out(static_cast<const char*>(CORE::CoreFilepath(fileName)), std::ios::out | std::ios::trunc);
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"Writing model to NL file " << fileName << L"...";
  if (out.fail()) {
    io::reportCannotOpen(fileName, false);
    return false;
  }
  // More than the 17 digits that bring a double back exactly; writeBodyNL inherits the setting
  // through the stream.
  out.precision(18);
  variableMap varMap;
  variableNrMap nrMap;
  getVarMaps(model, varMap, nrMap);
  CoreSizeType nBinary = 0, nInteger = 0, nRows = 0, nEqual = 0, nNonZeros = 0;
  for (const auto& kv : nrMap) {
    const VorpexVariable::DomainType t = kv.second->getDomainType();
    if (t == VorpexVariable::Binary)
      ++nBinary;
    else if (t == VorpexVariable::Integer || t == VorpexVariable::SemiInteger)
      ++nInteger;
  }
  for (auto it = model.activeConstraints(); it.ok(); ++it) {
    ++nRows;
    if (it->getSense() == VorpexLinearConstraint::equal) ++nEqual;
    // Counted after merging, like the J segments, so x + x is one nonzero and a cancelled variable
    // none.
    nNonZeros += collect(*it, varMap).byNumber.size();
  }
  const VorpexObjective* obj = model.getObjective();
  const CoreSizeType nGradient = obj ? collect(*obj, varMap).byNumber.size() : 0;
  const CORE::CoreAsciiString name = CORE::coreCharNarrow(fileName.c_str());
  out << "g3 0 1 0       # problem " << std::string(name.begin(), name.end()) << '\n'
      << ' ' << nrMap.size() << ' ' << nRows << " 1 0 " << nEqual
      << "     # vars, constraints, objectives, ranges, eqns\n"
      << " 0 0           # nonlinear constraints, objectives\n"
      << " 0 0           # network constraints: nonlinear, linear\n"
      << " 0 0 0         # nonlinear vars in constraints, objectives, both\n"
      << " 0 0 0 1       # linear network variables; functions; arith, flags\n"
      << ' ' << nBinary << ' ' << nInteger << " 0 0 0     # discrete variables: binary, integer, nonlinear (b,c,o)\n"
      << ' ' << nNonZeros << ' ' << nGradient << "          # nonzeros in Jacobian, gradients\n"
      << " 10 10         # max name length: constraints, variables\n"
      << " 0 0 0 0 0     # common exprs: b,c,o,c1,o1\n";
  out.flush();
  writeBodyNL(model, out);
  out.close();
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"Writing model to NL file " << fileName << L"...done";
  return true;
}

// ---- AMPL solution -----------------------------------------------------------

namespace {
const wchar_t* const kFurtherLines = L"Error reading the AMPL solution file - expected further lines";
void amplError(const std::wstring& text) { VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << text; }
// A field that is no number, named by what it holds: the file is read by
// words and lines, so no line number is known for it.
void amplBadValue(const std::wstring& what, const std::wstring& field) {
  VorpexMessage(CORE::MSGMGR_ERROR_LEVEL)
      << L"Error reading the AMPL solution file - " << what << L": value \"" << field << L"\" is not a number";
}
}  // namespace

bool VorpexAMPLSolutionReader::readLine(std::wstring& line) {
  if (!good()) return false;
  std::getline(m_input, line);
  return true;
}

// Values go into the model as they are read; a fault further on ends the reading with a message
// and leaves the earlier ones set.
void VorpexAMPLSolutionReader::operator()() {
  variableMap varMap;
  variableNrMap nrMap;
  getVarMaps(m_model, varMap, nrMap);
  // Message lines up to "Options"; "objective" is followed by its value.
  std::wstring word;
  for (;;) {
    if (word == L"Options") break;
    if (!good()) return amplError(kFurtherLines);
    word.clear();
    m_input >> word;
    if (word == L"objective" && good()) {
      // Read as a number by the stream: a failed read stores 0 and leaves the
      // stream failed, which ends the scan at the next check with its message.
      double v = 0.0;
      if (!(m_input >> v)) v = 0.0;
      if (VorpexObjective* o = m_model.getObjective()) o->setValue(v);
      m_hasSolution = true;
    }
  }
  if (!good()) return amplError(kFurtherLines);
  // The word extraction stops right behind "Options"; this takes the line feed, so that readLine
  // gets the next line with the option count.
  m_input.get();
  std::wstring line;
  readLine(line);
  const CoreInt n = CORE::atoCI(line.c_str());
  if (n < 3 || n > 6) {
    VorpexMessage(CORE::MSGMGR_ERROR_LEVEL)
        << L"Error reading the AMPL solution file - number of options is not in the allowed range [3,6]: " << n;
    return;
  }
  // A count of 5 or 6 is lowered by two, so 3, 4, 5, 6 give 3, 4, 3, 4. With 3 the loop reads
  // seven lines and takes the dual count from index 4 and the primal count from index 6.
  const CoreInt nPrime = n <= 4 ? n : n - 2;
  CoreInt nbDuals = 0, nbPrimals = 0;
  for (CoreInt i = 0; i < nPrime + 4; ++i) {
    if (!readLine(line)) return amplError(kFurtherLines);
    if (i == nPrime + 1) nbDuals = CORE::atoCI(line.c_str());
    if (i == nPrime + 3) nbPrimals = CORE::atoCI(line.c_str());
  }
  if (!good()) return amplError(kFurtherLines);
  for (CoreInt i = 0; i < nbDuals; ++i) {
    readLine(line);
    if (!good()) return amplError(kFurtherLines);
  }
  if (nbPrimals > 0) m_hasSolution = true;
  for (CoreInt i = 0; i < nbPrimals; ++i) {
    readLine(line);
    double v = 0.0;
    if (!io::parseLeadingValue(line, v)) {
      amplBadValue(L"primal value of variable " + std::to_wstring(i), line);
      return;
    }
    auto it = nrMap.find(i);
    // The file has more primal values than the model has active variables. With fewer, the
    // variables left over keep their values.
    if (it == nrMap.end()) {
      VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << L"Error reading the AMPL solution file - " << nbPrimals
                                              << L" primal values for " << nrMap.size() << L" variables";
      return;
    }
    if (!IsRoughlyInBounds(*it->second, v)) return io::reportOutOfBounds(*it->second, v);
    it->second->setPrimalValue(v);
    // An objno record must still follow, so the end of the input at this point is an error even
    // though the value is already stored.
    if (!good()) return amplError(kFurtherLines);
  }
  m_input >> word;
  if (word != L"objno") {
    amplError(L"Error reading the AMPL solution file - expected objective number");
    return;
  }
  m_input >> m_solutionNumber;
  // The status is optional: it is read only when a blank follows the number, otherwise it keeps
  // its initial -1.
  if (good() && m_input.peek() == L' ') m_input >> m_solutionStatus;
}

bool ReadAmplSol(VorpexModel& model, const CoreString& fileName) {
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"Reading AMPL SOL file " << fileName << L"...";
  std::wifstream in(static_cast<const char*>(CORE::CoreFilepath(fileName)), std::ios::in);
  if (in.fail()) {
    io::reportCannotOpen(fileName, true);
    return false;
  }
  {
    VorpexAMPLSolutionReader reader(model, in);
    reader();
  }
  in.close();
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"Reading AMPL SOL file " << fileName << L"...done";
  return true;
}

}  // namespace VORPEX
