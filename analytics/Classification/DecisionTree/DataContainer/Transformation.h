// Transformations kept on a recoded field of the tree-learning container:
// value mappings (category <-> code) and discretizations (cut points), with
// the JSON members by which they travel inside a decision-tree model.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <json/json.h>
#include <qtk/allocator.h>

#include "FieldTypes.h"
#include "Utilities/PrefixTree/PrefixTreeArena.h"

namespace ZFN_KIB {

class TransformationBase {
public:
  static constexpr std::int32_t DISCRETIZE = 4;
  static constexpr std::int32_t MAP_VALUES = 5;

  explicit TransformationBase(std::int32_t type) : m_type(type) {}
  virtual ~TransformationBase() = default;

  std::int32_t type() const noexcept { return m_type; }
  // Definition of the field the transformation was derived from (before recoding).
  const FieldDefinition* definition() const noexcept { return m_def.get(); }
  void copyFieldDefinition(const FieldDefinition& d) { m_def = std::make_unique<FieldDefinition>(d); }

  virtual TransformationBase* clone() const { return nullptr; }
  virtual void get(int, std::string& out) const { out = "UnKnown"; }
  virtual Json::Value& jsonSerialize(bool writeMissing, std::uint32_t missingCode, Json::Value& obj) const {
    (void)writeMissing;
    (void)missingCode;
    return obj;
  }
  virtual bool jsonDeserialize(const Json::Value&) { return false; }

protected:
  std::int32_t m_type;
  std::unique_ptr<FieldDefinition> m_def;
};

class ValueMappingBase : public TransformationBase {
public:
  ValueMappingBase() : TransformationBase(MAP_VALUES) {}
  virtual std::uint32_t getDistinct() const { return 0; }
  // The characters of the values as a model text writes them (texts only: a
  // number's digits are not counted).
  virtual std::uint64_t valueCharacters() const { return 0; }
};

// K = int or std::string; codes are int. Both maps, and the texts of the
// values, live in an arena of the allocator given (the container's, for a
// mapping made while training; the library's when none is given), whose
// blocks go back at once: millions of nodes and texts freed one by one took
// a second and more after a cancel. A text is held once, ended by a NUL,
// and both maps refer to it.
template <class K>
class ValueMapping : public ValueMappingBase {
public:
  // A value as the maps hold it: a text as a view of the arena's copy.
  using Key = std::conditional_t<std::is_same_v<K, std::string>, std::string_view, K>;
  using ValueCodes = std::map<Key, int, std::less<Key>, qtk::stl_allocator<std::pair<const Key, int>>>;
  using CodeValues = std::map<int, Key, std::less<int>, qtk::stl_allocator<std::pair<const int, Key>>>;

  ValueMapping() : ValueMapping(qtk::allocator::adaptor_allocator()) {}
  explicit ValueMapping(qtk::allocator& a)
      : m_allocator(&a),
        m_arena(std::make_unique<PrefixTreeArena>(a)),
        m_value2code(::new (m_arena->allocate(sizeof(ValueCodes), alignof(ValueCodes)))
                         ValueCodes(typename ValueCodes::allocator_type(*m_arena))),
        m_code2value(::new (m_arena->allocate(sizeof(CodeValues), alignof(CodeValues)))
                         CodeValues(typename CodeValues::allocator_type(*m_arena))) {}
  // Nothing is walked: the nodes and the texts go back with the arena.
  ~ValueMapping() override = default;
  ValueMapping(const ValueMapping&) = delete;
  ValueMapping& operator=(const ValueMapping&) = delete;

  TransformationBase* clone() const override;
  void get(int code, std::string& out) const override;
  Json::Value& jsonSerialize(bool writeMissing, std::uint32_t missingCode, Json::Value& obj) const override;
  bool jsonDeserialize(const Json::Value& obj) override;
  std::uint32_t getDistinct() const override { return static_cast<std::uint32_t>(m_value2code->size()); }
  std::uint64_t valueCharacters() const override;

  // Enters (value, code) in both maps, keeping the first entry of a key.
  void add(const K& value, int code) {
    const Key key = kept(value);
    m_value2code->emplace(key, code);
    m_code2value->emplace(code, key);
  }
  // The code of a value; a new value gets `next`, a code above every code
  // entered so far.
  int codeOrAdd(const K& value, int next) {
    const Key key(value);
    const auto at = m_value2code->lower_bound(key);
    if (at != m_value2code->end() && !(key < at->first)) return at->second;
    const Key held = copied(value);
    m_value2code->emplace_hint(at, held, next);
    m_code2value->emplace_hint(m_code2value->end(), next, held);
    return next;
  }
  // Code of a value, -1 when the mapping does not know it.
  int codeOf(const K& value) const {
    auto it = m_value2code->find(Key(value));
    return it == m_value2code->end() ? -1 : it->second;
  }
  const ValueCodes& value2code() const noexcept { return *m_value2code; }
  const CodeValues& code2value() const noexcept { return *m_code2value; }

private:
  // The value as the maps hold it: a text copied into the arena (with its
  // end byte), a number as it is.
  template <class V>
  Key copied(const V& value) {
    if constexpr (std::is_same_v<K, std::string>) {
      const std::string_view text(value);
      char* held = static_cast<char*>(m_arena->allocate(text.size() + 1, 1));
      if (!text.empty()) std::memcpy(held, text.data(), text.size());
      held[text.size()] = '\0';
      return Key(held, text.size());
    } else {
      return value;
    }
  }
  // The held copy of a value the maps know, else a new one.
  template <class V>
  Key kept(const V& value) {
    const auto it = m_value2code->find(Key(value));
    return it != m_value2code->end() ? it->first : copied(value);
  }

  qtk::allocator* m_allocator = nullptr;     // the arena's parent
  std::unique_ptr<PrefixTreeArena> m_arena;  // before the maps: it outlives them
  ValueCodes* m_value2code;                  // in the arena
  CodeValues* m_code2value;
};

extern template class ValueMapping<int>;
extern template class ValueMapping<std::string>;

// Cut points of a discretized continuous field, ascending. With k cuts the
// codes are 0..k: code i holds values in [cut(i-1), cut(i)).
class DiscretizationInfo : public TransformationBase {
public:
  DiscretizationInfo() : TransformationBase(DISCRETIZE) {}
  explicit DiscretizationInfo(std::vector<double> cuts);

  TransformationBase* clone() const override;
  void get(int code, std::string& out) const override;
  Json::Value& jsonSerialize(bool writeMissing, std::uint32_t missingCode, Json::Value& obj) const override;
  bool jsonDeserialize(const Json::Value& obj) override;

  const std::vector<double>& cuts() const noexcept { return m_cuts; }
  // Interval code of v: the number of cut points <= v (NaN: k).
  std::int32_t regionOf(double v) const;

private:
  std::vector<double> m_cuts;
};

// Number of distinct codes of any transformation: the mapping's value count,
// or cut points + 1 for a discretization (0 without cut points).
std::uint32_t getDistinct(const TransformationBase* t);

}  // namespace ZFN_KIB
