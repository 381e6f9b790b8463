// Attribute coders: the integer coding of one table column.
//
//   DisAttri2Int<int> / DisAttri2Int<qtk::string>  categorical values -> codes
//                                                  0, 1, 2, ... (first seen first)
//   ContWithRange                                  region index of cut points
//   ContWORange                                    native double values
//
// Coders are filled by the conversion visitors (ConvVisitor.h), can write
// themselves to JSON ("AttriType", "AttributeName", "OriginData2DesData",
// "ContinuousRegion") and be read back, and can be filled from the value
// lists of a PMML data field.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <set>
#include <string>

#include <json/json.h>
#include <qtk/allocator.h>
#include <qtk/containers.h>
#include <qtk/string.h>

#include "Utilities/ColumnEncoding/SimpleVectorMem.h"

namespace KIB_Json = ::Json;

namespace ZFN_KIB {

class PmmlDataDictionary;
class PdTreeModel;
class Attri2IntVisitor;

enum SimpleAttributeType : std::uint32_t {
  DISCRETE_INT = 1,       // categorical, integer values
  DISCRETE_STRING = 2,    // categorical, string values
  CONT_DOUBLE_RANGE = 3,  // double values cut into ranges
  CONT_INT_RANGE = 4,     // integer values cut into ranges
  CONT_DOUBLE_NORANGE = 5,
  CONT_INT_NORANGE = 6
};

// Code of a null or unseen row under the null-checking visitors.
inline constexpr std::uint32_t NULL_2_UINT = std::numeric_limits<std::uint32_t>::max();
// Native value of a null row of an unranged column under the null-checking visitors.
inline constexpr double NULL_2_DOUBLE = std::numeric_limits<double>::max();

// The value list of one PMML data field (categories or interval bounds).
template <class T>
struct AttributeEntry {
  qtk::vector<T> values;
};

// The value list of a field that a PMML tree model's predicates test:
// categories for a categorical or ordinal field, thresholds for a continuous
// one. False (entry unchanged) for a field no predicate tests or of the other
// kind.
bool getAttributeEntry(const PdTreeModel& model, const std::string& field, AttributeEntry<qtk::string>& out);
bool getAttributeEntry(const PdTreeModel& model, const std::string& field, AttributeEntry<double>& out);

using NullIndexSet = std::set<std::uint32_t, std::less<std::uint32_t>, qtk::stl_allocator<std::uint32_t>>;

class _Attri2IntBase {
public:
  _Attri2IntBase(unsigned colIndex, std::string_view name, SimpleAttributeType type, qtk::allocator& a);
  _Attri2IntBase(const _Attri2IntBase&) = delete;
  _Attri2IntBase& operator=(const _Attri2IntBase&) = delete;
  virtual ~_Attri2IntBase();

  virtual void acceptConvertor(Attri2IntVisitor* visitor) = 0;
  virtual unsigned size() const { return 0; }
  virtual unsigned& get(unsigned i) = 0;
  virtual bool getNativeValue(double* out, unsigned count, int stride) const;
  virtual bool getAttriFromInt(unsigned code, qtk::string& out) const;
  virtual SimpleVectorMemHandle<unsigned> getMem(unsigned) = 0;
  virtual SimpleVectorMemHandle<double> getMem(double) = 0;
  virtual unsigned getNumDistinct() const = 0;
  virtual void serialize(KIB_Json::Value& out) const = 0;
  virtual bool deserialize(const KIB_Json::Value& in) = 0;
  virtual void pmmlWriteToDict(PmmlDataDictionary& dict) const = 0;
  virtual bool deserialize(const AttributeEntry<double>&) { return false; }
  virtual bool deserialize(const AttributeEntry<qtk::string>&) { return false; }
  virtual void clearData() {}

  NullIndexSet* createNullIndexSet();
  NullIndexSet* getNullIndexSet() const noexcept { return m_nullRows; }

  unsigned getColIndex() const noexcept { return m_colIndex; }
  const qtk::string& getAttributeName() const noexcept { return m_name; }
  SimpleAttributeType getAttributeType() const noexcept { return m_type; }
  bool isConverted() const noexcept { return m_converted; }
  void setConverted(bool v) noexcept { m_converted = v; }
  qtk::allocator& getAllocator() const noexcept { return *m_alloc; }

protected:
  void serializeHead(KIB_Json::Value& out) const;

  unsigned m_colIndex;
  qtk::string m_name;
  SimpleAttributeType m_type;
  bool m_converted = false;
  NullIndexSet* m_nullRows = nullptr;
  qtk::allocator* m_alloc;
};

template <class T>
class DisAttri2Int : public _Attri2IntBase {
public:
  using ValueMap = qtk_adp::map<T, unsigned>;
  using CodeMap = qtk_adp::map<unsigned, T>;

  DisAttri2Int(unsigned colIndex, std::string_view name, SimpleAttributeType type, qtk::allocator& a);

  void acceptConvertor(Attri2IntVisitor* visitor) override;
  unsigned size() const override { return static_cast<unsigned>(m_codes->size()); }
  unsigned& get(unsigned i) override { return (*m_codes)[i]; }
  bool getNativeValue(double* out, unsigned count, int stride) const override;
  bool getAttriFromInt(unsigned code, qtk::string& out) const override;
  SimpleVectorMemHandle<unsigned> getMem(unsigned) override { return m_codes; }
  SimpleVectorMemHandle<double> getMem(double) override { return {}; }
  unsigned getNumDistinct() const override { return static_cast<unsigned>(m_valueToCode.size()); }
  void serialize(KIB_Json::Value& out) const override;
  bool deserialize(const KIB_Json::Value& in) override;
  void pmmlWriteToDict(PmmlDataDictionary& dict) const override;
  bool deserialize(const AttributeEntry<qtk::string>& entry) override;
  using _Attri2IntBase::deserialize;
  void clearData() override;

  ValueMap& valueToCode() noexcept { return m_valueToCode; }
  const ValueMap& valueToCode() const noexcept { return m_valueToCode; }
  CodeMap& codeToValue() noexcept { return m_codeToValue; }
  const CodeMap& codeToValue() const noexcept { return m_codeToValue; }
  SimpleVectorMem<unsigned>& codes() noexcept { return *m_codes; }
  const SimpleVectorMem<unsigned>& codes() const noexcept { return *m_codes; }

private:
  ValueMap m_valueToCode;
  CodeMap m_codeToValue;
  SimpleVectorMemHandle<unsigned> m_codes;
};

class ContAttri2Int : public _Attri2IntBase {
public:
  ContAttri2Int(unsigned colIndex, std::string_view name, SimpleAttributeType type, qtk::allocator& a);

  void acceptConvertor(Attri2IntVisitor*) override {}
  unsigned size() const override { return static_cast<unsigned>(m_codes->size()); }
  unsigned& get(unsigned i) override { return (*m_codes)[i]; }
  bool getNativeValue(double* out, unsigned count, int stride) const override;
  SimpleVectorMemHandle<unsigned> getMem(unsigned) override { return m_codes; }
  SimpleVectorMemHandle<double> getMem(double) override { return {}; }
  unsigned getNumDistinct() const override {
    return m_regions.empty() ? 0u : static_cast<unsigned>(m_regions.size() + 1);
  }
  void serialize(KIB_Json::Value& out) const override;
  bool deserialize(const KIB_Json::Value&) override { return false; }
  void pmmlWriteToDict(PmmlDataDictionary& dict) const override;
  using _Attri2IntBase::deserialize;
  void clearData() override;

  SimpleIntervals<double>& regions() noexcept { return m_regions; }
  const SimpleIntervals<double>& regions() const noexcept { return m_regions; }
  SimpleVectorMem<unsigned>& codes() noexcept { return *m_codes; }
  const SimpleVectorMem<unsigned>& codes() const noexcept { return *m_codes; }

protected:
  SimpleIntervals<double> m_regions;
  SimpleVectorMemHandle<unsigned> m_codes;
};

class ContWithRange : public ContAttri2Int {
public:
  using ContAttri2Int::ContAttri2Int;
  void acceptConvertor(Attri2IntVisitor* visitor) override;
  bool getAttriFromInt(unsigned code, qtk::string& out) const override;
  bool deserialize(const KIB_Json::Value& in) override;
  bool deserialize(const AttributeEntry<double>& entry) override;
  using ContAttri2Int::deserialize;
};

class ContWORange : public ContAttri2Int {
public:
  ContWORange(unsigned colIndex, std::string_view name, SimpleAttributeType type, qtk::allocator& a);
  void acceptConvertor(Attri2IntVisitor* visitor) override;
  unsigned size() const override { return static_cast<unsigned>(m_native->size()); }
  bool getNativeValue(double* out, unsigned count, int stride) const override;
  SimpleVectorMemHandle<double> getMem(double) override { return m_native; }
  bool deserialize(const KIB_Json::Value& in) override;
  using ContAttri2Int::deserialize;
  void clearData() override;

  SimpleVectorMem<double>& native() noexcept { return *m_native; }
  const SimpleVectorMem<double>& native() const noexcept { return *m_native; }

private:
  SimpleVectorMemHandle<double> m_native;
};

extern template class DisAttri2Int<int>;
extern template class DisAttri2Int<qtk::string>;

}  // namespace ZFN_KIB
