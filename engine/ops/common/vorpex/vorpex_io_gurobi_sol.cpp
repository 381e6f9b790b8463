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
    // The number is read by the stream, so that what follows it is the next
    // record ("x 2.5y 1" sets x and then looks up "y"). A token that is no
    // number ends the reading with its report rather than storing a 0.
    m_input >> std::ws;
    const std::wstring::value_type first = static_cast<std::wstring::value_type>(m_input.peek());
    double value = 0.0;
    const bool isNumber = static_cast<bool>(m_input >> value);
    const CoreString varName(name.begin(), name.end());
    VorpexVariable* var = findVariable(varName);
    if (!var) return io::reportNotInModel(L"name", varName);
    if (!isNumber) {
      // The failed read took at most a sign; the report shows the token whole.
      m_input.clear();
      std::wstring rest;
      m_input >> rest;
      const std::wstring token = (first == L'+' || first == L'-') && rest.substr(0, 1) != std::wstring(1, first)
                                     ? std::wstring(1, first) + rest
                                     : rest;
      return io::reportBadValue(lineNo, CoreString(token.begin(), token.end()));
    }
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
