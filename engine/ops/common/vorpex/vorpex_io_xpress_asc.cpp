/*
 * Reads an Xpress solution file line by line and sets the primal values of the variables it names.
 * extractCSV takes fields off the front of a line one call at a time, so the order of the calls
 * fixes their meaning: name, type, value. Values are set at once, and a fault ends the reading
 * with the earlier ones in place.
 */
#include <string>

#include "vorpex/vorpex_io_results.h"

namespace VORPEX {

namespace io {

// find_first_not_of gives npos for an empty or all-blank text; min cuts that to the size, so
// everything goes.
void ltrim(CoreString& str) { str.erase(0, std::min(str.size(), str.find_first_not_of(L' '))); }

void rtrim(CoreString& str) {
  const std::size_t last = str.find_last_not_of(L' ');
  str.erase(last == CoreString::npos ? 0 : last + 1);
}

CoreString extractCSV(CoreString& val) {
  if (val.empty()) return CoreString();
  std::size_t p = val.find(L',');
  if (p == CoreString::npos) p = val.size();
  CoreString value;
  if (val[0] != L'"') {
    value = val.substr(0, p);
    ltrim(value);
  } else {
    // A comma inside quotes does not end the field: for "a,b",C the first comma follows a, the
    // second follows a quote, so the field is a,b and C remains.
    while (p < val.size() && val[p - 1] != L'"') {
      p = val.find(L',', p + 1);
      if (p == CoreString::npos) p = val.size();
    }
    const std::size_t close = p - 1;  // the closing quote (the last character at the end)
    if (close > 0) value = val.substr(1, close - 1);
    rtrim(value);
  }
  val.erase(0, p < val.size() ? p + 1 : val.size());
  return value;
}

}  // namespace io

void VorpexXpressSolutionReader::operator()() {
  const CoreSizeType maxLines =
      CORE::saveAdd(CORE::saveAdd(m_model.getNbOfVariables(), m_model.getNbOfLinearConstraints()), 1);
  CoreSizeType lineNo = 0;
  std::wstring raw;
  for (;;) {
    if (!std::getline(m_input, raw)) return;
    ++lineNo;
    if (lineNo > maxLines) return io::reportLineLimit(lineNo, maxLines, true);
    // An empty line ends the reading without a message, as the end of the input does.
    if (raw.empty()) return;
    if (raw[0] != L'"') return io::reportNoQuote(lineNo);
    CoreString line(raw.begin(), raw.end());
    const CoreString name = io::extractCSV(line);
    const CoreString type = io::extractCSV(line);
    VorpexMessage(CORE::MSGMGR_DEBUG2_LEVEL) << L"Found object " << name << L" of type \"" << type << L"\"";
    // Other types are skipped but still count towards the line limit.
    if (type != L"C") continue;
    const CoreString valueText = io::extractCSV(line);
    VorpexVariable* var = findVariable(name);
    if (!var) return io::reportNotInModel(L"name", name);
    double primalValue = 0.0;
    if (!io::parseLeadingValue(valueText, primalValue)) return io::reportBadValue(lineNo, valueText);
    VorpexMessage(CORE::MSGMGR_DEBUG2_LEVEL)
        << L"Found variable " << var->getName() << L" with primal value " << primalValue;
    if (!IsRoughlyInBounds(*var, primalValue)) return io::reportOutOfBounds(*var, primalValue);
    var->setPrimalValue(primalValue);
  }
}

void ReadXpressSolutionFile(VorpexModel& model, const CoreString& fileName, bool compactFormat) {
  io::runResultReader(fileName, L"Reading model solution from file ", [&](std::wistream& in) {
    VorpexXpressSolutionReader reader(model, in, compactFormat);
    reader();
  });
}

}  // namespace VORPEX
