/*
 * Holds the recodings between a field's original values and integer codes, and carries them to and
 * from the JSON of a model. A value mapping fills its two maps through add or codeOrAdd, answers
 * lookups from them, writes them as two parallel arrays and reads them back through add. A
 * discretization keeps only sorted cut points and works out a code by binary search. The free
 * getDistinct tells the two kinds apart by their type tag, so callers can size code tables without
 * knowing which one they hold.
 */
#include "Transformation.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {

namespace {

// Values a mapping's model text takes between two looks at the cancel.
constexpr std::uint64_t kValuesBetweenPolls = 1u << 16;
// The overloads of keyText, keyJson and keyFrom take up the difference between number and text
// keys, so each ValueMapping method needs one body for both.
void keyText(int v, std::string& out) { out = std::to_string(v); }
void keyText(std::string_view v, std::string& out) { out.assign(v); }
Json::Value keyJson(int v) { return Json::Value(v); }
// A text key refers to the mapping's own copy (which ends with a NUL and
// outlives the model's document) instead of copying it, unless a NUL inside
// it would end it early: millions of texts copied and freed took a good part
// of a second.
Json::Value keyJson(std::string_view v) {
  if (v.find('\0') != std::string_view::npos) return Json::Value(v.data(), v.data() + v.size());
  return Json::Value(Json::StaticString(v.data()));
}
// JsonCpp counts a real without a fraction as integral, so 3.0 is read as 3 while 3.5 is refused.
bool keyFrom(const Json::Value& j, int& v) {
  if (!j.isIntegral()) return false;
  v = j.asInt();
  return true;
}
bool keyFrom(const Json::Value& j, std::string& v) {
  if (!j.isString()) return false;
  v = j.asString();
  return true;
}
// Declared without a general body: a key type lacking a specialization below has no name to write.
template <class K>
const char* originType();
template <>
const char* originType<int>() {
  return "Integer";
}
template <>
const char* originType<std::string>() {
  return "String";
}
}  // namespace

// The caller owns the returned copy. Until release() a unique_ptr holds it, so an exception while
// the maps are filled frees the half-built copy.
template <class K>
TransformationBase* ValueMapping<K>::clone() const {
  auto c = std::make_unique<ValueMapping<K>>(*m_allocator);
  if (m_def) c->copyFieldDefinition(*m_def);
  // the copy's texts in its own arena, held once for both maps
  for (const auto& [value, code] : *m_value2code)
    c->m_value2code->emplace_hint(c->m_value2code->end(), c->copied(value), code);
  // Has to follow the loop above: kept() finds the text already entered in value2code and reuses
  // it, where an empty map would make it copy each text a second time. Both sources are walked in
  // key order, so the end() hint fits each insertion.
  for (const auto& [code, value] : *m_code2value)
    c->m_code2value->emplace_hint(c->m_code2value->end(), code, c->kept(value));
  return c.release();
}

template <class K>
void ValueMapping<K>::get(int code, std::string& out) const {
  auto it = m_code2value->find(code);
  if (it == m_code2value->end()) {
    out = "UnKnown";
    return;
  }
  keyText(it->second, out);
}

template <class K>
Json::Value& ValueMapping<K>::jsonSerialize(bool writeMissing, std::uint32_t missingCode, Json::Value& obj) const {
  obj["TransformationType"] = "MapValues";
  obj["OriginDataType"] = originType<K>();
  obj["DerivedDataType"] = "Integer";
  if (writeMissing) obj["MapMissingTo"] = Json::Value(static_cast<Json::UInt>(missingCode));
  // in place: what a cancel leaves is all in the caller's document
  Json::Value& origin = obj["OriginValues"] = Json::Value(Json::arrayValue);
  // Adding this member leaves the reference `origin` valid, since a JsonCpp object keeps its
  // members in a node-based map.
  Json::Value& derived = obj["DerivedValues"] = Json::Value(Json::arrayValue);
  // millions of values take seconds: the cancel is polled
  KibCancelCounter polls(kValuesBetweenPolls);
  for (const auto& [value, code] : *m_value2code) {
    polls.add(1);
    origin.append(keyJson(value));
    derived.append(Json::Value(code));
  }
  return obj;
}

// An absent member reads as null, which is not an array, and gives false. Position i of both
// arrays forms one pair, hence the equal sizes.
template <class K>
bool ValueMapping<K>::jsonDeserialize(const Json::Value& obj) {
  const Json::Value& origin = obj["OriginValues"];
  const Json::Value& derived = obj["DerivedValues"];
  if (!origin.isArray() || !derived.isArray() || origin.size() != derived.size()) return false;
  std::vector<std::pair<K, int>> pairs;
  pairs.reserve(origin.size());
  for (Json::ArrayIndex i = 0; i < origin.size(); ++i) {
    K v{};
    if (!keyFrom(origin[i], v) || !derived[i].isIntegral()) return false;
    pairs.emplace_back(v, derived[i].asInt());
  }
  // Entered only after the whole document has been checked, so a bad element leaves the mapping as
  // it was. Entries already present stay, and add keeps the first of a repeated key: the pairs
  // (a,0), (a,1) give a -> 0, but both 0 -> a and 1 -> a.
  for (const auto& [v, c] : pairs) add(v, c);
  return true;
}

template <class K>
std::uint64_t ValueMapping<K>::valueCharacters() const {
  if constexpr (std::is_same_v<K, std::string>) {
    std::uint64_t characters = 0;
    KibCancelCounter polls(kValuesBetweenPolls);
    for (const auto& entry : *m_value2code) {
      polls.add(1);
      characters += entry.first.size();
    }
    return characters;
  } else {
    return 0;
  }
}

// The member templates are defined in this source file and the header declares these two
// instantiations extern, so another key type needs its own line here.
template class ValueMapping<int>;
template class ValueMapping<std::string>;

// Sorted because regionOf does a binary search, which needs ascending cuts.
DiscretizationInfo::DiscretizationInfo(std::vector<double> cuts)
    : TransformationBase(DISCRETIZE), m_cuts(std::move(cuts)) {
  std::sort(m_cuts.begin(), m_cuts.end());
}

TransformationBase* DiscretizationInfo::clone() const {
  auto* c = new DiscretizationInfo(m_cuts);
  if (m_def) c->copyFieldDefinition(*m_def);
  return c;
}

// Code i is shown as cut i, the upper end of its interval. The last interval has no upper cut, so
// with cuts {1, 5} code 0 gives 1, code 1 gives 5 and code 2 gives UnKnown.
void DiscretizationInfo::get(int code, std::string& out) const {
  if (code < 0 || static_cast<std::size_t>(code) >= m_cuts.size()) {
    out = "UnKnown";
    return;
  }
  convert(m_cuts[static_cast<std::size_t>(code)], out);
}

// Without cuts nothing is written, not even the type, and obj comes back as it was given.
Json::Value& DiscretizationInfo::jsonSerialize(bool writeMissing, std::uint32_t missingCode, Json::Value& obj) const {
  if (m_cuts.empty()) return obj;
  obj["TransformationType"] = "Discretize";
  Json::Value iv(Json::arrayValue);
  for (double c : m_cuts) iv.append(Json::Value(c));
  obj["Intervals"] = iv;
  if (writeMissing) obj["MapMissingTo"] = Json::Value(static_cast<Json::UInt>(missingCode));
  return obj;
}

bool DiscretizationInfo::jsonDeserialize(const Json::Value& obj) {
  const Json::Value& iv = obj["Intervals"];
  if (!iv.isArray() || iv.empty()) return false;
  std::vector<double> cuts;
  cuts.reserve(iv.size());
  for (Json::ArrayIndex i = 0; i < iv.size(); ++i) {
    if (!iv[i].isNumeric()) return false;
    cuts.push_back(iv[i].asDouble());
  }
  // The cuts are built aside and moved in last, so a refused document leaves the old ones in
  // place.
  std::sort(cuts.begin(), cuts.end());
  m_cuts = std::move(cuts);
  return true;
}

// upper_bound finds the first cut above v, so a value equal to a cut falls in the interval that
// starts there. With cuts {1, 5}: 0.5 gives 0, 1 gives 1, 5 gives 2, and NaN shares code 2 with
// the top interval.
std::int32_t DiscretizationInfo::regionOf(double v) const {
  if (std::isnan(v)) return static_cast<std::int32_t>(m_cuts.size());
  return static_cast<std::int32_t>(std::upper_bound(m_cuts.begin(), m_cuts.end(), v) - m_cuts.begin());
}

// The tag selects the branch and the dynamic_cast then confirms the object really is of that
// class; null, an unknown tag or a mismatch raises. Cuts {1, 5} count as 3.
std::uint32_t getDistinct(const TransformationBase* t) {
  if (!t) KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "Invalid transformation type.");
  if (t->type() == TransformationBase::DISCRETIZE) {
    auto* d = dynamic_cast<const DiscretizationInfo*>(t);
    if (!d) KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "null discretization info");
    return d->cuts().empty() ? 0u : static_cast<std::uint32_t>(d->cuts().size() + 1);
  }
  if (t->type() == TransformationBase::MAP_VALUES) {
    auto* m = dynamic_cast<const ValueMappingBase*>(t);
    if (!m) KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "Null value mapping.");
    return m->getDistinct();
  }
  KIB_RAISE(ERR_KIB_COMM_ERROR, "MSG", "Invalid transformation type.");
}

}  // namespace ZFN_KIB
