#include "core_supervisor/CoreOptionValues.h"

#include <cmath>
#include <cwchar>
#include <iterator>
#include <stdexcept>

#include "core_common/CoreMutex.h"
#include "core_common/CoreSession.h"
#include "core_common/CoreUtils.h"

namespace CORE {

using VE = OptionValues::ValueEntry;

namespace {
// A text's private copy: from the memory manager, its size kept in front of
// it, at most 4294967294 characters.
CoreChar* copyText(const CoreChar* s) { return CoreStrNAllocateAndCopy(s ? s : L"", 4294967294UL, true); }
}  // namespace

VE::ValueEntry(const ValueEntry& o) : nType(VALTYPE_UNDEFINED) {
  value.pcVal = nullptr;
  *this = o;
}

VE& VE::operator=(const ValueEntry& o) {
  if (this == &o) return *this;
  freeText();
  nType = o.nType;
  if (nType == VALTYPE_STRING)
    value.pcVal = copyText(o.value.pcVal);
  else
    value = o.value;
  return *this;
}

void VE::freeText() {
  if (nType == VALTYPE_STRING) CoreStrNFree(value.pcVal);
  value.pcVal = nullptr;
}

bool VE::operator==(const ValueEntry& o) const {
  if (nType != o.nType) return false;
  switch (nType) {
    case VALTYPE_STRING:
      return RT::caseCompare(value.pcVal, o.value.pcVal) == 0;
    case VALTYPE_INT:
      return value.nVal == o.value.nVal;
    case VALTYPE_DOUBLE:
      return value.dVal == o.value.dVal;
    case VALTYPE_BOOL:
      return value.bVal == o.value.bVal;
    default:
      return false;
  }
}

bool VE::getStringValue(const CoreChar*& pcVal) const {
  pcVal = nullptr;
  if (nType != VALTYPE_STRING) return false;
  pcVal = value.pcVal;
  return true;
}
bool VE::getIntValue(CoreInt32& nVal) const {
  nVal = 0;
  if (nType != VALTYPE_INT) return false;
  nVal = value.nVal;
  return true;
}
bool VE::getDoubleValue(CoreDouble& dVal) const {
  dVal = 0.0;
  if (nType != VALTYPE_DOUBLE) return false;
  dVal = value.dVal;
  return true;
}
bool VE::getBoolValue(bool& bVal) const {
  bVal = false;
  if (nType != VALTYPE_BOOL) return false;
  bVal = value.bVal;
  return true;
}

CoreChar VE::getKWIBType() const {
  switch (nType) {
    case VALTYPE_STRING:
      return L'S';
    case VALTYPE_INT:
      return L'I';
    case VALTYPE_DOUBLE:
      return L'F';
    case VALTYPE_BOOL:
      return L'B';
    default:
      return L'X';
  }
}

VE VE::text(const CoreChar* s) {
  VE e;
  e.nType = VALTYPE_STRING;
  e.value.pcVal = copyText(s);
  return e;
}
VE VE::integer(CoreInt32 v) {
  VE e;
  e.nType = VALTYPE_INT;
  e.value.nVal = v;
  return e;
}
VE VE::real(CoreDouble v) {
  VE e;
  e.nType = VALTYPE_DOUBLE;
  e.value.dVal = v;
  return e;
}
VE VE::boolean(bool v) {
  VE e;
  e.nType = VALTYPE_BOOL;
  e.value.bVal = v;
  return e;
}

void OptionValues::store(const CoreChar* pcName, const ValueEntry& e) {
  if (!pcName) throw std::logic_error("OptionValues: null name");
  m_values[pcName] = e;
}

void OptionValues::setValue(const CoreChar* pcName, const CoreChar* pcValue) { store(pcName, VE::text(pcValue)); }
void OptionValues::setValue(const CoreChar* pcName, long nValue) {
  if (nValue > RT::INT32_MAXV) coreRelAssertReport(L"nValue <= COREINT32_MAX", L"core_supervisor/core_optvalues", 0);
  store(pcName, VE::integer(static_cast<CoreInt32>(static_cast<unsigned int>(nValue))));
}
void OptionValues::setValue(const CoreChar* pcName, CoreDouble dValue) { store(pcName, VE::real(dValue)); }
void OptionValues::setValue(const CoreChar* pcName, bool bValue) { store(pcName, VE::boolean(bValue)); }

const VE* OptionValues::find(const CoreChar* pcName) const {
  if (!pcName) throw std::logic_error("OptionValues: null name");
  auto it = m_values.find(pcName);
  return it == m_values.end() ? nullptr : &it->second;
}

bool OptionValues::getStringValue(const CoreChar* pcName, const CoreChar*& pcString) const {
  pcString = nullptr;
  const VE* e = find(pcName);
  return e && e->getStringValue(pcString);
}
bool OptionValues::getIntValue(const CoreChar* pcName, CoreInt32& nVal) const {
  nVal = 0;
  const VE* e = find(pcName);
  return e && e->getIntValue(nVal);
}
bool OptionValues::getDoubleValue(const CoreChar* pcName, CoreDouble& dVal) const {
  dVal = 0.0;
  const VE* e = find(pcName);
  return e && e->getDoubleValue(dVal);
}
bool OptionValues::getBoolValue(const CoreChar* pcName, bool& bVal) const {
  bVal = false;
  const VE* e = find(pcName);
  return e && e->getBoolValue(bVal);
}
OptionValues::ValueType OptionValues::getType(const CoreChar* pcName) const {
  const VE* e = find(pcName);
  return e ? e->getType() : VALTYPE_UNDEFINED;
}
const CoreChar* OptionValues::getName(std::size_t idx) const {
  if (idx >= m_values.size()) return nullptr;
  auto it = m_values.begin();
  std::advance(it, static_cast<long>(idx));
  return it->first.c_str();
}

}  // namespace CORE

namespace COREHelpers {
CORE::OptionValues& operator<<(CORE::OptionValues& values, const CoreMemAndTimeSessionInfo& info) {
  values.setValue(L"cpu_time", static_cast<long long>(info.cputime));
  values.setValue(L"real_time", static_cast<long long>(info.realtime));
  values.setValue(L"current_memory", static_cast<long long>(info.currMem / 1024));
  values.setValue(L"peak_memory", static_cast<long long>(info.peakMem / 1024));
  return values;
}
}  // namespace COREHelpers
