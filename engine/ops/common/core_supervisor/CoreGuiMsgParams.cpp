#include "core_supervisor/CoreGuiMsgParams.h"

#include <cstring>
#include <cwchar>
#include <iomanip>

#include "core_common/CoreUtils.h"
#include "core_ctx/CoreObject.h"

namespace CORE {

CoreGuiMsgParameter::CoreGuiMsgParameter() : nType(GUIMSG_PARAM_INVALID), pValue(nullptr) {
  std::memset(acValue, 0, sizeof acValue);
}

CoreGuiMsgParameter::CoreGuiMsgParameter(const CoreGuiMsgParameter& o) : CoreGuiMsgParameter() { *this = o; }

CoreGuiMsgParameter& CoreGuiMsgParameter::operator=(const CoreGuiMsgParameter& o) {
  if (this == &o) return *this;
  nType = o.nType;
  if (nType == GUIMSG_PARAM_CHAR_C_PTR || nType == GUIMSG_PARAM_UCHAR_C_PTR) {
    set(o.pValue);
    std::memset(acValue, 0, sizeof acValue);
  } else {
    set(nullptr);
    std::memcpy(acValue, o.acValue, sizeof acValue);
  }
  return *this;
}

CoreGuiMsgParameter::~CoreGuiMsgParameter() { CoreStrNFree(pValue); }

void CoreGuiMsgParameter::set(const CoreChar* p) {
  CoreStrNFree(pValue);
  pValue = nullptr;
  if (!p) return;
  // At most the first 256 characters, from the memory manager.
  pValue = CoreStrNAllocateAndCopy(p, 256, true);
}

CoreGuiMsgParameter* CoreGuiMsgParameter::makeText(GUIMSG_PARAM_TYPE t, const CoreChar* s) {
  auto* p = new CoreGuiMsgParameter();
  p->nType = t;
  p->set(s);
  return p;
}

bool CoreGuiMsgParameter::operator==(const CoreGuiMsgParameter& o) const {
  if (nType != o.nType) return false;
  if (nType == GUIMSG_PARAM_CHAR_C_PTR || nType == GUIMSG_PARAM_UCHAR_C_PTR) {
    if (!pValue || !o.pValue) return pValue == o.pValue;
    return std::wcscmp(pValue, o.pValue) == 0;
  }
  return std::memcmp(acValue, o.acValue, sizeof acValue) == 0;
}

template <class V>
static V valueAs(const unsigned char* b) {
  V v;
  std::memcpy(&v, b, sizeof v);
  return v;
}

std::wstring CoreGuiMsgParameter::toString() const {
  switch (nType) {
    case GUIMSG_PARAM_CHAR:
      return std::wstring(1, valueAs<wchar_t>(acValue));
    case GUIMSG_PARAM_SHORT:
      return std::to_wstring(valueAs<short>(acValue));
    case GUIMSG_PARAM_LONG:
      return std::to_wstring(valueAs<long>(acValue));
    case GUIMSG_PARAM_UCHAR:
      return std::to_wstring(static_cast<unsigned>(valueAs<unsigned char>(acValue)));
    case GUIMSG_PARAM_USHORT:
      return std::to_wstring(static_cast<unsigned>(valueAs<unsigned short>(acValue)));
    case GUIMSG_PARAM_ULONG:
      return std::to_wstring(valueAs<unsigned long>(acValue));
    case GUIMSG_PARAM_COREDOUBLE:
      return RT::dtoaNoZeros(valueAs<double>(acValue));
    case GUIMSG_PARAM_COREBOOL:
      return valueAs<bool>(acValue) ? L"1" : L"0";
    case GUIMSG_PARAM_CHAR_C_PTR:
    case GUIMSG_PARAM_UCHAR_C_PTR:
      return pValue ? std::wstring(pValue) : std::wstring();
    case GUIMSG_PARAM_COREINT32:
      return std::to_wstring(valueAs<int>(acValue));
    case GUIMSG_PARAM_COREUINT32:
      return std::to_wstring(valueAs<unsigned int>(acValue));
    case GUIMSG_PARAM_COREINT64:
      return std::to_wstring(valueAs<long long>(acValue));
    case GUIMSG_PARAM_COREUINT64:
      return std::to_wstring(valueAs<unsigned long long>(acValue));
    default:
      return std::wstring();
  }
}

void CoreGuiMsgParams::copyParameters(const ParameterList& v) {
  ParameterList copy;
  try {
    copy.reserve(v.size());
    for (auto* p : v) copy.push_back(new CoreGuiMsgParameter(*p));
  } catch (...) {
    for (auto* p : copy) delete p;
    throw;
  }
  clear();
  m_params.swap(copy);
}

void CoreGuiMsgParams::clear() {
  for (auto* p : m_params) delete p;
  m_params.clear();
}

bool CoreGuiMsgParams::operator==(const CoreGuiMsgParams& o) const {
  if (m_params.size() != o.m_params.size()) return false;
  for (std::size_t i = 0; i < m_params.size(); ++i)
    if (!(*m_params[i] == *o.m_params[i])) return false;
  return true;
}

#define ZFN_GUIPARAM(T, K)                                 \
  CoreGuiMsgParams& operator<<(CoreGuiMsgParams& l, T v) { \
    l.addParam(CoreGuiMsgParameter::make(K, v));           \
    return l;                                              \
  }
ZFN_GUIPARAM(wchar_t, GUIMSG_PARAM_CHAR)
ZFN_GUIPARAM(short, GUIMSG_PARAM_SHORT)
ZFN_GUIPARAM(long, GUIMSG_PARAM_LONG)
ZFN_GUIPARAM(unsigned char, GUIMSG_PARAM_UCHAR)
ZFN_GUIPARAM(unsigned short, GUIMSG_PARAM_USHORT)
ZFN_GUIPARAM(unsigned long, GUIMSG_PARAM_ULONG)
ZFN_GUIPARAM(double, GUIMSG_PARAM_COREDOUBLE)
ZFN_GUIPARAM(bool, GUIMSG_PARAM_COREBOOL)
ZFN_GUIPARAM(int, GUIMSG_PARAM_COREINT32)
ZFN_GUIPARAM(unsigned int, GUIMSG_PARAM_COREUINT32)
ZFN_GUIPARAM(long long, GUIMSG_PARAM_COREINT64)
ZFN_GUIPARAM(unsigned long long, GUIMSG_PARAM_COREUINT64)
#undef ZFN_GUIPARAM

CoreGuiMsgParams& operator<<(CoreGuiMsgParams& l, const CoreChar* v) {
  l.addParam(CoreGuiMsgParameter::makeText(GUIMSG_PARAM_CHAR_C_PTR, v));
  return l;
}
CoreGuiMsgParams& operator<<(CoreGuiMsgParams& l, const std::wstring& v) { return l << v.c_str(); }
CoreGuiMsgParams& operator<<(CoreGuiMsgParams& l, const unsigned char* v) {
  std::wstring w = v ? RT::fromUtf8(reinterpret_cast<const char*>(v)) : std::wstring();
  l.addParam(CoreGuiMsgParameter::makeText(GUIMSG_PARAM_UCHAR_C_PTR, v ? w.c_str() : nullptr));
  return l;
}
CoreGuiMsgParams& operator<<(CoreGuiMsgParams& l, const CoreObject& o) { return l << o.getName().c_str(); }

std::wostream& operator<<(std::wostream& os, const CoreGuiMsgParameter& p) { return os << p.toString(); }

std::wostream& operator<<(std::wostream& os, const CoreGuiMsgParams& l) {
  for (CoreSizeType i = 0; i < l.size(); ++i) os << std::setw(2) << i << L" : " << l.getParam(i).toString() << L'\n';
  return os;
}

}  // namespace CORE
