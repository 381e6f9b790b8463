/*
 * Reads a CPLEX solution file line by line with plain text searches and stores the objective
 * value, solver status, primal values and reduced costs. The reader's operator() tracks the
 * section a line belongs to, cuts the line into name="value" pairs and hands each pair to the
 * header or the variable handler. It depends on the layout as well as the syntax: section tags are
 * compared with the whole line, and a variable's name must precede its values on the same line.
 */
#include <string>

#include "core_common/CoreConverter.h"
#include "vorpex/vorpex_io_results.h"

namespace VORPEX {

namespace {
// The text before the first "=" (removed with the "="); without "=" the whole text, left in place.
CoreString extractName(CoreString& val) {
  const std::size_t eq = val.find(L'=');
  if (eq == CoreString::npos) return val;
  CoreString name = val.substr(0, eq);
  val.erase(0, eq + 1);
  return name;
}

// hasSolution decides just for codes that the table does not list: an unlisted 999 becomes
// SOLSTAT_ABORT_SOLUTION with a solution and SOLSTAT_UNKNOWN without one.
VorpexSolutionStatus mapCplexStatus(CoreInt code, bool hasSolution) {
  switch (code) {
    case 1:
    case 101:
      return SOLSTAT_OPTIMAL;
    case 6:
    case 102:
      return SOLSTAT_OPTIMAL_MIP_GAP_TOLERANCE;
    case 115:
    case 120:
    case 121:
    case 122:
    case 123:
    case 124:
    case 125:
      return SOLSTAT_OPTIMAL_UNSCALED_INFEASIBILITIES;
    case 23:
    case 104:
      return SOLSTAT_SOLUTION_LIMIT;
    case 111:
    case 116:
      return SOLSTAT_MEMORY_LIMIT_SOLUTION;
    case 112:
      return SOLSTAT_MEMORY_LIMIT_NOSOLUTION;
    case 10:
      return SOLSTAT_NODE_LIMIT_NOSOLUTION;
    case 107:
      return SOLSTAT_TIME_LIMIT_SOLUTION;
    case 11:
    case 108:
      return SOLSTAT_TIME_LIMIT_NOSOLUTION;
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
    case 105:
    case 113:
    case 127:
    case 128:
    case 129:
    case 130:
      return SOLSTAT_ABORT_SOLUTION;
    case 12:
    case 13:
    case 106:
    case 110:
    case 114:
    case 126:
      return SOLSTAT_ABORT_NOSOLUTION;
    case 109:
      return SOLSTAT_FAIL_SOLUTION;
    case 3:
    case 4:
    case 5:
    case 103:
    case 117:
    case 119:
      return SOLSTAT_INFEASIBLE;
    case 2:
    case 118:
      return SOLSTAT_UNBOUNDED;
    default:
      return hasSolution ? SOLSTAT_ABORT_SOLUTION : SOLSTAT_UNKNOWN;
  }
}
}  // namespace

// The result tells whether the pair was the objective value, not whether it could be parsed: a
// faulty objective value is reported and still answers true. operator() uses this to leave the
// header early.
bool VorpexCPLEXSolutionReader::parseCPLEXStatus(const CoreString& name, const CoreString& value) {
  if (name == L"objectiveValue") {
    double v = 0.0;
    if (!io::parseLeadingValue(value, v)) {
      io::reportBadValue(m_lineNo, value);
      return true;
    }
    m_solverResult.objectiveValue = v;
    // This happens before the ignore test below, so the model's objective receives its value even
    // when the solver result is to be ignored.
    if (VorpexObjective* o = m_model.getObjective()) o->setValue(v);
    return true;
  }
  if (m_ignoreSolverResult) return false;
  CoreInt n = 0;
  double d = 0.0;
  if (name == L"solutionTypeValue") {
    if (!io::parseLeadingInteger(value, n))
      io::reportBadValue(m_lineNo, value);
    else if (n != 0)
      m_solverResult.nbSolutions = 1;
  } else if (name == L"solutionStatusValue") {
    // The mapping looks at nbSolutions, so solutionTypeValue has to come earlier in the header
    // than this field to have an effect on it.
    if (!io::parseLeadingInteger(value, n))
      io::reportBadValue(m_lineNo, value);
    else
      m_solverResult.solutionStatus = mapCplexStatus(n, m_solverResult.nbSolutions != 0);
  } else if (name == L"MIPNodes" || name == L"nodesLeft") {
    // A count outside the size type (negative, not a number, beyond 2^64)
    // has no value to store.
    if (!io::parseLeadingValue(value, d) || !(d > -1.0 && d < 18446744073709551616.0))
      io::reportBadValue(m_lineNo, value);
    else
      (name == L"MIPNodes" ? m_solverResult.nbNodes : m_solverResult.nbNodesLeft) = CoreSizeType(d);
  }
  return false;
}

// pVar carries the current variable from one pair to the next. It is null at the start of a line,
// so values ahead of a name, or after a sole name the model does not know, are dropped.
void VorpexCPLEXSolutionReader::parseCPLEXSolution(const CoreString& name, const CoreString& value,
                                                   VorpexVariable*& pVar) {
  if (name == L"name") {
    if (VorpexVariable* var = findVariable(value))
      pVar = var;
    else
      io::reportNotInModel(L"variable", value);
    return;
  }
  if (!pVar) return;
  const bool isValue = name == L"value";
  if (!isValue && name != L"reducedCost") return;
  double v = 0.0;
  if (!io::parseLeadingValue(value, v)) {
    io::reportBadValue(m_lineNo, value);
    return;
  }
  // Reduced costs are stored as read, whereas a primal value must lie roughly within the
  // variable's bounds; one outside is reported and the variable keeps its previous value.
  if (!isValue) {
    pVar->setRCValue(v);
  } else if (IsRoughlyInBounds(*pVar, v)) {
    pVar->setPrimalValue(v);
  } else {
    io::reportOutOfBounds(*pVar, v);
  }
}

void VorpexCPLEXSolutionReader::operator()() {
  // With 10 variables and 5 linear constraints the limit is 115 lines. Exceeding it ends the
  // reading, but values stored by then remain in the model.
  const CoreSizeType maxLines =
      CORE::saveAdd(CORE::saveAdd(m_model.getNbOfVariables(), m_model.getNbOfLinearConstraints()), 100);
  CPLEXSolutionFilePart part = IGNORE;
  std::wstring raw;
  for (;;) {
    if (!std::getline(m_input, raw)) return;
    ++m_lineNo;
    if (m_lineNo > maxLines) return io::reportLineLimit(m_lineNo, maxLines, false);
    CoreString line(raw.begin(), raw.end());
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    io::ltrim(line);
    // An empty line ends the reading; it is not skipped like a line of an ignored section.
    if (line.empty()) return;
    // A line that does not open with a tag continues the current section, which is how header
    // attributes on lines of their own are reached.
    bool scan = part != IGNORE;
    if (line[0] == L'<') {
      scan = false;
      if (line.size() > 1 && line[1] == L'/')
        part = IGNORE;
      else if (line == L"<header")
        part = RESULT;
      else if (line == L"<quality" || line == L"<linearConstraints>")
        part = IGNORE;
      else if (line == L"<variables>")
        part = SOLUTION;
      else if (part != SOLUTION)
        part = IGNORE;
      else {
        const std::size_t blank = line.find(L' ');
        if (blank == CoreString::npos) {
          scan = true;
        } else {
          const CoreString tag = line.substr(1, blank - 1);
          // For <variable name="x1" value="3"/> the tag is cut off, leaving name="x1" value="3"/>
          // for the pair loop.
          line.erase(0, blank + 1);
          if (tag == L"variable")
            scan = true;
          else
            part = IGNORE;
        }
      }
    }
    if (!scan) continue;
    VorpexVariable* pVar = nullptr;
    bool objectiveRead = false;
    CoreSizeType switches = 0;
    CoreString name = extractName(line);
    std::size_t open = line.find(L'"');
    while (open != CoreString::npos) {
      const std::size_t close = line.find(L'"', open + 1);
      if (close == CoreString::npos) break;
      const CoreString value = line.substr(open + 1, close - open - 1);
      if (part == RESULT) {
        objectiveRead = parseCPLEXStatus(name, value);
      } else {
        VorpexVariable* before = pVar;
        parseCPLEXSolution(name, value, pVar);
        // Counts changes of variable within this line; the same name twice in a row counts once.
        if (pVar != before && ++switches > m_model.getNbOfVariables()) {
          VorpexMessage(CORE::MSGMGR_ERROR_LEVEL)
              << L"Number of variables in solution file exceeds the number of variables in the VORPEX model: "
              << switches - 1;
          return;
        }
      }
      // Removes the value, its quotes and the character after them: "x1" value="3"/> loses five
      // characters and becomes value="3"/>. The minimum covers a closing quote that ends the line.
      line.erase(open, std::min(line.size(), close + 2) - open);
      name = extractName(line);
      open = line.find(L'"');
    }
    // In ignore mode the header has nothing more to give once the objective value is read, so its
    // remaining lines are skipped.
    if (part == RESULT && m_ignoreSolverResult && objectiveRead) part = IGNORE;
  }
}

void ReadCPLEXSolutionFile(VorpexModel& model, const CoreString& fileName, bool compactFormat,
                           bool ignoreSolverResult) {
  io::runResultReader(fileName, L"Reading model solution from file ", [&](std::wistream& in) {
    VorpexCPLEXSolutionReader reader(model, in, compactFormat, ignoreSolverResult);
    reader();
  });
}

}  // namespace VORPEX
