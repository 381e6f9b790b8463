// Typed parameters of GUI messages, carried beside the message number so that
// receivers can format or compare them.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "core_common/CoreAllocator.h"
#include "core_common/CoreRuntimeDefs.h"

namespace CORE {

enum GUIMSG_PARAM_TYPE {
  GUIMSG_PARAM_INVALID = 0,
  GUIMSG_PARAM_CHAR = 1,
  GUIMSG_PARAM_SHORT = 2,
  GUIMSG_PARAM_LONG = 3,
  GUIMSG_PARAM_UCHAR = 4,
  GUIMSG_PARAM_USHORT = 5,
  GUIMSG_PARAM_ULONG = 6,
  GUIMSG_PARAM_COREDOUBLE = 7,
  GUIMSG_PARAM_COREBOOL = 8,
  GUIMSG_PARAM_CHAR_C_PTR = 9,
  GUIMSG_PARAM_UCHAR_C_PTR = 10,
  GUIMSG_PARAM_COREINT32 = 11,
  GUIMSG_PARAM_COREUINT32 = 12,
  GUIMSG_PARAM_COREINT64 = 13,
  GUIMSG_PARAM_COREUINT64 = 14
};

class CoreObject;

class CoreGuiMsgParameter {
public:
  CORE_MEMMGR_OPERATORS
  CoreGuiMsgParameter();
  CoreGuiMsgParameter(const CoreGuiMsgParameter& o);
  CoreGuiMsgParameter& operator=(const CoreGuiMsgParameter& o);
  virtual ~CoreGuiMsgParameter();
  virtual CoreInt getType() const { return nType; }
  virtual std::wstring toString() const;
  virtual void set(const CoreChar* p);
  virtual bool operator==(const CoreGuiMsgParameter& o) const;

  // Makes a parameter of the given kind holding the bytes of v.
  template <class V>
  static CoreGuiMsgParameter* make(GUIMSG_PARAM_TYPE t, V v) {
    static_assert(sizeof(V) <= 16, "value too large");
    auto* p = new CoreGuiMsgParameter();
    p->nType = t;
    __builtin_memcpy(p->acValue, &v, sizeof v);
    return p;
  }
  static CoreGuiMsgParameter* makeText(GUIMSG_PARAM_TYPE t, const CoreChar* s);

  GUIMSG_PARAM_TYPE nType;
  CoreChar* pValue;
  unsigned char acValue[16];
};

class CoreGuiMsgParams {
public:
  CORE_MEMMGR_OPERATORS
  CoreGuiMsgParams() = default;
  CoreGuiMsgParams(const CoreGuiMsgParams& o) { copyParameters(o.m_params); }
  CoreGuiMsgParams& operator=(const CoreGuiMsgParams& o) {
    if (this != &o) copyParameters(o.m_params);
    return *this;
  }
  virtual ~CoreGuiMsgParams() { clear(); }

  using ParameterList = std::vector<CoreGuiMsgParameter*, CoreAllocator<CoreGuiMsgParameter*>>;
  void copyParameters(const ParameterList& v);
  void addParam(CoreGuiMsgParameter* p) {
    if (p) m_params.push_back(p);
  }
  void clear();
  CoreSizeType size() const { return m_params.size(); }
  const CoreGuiMsgParameter& getParam(CoreSizeType i) const { return *m_params[i]; }
  bool operator==(const CoreGuiMsgParams& o) const;

private:
  ParameterList m_params;
};

CoreGuiMsgParams& operator<<(CoreGuiMsgParams& l, wchar_t v);
CoreGuiMsgParams& operator<<(CoreGuiMsgParams& l, short v);
CoreGuiMsgParams& operator<<(CoreGuiMsgParams& l, long v);
CoreGuiMsgParams& operator<<(CoreGuiMsgParams& l, unsigned char v);
CoreGuiMsgParams& operator<<(CoreGuiMsgParams& l, unsigned short v);
CoreGuiMsgParams& operator<<(CoreGuiMsgParams& l, unsigned long v);
CoreGuiMsgParams& operator<<(CoreGuiMsgParams& l, double v);
CoreGuiMsgParams& operator<<(CoreGuiMsgParams& l, bool v);
CoreGuiMsgParams& operator<<(CoreGuiMsgParams& l, const CoreChar* v);
CoreGuiMsgParams& operator<<(CoreGuiMsgParams& l, const std::wstring& v);
CoreGuiMsgParams& operator<<(CoreGuiMsgParams& l, const unsigned char* v);
CoreGuiMsgParams& operator<<(CoreGuiMsgParams& l, int v);
CoreGuiMsgParams& operator<<(CoreGuiMsgParams& l, unsigned int v);
CoreGuiMsgParams& operator<<(CoreGuiMsgParams& l, long long v);
CoreGuiMsgParams& operator<<(CoreGuiMsgParams& l, unsigned long long v);
CoreGuiMsgParams& operator<<(CoreGuiMsgParams& l, const CoreObject& o);

std::wostream& operator<<(std::wostream& os, const CoreGuiMsgParameter& p);
std::wostream& operator<<(std::wostream& os, const CoreGuiMsgParams& l);

}  // namespace CORE
