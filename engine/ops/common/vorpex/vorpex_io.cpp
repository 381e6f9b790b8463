/*
 * Gives model writers and result readers their common ground: compact names for object ids, base
 * classes that name objects on output and look variables up on input, number parsing, and messages
 * for faulty files. It also writes the terms of an objective as a CSV table. Both bases hold an id
 * converter, so a name written in compact format leads back to its id when read. The parse
 * functions report nothing themselves: on failure they return false and leave the target
 * unchanged, and the caller chooses the message.
 */
#include "vorpex/vorpex_io.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <algorithm>
#include <fstream>
#include <iomanip>
#include <locale>
#include <vector>

#include "core_common/CoreFileUtils.h"
#include "core_common/CoreSession.h"
#include "core_supervisor/CoreSuperVisor.h"
#include "vorpex/vorpex_messages.h"

namespace VORPEX {

// ---- compact identifiers ---------------------------------------------------

void IdCompactNameConverter::clear() { std::memset(m_convertBuffer, 0, sizeof m_convertBuffer); }

// Fills the buffer from its end backwards, since the lowest five bits give the last digit. Id 40
// yields 40 & 31 = 8, then 40 >> 5 = 1, hence "x18". The digits pass through the mutable member
// buffer, so calls on one converter must not overlap even though the method is const.
std::string IdCompactNameConverter::id2Name(CoreSizeType id) const {
  static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
  char* end = m_convertBuffer + sizeof m_convertBuffer - 1;
  *end = 0;
  char* p = end;
  // The test comes after the first digit so that id 0 becomes "x0"; a bare "x" would be refused by
  // compactToId.
  do {
    *--p = digits[id & 31u];
    id >>= 5;
  } while (id != 0);
  std::string name(1, 'x');
  name.append(p, end);
  return name;
}

namespace {
// Inverse of id2Name: "x18" gives 1, then 1 * 32 + 8 = 40. Lower-case digits and the letters W to
// Z are refused, while leading zeros are accepted, so "x018" is 40 as well.
template <class Text>
CoreSizeType compactToId(const Text& name) {
  constexpr CoreSizeType none = ~CoreSizeType(0);
  if (name.size() < 2 || name[0] != 'x') return none;
  CoreSizeType value = 0;
  for (std::size_t i = 1; i < name.size(); ++i) {
    const auto c = name[i];
    CoreSizeType digit;
    if (c >= '0' && c <= '9')
      digit = CoreSizeType(c - '0');
    else if (c >= 'A' && c <= 'V')
      digit = CoreSizeType(c - 'A' + 10);
    else
      return none;
    // A value above 2^59 - 1 would lose its top bits when multiplied by 32, and an overlong name
    // would then silently match some other object's id.
    if (i > 1 && value > 0x07FFFFFFFFFFFFFFull) return none;
    value = value * 32 + digit;
  }
  return value;
}
}  // namespace

CoreSizeType IdCompactNameConverter::name2id(const std::string& name) const { return compactToId(name); }
CoreSizeType IdCompactNameConverter::name2id(const CoreString& name) const { return compactToId(name); }

// ---- bases -----------------------------------------------------------------

VorpexModelWriter::VorpexModelWriter(const VorpexModel& model, std::ostream& output)
    : m_model(model), m_output(output), m_statistics(GetModelStatistics(model)) {
  // A double needs 17 significant digits to survive a round trip through text. The setting stays
  // on the caller's stream after the writer is gone.
  m_output.precision(18);
}

std::string VorpexModelWriter::getDisplayName(const VorpexObject& object) const {
  if (m_isCompactFormat) return m_nameConverter.id2Name(object.getId());
  const CoreString name = object.getName().empty() ? GenerateIdName(object) : object.getName();
  const CORE::CoreAsciiString narrow = CORE::coreCharNarrow(name.c_str());
  return std::string(narrow.begin(), narrow.end());
}

void VorpexModelWriter::writeDisplayName(const VorpexObject& object) {
  const CoreString& name = object.getName();
  char text[64];
  if (!m_isCompactFormat && !name.empty() && name.size() <= sizeof text) {
    std::size_t n = 0;
    while (n < name.size() && name[n] > 0 && name[n] < 128) {
      text[n] = static_cast<char>(name[n]);
      ++n;
    }
    // Writing waits until every character has passed the ASCII test, so a name that fails halfway
    // goes to the slower path below without a partial copy already in the output.
    if (n == name.size()) {
      m_output.write(text, static_cast<std::streamsize>(n));
      return;
    }
  }
  m_output << getDisplayName(object);
}

VorpexModelReader::VorpexModelReader(VorpexModel& model, std::wistream& input, bool compactFormat)
    : m_model(model), m_input(input), m_isCompactFormat(compactFormat) {
  m_dictionary.add(model);
}

VorpexVariable* VorpexModelReader::findVariable(const CoreString& name) const {
  VorpexObject* object = nullptr;
  if (m_isCompactFormat) {
    const CoreSizeType id = m_nameConverter.name2id(name);
    if (id != ~CoreSizeType(0)) object = m_model.get(id);
  } else {
    object = m_dictionary.get(name);
  }
  // The cast of a null pointer is null, so an unknown name and an object that is no variable look
  // the same to the caller.
  return dynamic_cast<VorpexVariable*>(object);
}

// ---- shared pieces -----------------------------------------------------------

namespace io {

namespace {
template <class Text>
bool parseValueText(const Text& text, double& value) {
  std::size_t b = 0, e = text.size();
  while (b < e && text[b] == L' ') ++b;
  while (e > b && (text[e - 1] == L' ' || text[e - 1] == L'\r' || text[e - 1] == L'\t')) --e;
  if (b == e) return false;
  // Only the characters of a decimal number, an infinity or "nan".
  std::wstring field;
  field.reserve(e - b);
  // wcstod accepts more than a result file may hold: "0x10" would read as 16. The filter refuses
  // it at the "x" before the conversion sees it.
  for (std::size_t i = b; i < e; ++i) {
    const wchar_t c = static_cast<wchar_t>(text[i]);
    if (!((c >= L'0' && c <= L'9') || c == L'.' || c == L'+' || c == L'-' || c == L'e' || c == L'E' ||
          std::wcschr(L"infINFtyTYaA", c)))
      return false;
    field.push_back(c);
  }
  wchar_t* end = nullptr;
  errno = 0;
  const double v = std::wcstod(field.c_str(), &end);
  // Characters that pass the filter can still be in a wrong order: for "1e" or "1-2" the
  // conversion stops after the 1, and the rest makes the field invalid.
  if (end == field.c_str() || *end != 0) return false;
  // An overflowing number such as "1e999" also arrives here as infinity and is stored as the
  // model's infinity, not refused.
  if (std::isinf(v))
    value = v > 0 ? VORPEX_INFINITY : -DBL_MAX;
  else
    value = v;
  return true;
}
}  // namespace

bool parseValue(const CoreString& text, double& value) { return parseValueText(text, value); }
bool parseValue(const std::wstring& text, double& value) { return parseValueText(text, value); }

bool parseInteger(const CoreString& text, CoreInt& value) {
  std::size_t b = 0, e = text.size();
  while (b < e && text[b] == L' ') ++b;
  while (e > b && (text[e - 1] == L' ' || text[e - 1] == L'\r')) --e;
  if (b == e) return false;
  const std::wstring field(text.begin() + static_cast<std::ptrdiff_t>(b),
                           text.begin() + static_cast<std::ptrdiff_t>(e));
  wchar_t* end = nullptr;
  // wcstoll sets errno on overflow but does not reset it on success, so a leftover ERANGE would
  // make a valid number fail the test below.
  errno = 0;
  const long long v = std::wcstoll(field.c_str(), &end, 10);
  if (end == field.c_str() || *end != 0 || errno == ERANGE) return false;
  value = v;
  return true;
}

// Unlike parseValue this applies no character filter, so a hexadecimal "0x10" reads as 16. Failure
// means that the conversion consumed nothing, as for "abc" or an empty text.
bool parseLeadingValue(const std::wstring& text, double& value) {
  wchar_t* end = nullptr;
  const double v = std::wcstod(text.c_str(), &end);
  if (end == text.c_str()) return false;
  value = std::isinf(v) ? (v > 0 ? VORPEX_INFINITY : -DBL_MAX) : v;
  return true;
}

bool parseLeadingValue(const CoreString& text, double& value) {
  return parseLeadingValue(std::wstring(text.begin(), text.end()), value);
}

bool parseLeadingInteger(const CoreString& text, CoreInt& value) {
  const std::wstring field(text.begin(), text.end());
  wchar_t* end = nullptr;
  errno = 0;
  const long long v = std::wcstoll(field.c_str(), &end, 10);
  if (end == field.c_str() || errno == ERANGE) return false;
  value = v;
  return true;
}

void reportCannotOpen(const CoreString& fileName, bool forReading) {
  VorpexMessage(CORE::MSGMGR_ERROR_LEVEL)
      << L"Could not open file " << fileName << (forReading ? L" for reading" : L" for writing");
}

void reportBadValue(CoreSizeType lineNo, const CoreString& field) {
  VorpexMessage(CORE::MSGMGR_ERROR_LEVEL)
      << L"Error in the file, line " << lineNo << L": value \"" << field << L"\" is not a number";
}

void reportNotInModel(const wchar_t* what, const CoreString& name) {
  VorpexMessage(CORE::MSGMGR_ERROR_LEVEL)
      << L"Solution file holds a " << what << L" \"" << name << L"\" which is not in the VORPEX model";
}

void reportOutOfBounds(const VorpexVariable& var, double value) {
  VorpexMessage(CORE::MSGMGR_ERROR_LEVEL)
      << L"PrimalValue for variable \"" << var.getName() << L"\" exceeds the Bounds [" << var.getLowerBnd() << L","
      << var.getUpperBnd() << L"]: " << value;
}

void reportLineLimit(CoreSizeType lineNo, CoreSizeType maxLines, bool variablesNote) {
  VorpexMessage(CORE::MSGMGR_ERROR_LEVEL)
      << L"Number of lines read (" << lineNo << L") exceeds the maximum number of allowed lines: " << maxLines
      << (variablesNote ? L" (==#Variables)" : L"");
}

void reportNoQuote(CoreSizeType lineNo) {
  VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << L"Error in the file, line " << lineNo << L" does not start with a \"";
}

bool isRemoteConnected() {
  return CORE::CoreSession::hasSession() &&
         CORE::CoreSession::getSession().getSessionSingleton<CORE::CoreSuperVisor>().isKWIBConnected();
}

}  // namespace io

// ---- objective CSV -----------------------------------------------------------

bool sortMonomesByDescendingCoeff(const VorpexMonom* a, const VorpexMonom* b) {
  // Testing a first makes two nulls compare as equal, which std::sort needs from its ordering.
  // Coefficients compare with their sign, so 5, 2, -7 is sorted; at equal coefficients a term
  // without a variable takes the all-ones id and comes last.
  if (!a) return false;
  if (!b) return true;
  if (a->coefficient != b->coefficient) return a->coefficient > b->coefficient;
  const CoreSizeType ia = a->pVar ? a->pVar->getId() : ~CoreSizeType(0);
  const CoreSizeType ib = b->pVar ? b->pVar->getId() : ~CoreSizeType(0);
  return ia < ib;
}

namespace {
std::locale environmentLocale() {
  try {
    return std::locale("");
  } catch (const std::exception&) {
    return std::locale::classic();  // the environment names a locale the system lacks
  }
}
}  // namespace

bool WriteObjectiveToCsvFile(const VorpexObjective& objective, const CoreString& fileName) {
  std::ofstream out(static_cast<const char*>(CORE::CoreFilepath(fileName)), std::ios::out | std::ios::trunc);
  if (out.fail()) {
    io::reportCannotOpen(fileName, false);
    return false;
  }
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"Writing objective to file " << fileName << L"...";
  const double objectiveValue = GetValue(objective);
  // Numbers follow the user's locale, so 1.5 may be written as "1,5"; the semicolon between cells
  // keeps such a decimal comma from splitting a number.
  out.imbue(environmentLocale());
  out.precision(18);
  out << "coefficient;variable;lower bound;upper bound;variable-value;monome-value;monome-value%;\n";
  std::vector<const VorpexMonom*> terms;
  for (const VorpexMonom& m : objective.getMonoms()) terms.push_back(&m);
  std::sort(terms.begin(), terms.end(), sortMonomesByDescendingCoeff);
  for (const VorpexMonom* m : terms) {
    if (!m || m->coefficient == 0.0 || !m->pVar) continue;
    const VorpexVariable& v = *m->pVar;
    out.precision(18);
    const CORE::CoreAsciiString name = CORE::coreCharNarrow(v.getName().c_str());
    out << m->coefficient << ';' << std::string(name.begin(), name.end()) << ';';
    const double lb = v.getLowerBnd(), ub = v.getUpperBnd();
    // An infinite bound leaves its cell empty. The negated comparisons also catch NaN, which fails
    // every ordering test and would otherwise be printed.
    if (!(lb == DBL_MAX || !(lb > -DBL_MAX))) out << lb;
    out << ';';
    if (!(ub == DBL_MAX || !(ub < VORPEX_INFINITY))) out << ub;
    const double monomeValue = m->coefficient * v.getPrimalValue();
    out << ';' << v.getPrimalValue() << ';' << monomeValue << ';';
    // Guards the division for an objective value of zero. Otherwise a coefficient 3 at value 4 in
    // an objective of 48 contributes 12, written as 25%; terms of opposite sign can give shares
    // below 0 or above 100.
    if (objectiveValue == 0.0)
      out << 0;
    else
      out << monomeValue / objectiveValue * 100.0;
    out << "%;\n";
  }
  bool result = true;
  // One test after the loop is enough for the rows, because a stream keeps its error state once a
  // write has failed.
  if (!out.good()) {
    VorpexMessage(CORE::MSGMGR_ERROR_LEVEL) << L"Error while writing file " << fileName << L" occurred";
    result = false;
  }
  out.close();
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"Writing objective to file " << fileName << L"...done";
  return result;
}

}  // namespace VORPEX
