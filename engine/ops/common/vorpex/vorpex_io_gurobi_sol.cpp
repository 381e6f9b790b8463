#include <string>

#include "vorpex/vorpex_io_results.h"

namespace VORPEX {

void VorpexGurobiSolutionReader::operator()() {
  const CoreSizeType maxLines = CORE::saveAdd(m_model.getNbOfVariables(), 2);
  CoreSizeType lineNo = 0;
  for (;;) {
    m_input >> std::ws;
    if (m_input.eof() || !m_input.good()) return;
    ++lineNo;
    if (lineNo > maxLines) return io::reportLineLimit(lineNo, maxLines, false);
    std::wstring name;
    m_input >> name;
    if (name.empty() || name[0] == L'#') {
      std::wstring rest;
      std::getline(m_input, rest);
      continue;
    }
    // The value is read as a word: a failed number read would leave the
    // stream failed and every later pass empty.
    std::wstring valueText;
    m_input >> valueText;
    const CoreString varName(name.begin(), name.end());
    VorpexVariable* var = findVariable(varName);
    if (!var) return io::reportNotInModel(L"name", varName);
    double value = 0.0;
    if (!io::parseValue(valueText, value))
      return io::reportBadValue(lineNo, CoreString(valueText.begin(), valueText.end()));
    if (!IsRoughlyInBounds(*var, value)) return io::reportOutOfBounds(*var, value);
    var->setPrimalValue(value);
  }
}

void ReadGurobiSolutionFile(VorpexModel& model, const CoreString& fileName, bool compactFormat) {
  io::runResultReader(fileName, L"Reading model solution from file ", [&](std::wistream& in) {
    VorpexGurobiSolutionReader reader(model, in, compactFormat);
    reader();
  });
}

}  // namespace VORPEX
