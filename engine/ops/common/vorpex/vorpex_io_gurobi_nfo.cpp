/*
 * Reads a short file of KEY=value lines into the solver result and passes the objective value on
 * to the model. Lines may come in any order, because the status is held back and mapped at the end
 * of the file, when the solution count is known.
 */
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cwchar>
#include <string>

#include "vorpex/vorpex_io_results.h"

namespace VORPEX {

namespace {
// The text before the first split character (removed with it); without one the whole text, left in place.
CoreString extractValue(CoreString& text, CORE::CoreChar split) {
  const std::size_t at = text.find(split);
  if (at == CoreString::npos) return text;
  CoreString head = text.substr(0, at);
  text.erase(0, at + 1);
  return head;
}

VorpexSolutionStatus getSolutionStatus(CoreInt status, bool hasSolution) {
  switch (status) {
    case 2:
      return SOLSTAT_OPTIMAL;
    case 3:
    case 4:
      return SOLSTAT_INFEASIBLE;
    case 5:
      return SOLSTAT_UNBOUNDED;
    case 6:
    case 7:
    case 11:
      return hasSolution ? SOLSTAT_ABORT_SOLUTION : SOLSTAT_ABORT_NOSOLUTION;
    case 8:
      return hasSolution ? SOLSTAT_NODE_LIMIT_SOLUTION : SOLSTAT_NODE_LIMIT_NOSOLUTION;
    case 9:
      return hasSolution ? SOLSTAT_TIME_LIMIT_SOLUTION : SOLSTAT_TIME_LIMIT_NOSOLUTION;
    case 10:
      return SOLSTAT_SOLUTION_LIMIT;
    case 12:
    case 13:
      return hasSolution ? SOLSTAT_FAIL_SOLUTION : SOLSTAT_FAIL_NOSOLUTION;
    default:
      return SOLSTAT_UNKNOWN;
  }
}
}  // namespace

void VorpexGurobiInfoReader::operator()() {
  const CoreSizeType maxLines = 30;
  CoreSizeType lineNo = 0;
  CoreInt statusBuffer = -1;
  std::wstring raw;
  VorpexSolverResult& r = m_solverSolutionResult;
  for (;;) {
    if (!std::getline(m_input, raw)) {
      // Without a readable STATUS line the buffer is still -1, which maps to SOLSTAT_UNKNOWN.
      r.solutionStatus = getSolutionStatus(statusBuffer, r.nbSolutions != 0);
      return;
    }
    ++lineNo;
    // This exit bypasses the status mapping above, while figures from the first 30 lines stay
    // stored.
    if (lineNo > maxLines) return io::reportLineLimit(lineNo, maxLines, true);
    if (raw.empty() || raw[0] == L'/') continue;
    CoreString value(raw.begin(), raw.end());
    // A line without "=" is key and value at once, so a bare "STATUS" is recognised and then
    // reported as a bad value. Keys are not trimmed: "STATUS =2" matches nothing and is skipped.
    const CoreString key = extractValue(value, L'=');
    const bool isInteger = key == L"STATUS" || key == L"SOLCOUNT" || key == L"NODECOUNT";
    if (!isInteger && key != L"OBJBOUND" && key != L"OBJVAL" && key != L"RUNTIME") continue;
    CoreInt n = 0;
    double d = 0.0;
    if (isInteger ? !io::parseLeadingInteger(value, n) : !io::parseLeadingValue(value, d)) {
      io::reportBadValue(lineNo, value);
      // A faulty value leaves the figure as it was and the reading goes on.
      continue;
    }
    if (key == L"STATUS")
      statusBuffer = n;
    else if (key == L"SOLCOUNT")
      r.nbSolutions = n < 0 ? 0 : CoreSizeType(n);
    else if (key == L"NODECOUNT")
      r.nbNodes = n < 0 ? 0 : CoreSizeType(n);
    else if (key == L"OBJBOUND")
      r.objectiveBound = d;
    else if (key == L"RUNTIME")
      r.usedRealTime = d;
    else {
      // The key filter above leaves just OBJVAL for this branch; a key added there needs a branch
      // of its own, or it would overwrite the objective value.
      r.objectiveValue = d;
      if (VorpexObjective* o = m_model.getObjective()) o->setValue(d);
    }
  }
}

void ReadGurobiInfoFile(VorpexModel& model, const CoreString& fileName) {
  io::runResultReader(fileName, L"Reading model solution from file ", [&](std::wistream& in) {
    VorpexGurobiInfoReader reader(model, in);
    reader();
  });
}

}  // namespace VORPEX
