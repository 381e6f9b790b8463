/*
 * Reads the header file of an Xpress solution, at most two lines of comma-separated fields, and
 * keeps two of them: column 5 as the solution status and column 9 as the objective value, which
 * also goes into the model's objective. The results gather in the reader, and
 * ReadXpressSolutionHeaderFile copies them out before the reader ends.
 */
#include <string>

#include "vorpex/vorpex_io_results.h"

namespace VORPEX {

void VorpexXpressSolutionHeaderReader::operator()() {
  if (m_input.eof()) return;
  const CoreSizeType maxLines = 2;
  CoreSizeType lineNo = 1;
  std::wstring raw;
  VorpexSolverResult& r = m_solverSolutionResult;
  for (;;) {
    std::getline(m_input, raw);
    if (raw.empty()) return;
    if (raw[0] != L'"') return io::reportNoQuote(lineNo);
    CoreString line(raw.begin(), raw.end());
    for (CoreSizeType colNr = 1; !line.empty(); ++colNr) {
      const CoreString field = io::extractCSV(line);
      if (line.empty()) break;  // the line's last field is never interpreted
      // Columns count from 1. A letter not listed leaves the status as it was.
      if (colNr == 5) {
        if (field == L"O") {
          r.solutionStatus = SOLSTAT_OPTIMAL;
          r.nbSolutions = 1;
        } else if (field == L"N") {
          r.solutionStatus = SOLSTAT_INFEASIBLE;
        } else if (field == L"U") {
          r.solutionStatus = SOLSTAT_UNBOUNDED;
        } else if (field == L"C" || field == L"S" || field == L"Z") {
          r.solutionStatus = SOLSTAT_ABORT_NOSOLUTION;
        }
      } else if (colNr == 9) {
        double v = 0.0;
        // A bad value is reported but does not end the reading, so the status found in column 5
        // stays.
        if (!io::parseLeadingValue(field, v)) {
          io::reportBadValue(lineNo, field);
        } else {
          r.objectiveValue = v;
          if (VorpexObjective* o = m_model.getObjective()) o->setValue(v);
        }
      }
    }
    if (m_input.eof() || !m_input.good()) return;
    ++lineNo;
    if (lineNo > maxLines) {
      // A third line is there only when something follows the second line feed.
      if (m_input.peek() == std::char_traits<wchar_t>::eof()) return;
      return io::reportLineLimit(lineNo, maxLines, false);
    }
  }
}

VorpexSolverResult ReadXpressSolutionHeaderFile(VorpexModel& model, const CoreString& fileName) {
  // Returned as constructed when the file cannot be opened.
  VorpexSolverResult result;
  io::runResultReader(fileName, L"Reading solution result from file ", [&](std::wistream& in) {
    VorpexXpressSolutionHeaderReader reader(model, in);
    reader();
    result = reader.getSolverSolutionResult();
  });
  return result;
}

}  // namespace VORPEX
