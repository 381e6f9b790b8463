// AMPL NL text ("g" form, linear part only) and the reader of the AMPL
// solution file that an external solver writes for it (entries in vorpex_io.h).
#pragma once

#include <map>
#include <ostream>

#include "vorpex/vorpex_io.h"

namespace VORPEX {

using variableMap = std::map<const VorpexVariable*, CoreInt>;
using variableNrMap = std::map<CoreInt, VorpexVariable*>;

// Numbers the active variables as NL wants them: continuous and
// semi-continuous first, then binaries, then integers and semi-integers.
void getVarMaps(const VorpexModel& model, variableMap& varMap, variableNrMap& nrMap);
// The segments after the header.
void writeBodyNL(const VorpexModel& model, std::ostream& out);

class VorpexAMPLSolutionReader : public VorpexModelReader {
public:
  VorpexAMPLSolutionReader(VorpexModel& model, std::wistream& input) : VorpexModelReader(model, input, false) {}
  void operator()() override;
  bool hasSolution() const { return m_hasSolution; }
  CoreInt getSolutionStatus() const { return m_solutionStatus; }
  CoreInt getSolutionNumber() const { return m_solutionNumber; }

private:
  bool good() const { return m_input.good(); }
  bool readLine(std::wstring& line);
  CoreInt m_solutionStatus = -1;
  CoreInt m_solutionNumber = 0;
  bool m_hasSolution = false;
};

}  // namespace VORPEX
