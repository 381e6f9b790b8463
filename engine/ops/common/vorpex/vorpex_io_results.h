// Readers of the result files that other solvers write: the CPLEX XML
// solution, the Gurobi solution and information files, the Xpress solution
// and header files (entries in vorpex_io.h). A value field that does not hold
// a number is reported with its line; "-inf" reads as the model's minus
// infinity and "inf" as its infinity.
#pragma once

#include <fstream>

#include "core_common/CoreFileUtils.h"
#include "vorpex/vorpex_io.h"
#include "vorpex/vorpex_messages.h"

namespace VORPEX {

class VorpexCPLEXSolutionReader : public VorpexModelReader {
public:
  enum CPLEXSolutionFilePart : int { IGNORE = 0, RESULT = 1, SOLUTION = 2 };
  VorpexCPLEXSolutionReader(VorpexModel& model, std::wistream& input, bool compactFormat, bool ignoreSolverResult)
      : VorpexModelReader(model, input, compactFormat), m_ignoreSolverResult(ignoreSolverResult) {}
  void operator()() override;
  bool parseCPLEXStatus(const CoreString& name, const CoreString& value);
  void parseCPLEXSolution(const CoreString& name, const CoreString& value, VorpexVariable*& pVar);
  const VorpexSolverResult& getSolverResult() const { return m_solverResult; }

private:
  bool m_ignoreSolverResult;
  VorpexSolverResult m_solverResult;
  CoreSizeType m_lineNo = 0;
};

class VorpexGurobiSolutionReader : public VorpexModelReader {
public:
  using VorpexModelReader::VorpexModelReader;
  void operator()() override;
};

class VorpexGurobiInfoReader : public VorpexModelReader {
public:
  VorpexGurobiInfoReader(VorpexModel& model, std::wistream& input) : VorpexModelReader(model, input, false) {}
  void operator()() override;
  const VorpexSolverResult& getSolverSolutionResult() const { return m_solverSolutionResult; }

private:
  VorpexSolverResult m_solverSolutionResult;
};

class VorpexXpressSolutionReader : public VorpexModelReader {
public:
  using VorpexModelReader::VorpexModelReader;
  void operator()() override;
};

class VorpexXpressSolutionHeaderReader : public VorpexModelReader {
public:
  VorpexXpressSolutionHeaderReader(VorpexModel& model, std::wistream& input) : VorpexModelReader(model, input, false) {}
  void operator()() override;
  VorpexSolverResult getSolverSolutionResult() const { return m_solverSolutionResult; }

private:
  VorpexSolverResult m_solverSolutionResult;
};

namespace io {
// The first comma-separated field of an Xpress line, taken off `val`: a
// quoted field ends at a comma after a double quote and loses its quotes and
// trailing blanks; another field loses its leading blanks.
CoreString extractCSV(CoreString& val);
void ltrim(CoreString& str);
void rtrim(CoreString& str);
// Opens a result file for reading and hands the stream to `read`, with the
// start, open-failure and done messages that all result readers share; false
// when the file could not be opened.
template <class Read>
bool runResultReader(const CoreString& fileName, const wchar_t* phrase, Read read) {
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << phrase << fileName << L"...";
  std::wifstream in(static_cast<const char*>(CORE::CoreFilepath(fileName)), std::ios::in);
  if (in.fail()) {
    reportCannotOpen(fileName, true);
    return false;
  }
  read(in);
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << phrase << fileName << L"...done";
  return true;
}
}  // namespace io

}  // namespace VORPEX
