// A small typed list of named values (text, 32-bit integer, double, boolean)
// handed to the calling application. Names compare with regard to case.
#pragma once

#include <map>
#include <string>

#include "core_common/CoreAllocator.h"
#include "core_common/CoreProcessMemory.h"
#include "core_common/CoreRuntimeDefs.h"
#include "core_common/CoreString.h"

namespace CORE {

class OptionValues {
public:
  enum ValueType : int {
    VALTYPE_UNDEFINED = -1,
    VALTYPE_STRING = 0,
    VALTYPE_INT = 1,
    VALTYPE_DOUBLE = 2,
    VALTYPE_BOOL = 3
  };

  class ValueEntry {
  public:
    CORE_MEMMGR_OPERATORS
    ValueEntry() : nType(VALTYPE_UNDEFINED) { value.pcVal = nullptr; }
    ValueEntry(const ValueEntry& o);
    ValueEntry& operator=(const ValueEntry& o);
    ~ValueEntry() { freeText(); }
    bool operator==(const ValueEntry& o) const;
    bool isValid() const { return nType != VALTYPE_UNDEFINED; }
    bool getStringValue(const CoreChar*& pcVal) const;
    bool getIntValue(CoreInt32& nVal) const;
    bool getDoubleValue(CoreDouble& dVal) const;
    bool getBoolValue(bool& bVal) const;
    ValueType getType() const { return nType; }
    CoreChar getKWIBType() const;

    static ValueEntry text(const CoreChar* s);
    static ValueEntry integer(CoreInt32 v);
    static ValueEntry real(CoreDouble v);
    static ValueEntry boolean(bool v);

  private:
    void freeText();
    ValueType nType;
    union InternalVal {
      CoreDouble dVal;
      CoreInt32 nVal;
      CoreChar* pcVal;
      bool bVal;
    } value;
  };
  // Names and entries on the engine memory manager, long names included.
  using Values =
      std::map<CoreString, ValueEntry, std::less<CoreString>, CoreAllocator<std::pair<const CoreString, ValueEntry>>>;

  CORE_MEMMGR_OPERATORS
  OptionValues() = default;
  OptionValues(const OptionValues&) = delete;
  OptionValues& operator=(const OptionValues&) = delete;

  void setValue(const CoreChar* pcName, const CoreChar* pcValue);
  void setValue(const CoreChar* pcName, long nValue);
  void setValue(const CoreChar* pcName, CoreInt32 nValue) { setValue(pcName, static_cast<long>(nValue)); }
  void setValue(const CoreChar* pcName, long long nValue) { setValue(pcName, static_cast<long>(nValue)); }
  void setValue(const CoreChar* pcName, CoreDouble dValue);
  void setValue(const CoreChar* pcName, bool bValue);
  bool getStringValue(const CoreChar* pcName, const CoreChar*& pcString) const;
  bool getIntValue(const CoreChar* pcName, CoreInt32& nVal) const;
  bool getDoubleValue(const CoreChar* pcName, CoreDouble& dVal) const;
  bool getBoolValue(const CoreChar* pcName, bool& bVal) const;
  ValueType getType(const CoreChar* pcName) const;
  const CoreChar* getName(std::size_t idx) const;
  std::size_t size() const { return m_values.size(); }
  void clear() { m_values.clear(); }
  const Values& getValues() const { return m_values; }

private:
  void store(const CoreChar* pcName, const ValueEntry& e);
  const ValueEntry* find(const CoreChar* pcName) const;
  Values m_values;
};

}  // namespace CORE

namespace COREHelpers {
// The snapshot as the integers "cpu_time" and "real_time" (whole seconds),
// "current_memory" and "peak_memory" (KiB).
CORE::OptionValues& operator<<(CORE::OptionValues& values, const CoreMemAndTimeSessionInfo& info);
}  // namespace COREHelpers
