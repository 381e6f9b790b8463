/*
 * Holds the coders that turn one table column into integer codes or native doubles. Visitors reach
 * a coder through acceptConvertor, which calls back with the concrete type, and readers take the
 * result through getNativeValue or a shared memory handle. The value map or the cut points can
 * instead be restored from JSON or from the value lists that getAttributeEntry draws out of a tree
 * model. Each coder owns its null row set and takes its storage from the allocator given at
 * construction, which must therefore outlive it.
 */
#include "Utilities/ColumnEncoding/Attri2Int.h"

#include <sstream>
#include <vector>

#include "Utilities/ColumnEncoding/ConvVisitor.h"
#include "Utilities/PMML/Pmml.h"
#include "Utilities/PMML/PdTree/PdTreeModel.h"

namespace ZFN_KIB {

template class SimpleVectorMem<int>;
template class SimpleVectorMem<unsigned int>;
template class SimpleVectorMem<double>;
template class SimpleIntervals<double>;

// ---- base ------------------------------------------------------------------

_Attri2IntBase::_Attri2IntBase(unsigned colIndex, std::string_view name, SimpleAttributeType type, qtk::allocator& a)
    : m_colIndex(colIndex), m_name(name, qtk::stl_allocator<char>(a)), m_type(type), m_alloc(&a) {}

// The set was created in m_alloc and must go back to the same allocator.
_Attri2IntBase::~_Attri2IntBase() {
  if (m_nullRows) kibDeleteIn(*m_alloc, m_nullRows);
}

bool _Attri2IntBase::getNativeValue(double*, unsigned, int) const { return false; }
// ContWORange keeps this default, so asking it for a label returns false and leaves the string
// untouched.
bool _Attri2IntBase::getAttriFromInt(unsigned, qtk::string&) const { return false; }

// Created on first use and owned by the coder; later calls return the same set. Until then
// getNullIndexSet returns null.
NullIndexSet* _Attri2IntBase::createNullIndexSet() {
  if (!m_nullRows) m_nullRows = kibNewIn<NullIndexSet>(*m_alloc, qtk::stl_allocator<std::uint32_t>(*m_alloc));
  return m_nullRows;
}

void _Attri2IntBase::serializeHead(KIB_Json::Value& out) const {
  out["AttriType"] = KIB_Json::Value(static_cast<KIB_Json::Int>(m_type));
  out["AttributeName"] = KIB_Json::Value(std::string(m_name.data(), m_name.size()));
}

namespace {

// Writes at most the smaller of count and the stored size, and leaves the rest of the buffer
// untouched. True means only that out was not null, so a caller that needs all rows must compare
// sizes itself.
template <class Codes>
bool writeCodes(const Codes& codes, double* out, unsigned count, int stride) {
  if (!out) return false;
  const std::size_t n = std::min<std::size_t>(count, codes.size());
  // The stride counts doubles: with stride 2, three codes go to out[0], out[2] and out[4], which
  // fills one column of a row-wise matrix.
  for (std::size_t i = 0; i < n; ++i) out[static_cast<std::ptrdiff_t>(i) * stride] = static_cast<double>(codes[i]);
  return true;
}

// getMem hands out further handles to the same storage, so it is released only while the coder
// holds the sole reference. The handle itself stays set, which keeps later calls through it valid.
template <class Arr>
void freeIfAlone(Arr& handle) {
  if (handle && handle->reference_count() == 1) handle->freeStorage();
}

std::string toStd(const qtk::string& s) { return std::string(s.data(), s.size()); }

}  // namespace

// ---- categorical -------------------------------------------------------------

template <class T>
DisAttri2Int<T>::DisAttri2Int(unsigned colIndex, std::string_view name, SimpleAttributeType type, qtk::allocator& a)
    : _Attri2IntBase(colIndex, name, type, a),
      m_valueToCode(typename ValueMap::allocator_type(a)),
      m_codeToValue(typename CodeMap::allocator_type(a)),
      m_codes(makeSimpleVectorMem<unsigned>(a)) {}

template <class T>
void DisAttri2Int<T>::acceptConvertor(Attri2IntVisitor* visitor) {
  visitor->visitDisAttri2Int(m_colIndex, this);
}

template <class T>
bool DisAttri2Int<T>::getNativeValue(double* out, unsigned count, int stride) const {
  return writeCodes(*m_codes, out, count, stride);
}

// There is no false path here, unlike in ContWithRange: the code must be a key of m_codeToValue.
// Neither deserialize overload fills that map; they add to m_valueToCode alone.
template <class T>
bool DisAttri2Int<T>::getAttriFromInt(unsigned code, qtk::string& out) const {
  const T& v = m_codeToValue.at(code);
  if constexpr (std::is_same_v<T, int>) {
    const std::string s = std::to_string(v);
    out.assign(s.data(), s.size());
  } else {
    out.assign(v.data(), v.size());
  }
  return true;
}

template <class T>
void DisAttri2Int<T>::serialize(KIB_Json::Value& out) const {
  serializeHead(out);
  for (const auto& [value, code] : m_valueToCode) {
    // Values and codes alternate in one flat list, so a with code 0 and b with code 1 give a, 0,
    // b, 1. The key is created inside the loop, so an empty coder writes none, and deserialize
    // returns false for such output.
    KIB_Json::Value& arr = out["OriginData2DesData"];
    if constexpr (std::is_same_v<T, int>)
      arr.append(KIB_Json::Value(static_cast<KIB_Json::Int>(value)));
    else
      arr.append(KIB_Json::Value(toStd(value)));
    arr.append(KIB_Json::Value(static_cast<KIB_Json::UInt>(code)));
  }
}

template <class T>
bool DisAttri2Int<T>::deserialize(const KIB_Json::Value& in) {
  // The object test must come first, because looking up a key in another kind of JSON value is an
  // error in the library.
  if (!in.isObject()) return false;
  const KIB_Json::Value& arr = in["OriginData2DesData"];
  if (arr.isNull() || !arr.isArray()) return false;
  const KIB_Json::ArrayIndex n = arr.size();
  if (n % 2 != 0) return false;
  // Check every pair first, so a malformed list leaves the coder unchanged.
  for (KIB_Json::ArrayIndex i = 0; i < n; i += 2) {
    if constexpr (std::is_same_v<T, int>) {
      if (!arr[i].isInt()) return false;
    } else {
      if (!arr[i].isString()) return false;
    }
    if (!arr[i + 1].isUInt()) return false;
  }
  // Nothing is cleared beforehand, so the pairs join whatever the coder already holds. An empty
  // array is accepted and adds nothing.
  for (KIB_Json::ArrayIndex i = 0; i < n; i += 2) {
    const unsigned code = arr[i + 1].asUInt();
    if constexpr (std::is_same_v<T, int>) {
      m_valueToCode.emplace(arr[i].asInt(), code);
    } else {
      const std::string s = arr[i].asString();
      m_valueToCode.emplace(T(std::string_view(s), typename T::allocator_type(*m_alloc)), code);
    }
  }
  return true;
}

// The code of a value is its position in the list. The position advances for repeated values too,
// so a, a, b gives b the code 2 and leaves a gap.
template <class T>
bool DisAttri2Int<T>::deserialize(const AttributeEntry<qtk::string>& entry) {
  unsigned k = 0;
  for (const qtk::string& s : entry.values) {
    if constexpr (std::is_same_v<T, int>) {
      std::istringstream is(std::string(s.data(), s.size()));
      int v = 0;
      is >> v;
      // Out-of-range text makes the stream store the nearest int limit while failing, so the value
      // is reset to 0, the same as for text without a number. Text such as 12abc does not fail and
      // counts as 12.
      if (is.fail()) v = 0;
      m_valueToCode.emplace(v, k);
    } else {
      m_valueToCode.emplace(T(std::string_view(s), typename T::allocator_type(*m_alloc)), k);
    }
    ++k;
  }
  return true;
}

template <class T>
void DisAttri2Int<T>::pmmlWriteToDict(PmmlDataDictionary& dict) const {
  const int dataType = std::is_same_v<T, int> ? FieldTypes::INTEGER : FieldTypes::STRING;
  // The value list is left empty, so the dictionary entry carries name and types but no
  // categories.
  dict.addField(toStd(m_name), FieldTypes::CATEGORICAL, dataType, std::vector<PmmlValue>());
}

template <class T>
void DisAttri2Int<T>::clearData() {
  freeIfAlone(m_codes);
}

// The member bodies are in this source file and the header declares these two instantiations
// extern, so they must be made here; another value type needs its own line.
template class DisAttri2Int<int>;
template class DisAttri2Int<qtk::string>;

// ---- continuous --------------------------------------------------------------

ContAttri2Int::ContAttri2Int(unsigned colIndex, std::string_view name, SimpleAttributeType type, qtk::allocator& a)
    : _Attri2IntBase(colIndex, name, type, a), m_regions(a), m_codes(makeSimpleVectorMem<unsigned>(a)) {}

// Without stored doubles the region codes serve as the numeric values; ContWORange overrides this
// to give its native data.
bool ContAttri2Int::getNativeValue(double* out, unsigned count, int stride) const {
  return writeCodes(*m_codes, out, count, stride);
}

void ContAttri2Int::serialize(KIB_Json::Value& out) const {
  serializeHead(out);
  // Ranged types write their cuts always, the others only once converted. With no cuts the key is
  // missing, and ContWithRange::deserialize returns false for that.
  const bool writeCuts = m_type == CONT_DOUBLE_RANGE || m_type == CONT_INT_RANGE || m_converted;
  if (!writeCuts) return;
  for (double t : m_regions.cuts()) out["ContinuousRegion"].append(KIB_Json::Value(t));
}

void ContAttri2Int::pmmlWriteToDict(PmmlDataDictionary& dict) const {
  const bool integer = m_type == CONT_INT_RANGE || m_type == CONT_INT_NORANGE;
  dict.addField(toStd(m_name), FieldTypes::CONTINUOUS, integer ? FieldTypes::INTEGER : FieldTypes::DOUBLE,
                std::vector<PmmlValue>());
}

void ContAttri2Int::clearData() { freeIfAlone(m_codes); }

void ContWithRange::acceptConvertor(Attri2IntVisitor* visitor) { visitor->visitContWithRange(m_colIndex, this); }

// Each region includes its lower cut and excludes its upper one. Cuts 10 and 20 give (-MAX , 10)
// for code 0, [10 , 20) for 1 and [20 , +MAX) for 2; code 3 yields the error text and false. The
// stream's default six digits make labels approximate: 1234567 prints as 1.23457e+06.
bool ContWithRange::getAttriFromInt(unsigned code, qtk::string& out) const {
  const auto& t = m_regions.cuts();
  const std::size_t n = t.size();
  std::ostringstream os;
  bool ok = true;
  // Must be tested before the rest, since n - 1 would wrap around and t[0] would not exist.
  if (n == 0) {
    os << "Error: UNKNOW";
    ok = false;
  } else if (code == 0) {
    os << "(-MAX , " << t[0] << ")";
  } else if (code <= n - 1) {
    os << "[" << t[code - 1] << " , " << t[code] << ")";
  } else if (code == n) {
    os << "[" << t[n - 1] << " , +MAX)";
  } else {
    os << "Error: UNKNOW";
    ok = false;
  }
  const std::string s = os.str();
  out.assign(s.data(), s.size());
  return ok;
}

bool ContWithRange::deserialize(const KIB_Json::Value& in) {
  if (!in.isObject()) return false;
  const KIB_Json::Value& arr = in["ContinuousRegion"];
  if (arr.isNull() || !arr.isArray()) return false;
  for (KIB_Json::ArrayIndex i = 0; i < arr.size(); ++i)
    if (!arr[i].isNumeric()) return false;
  auto& cuts = m_regions.cuts();
  // Reached only after every element proved numeric, so a malformed list leaves the old cuts in
  // place. A good list replaces them.
  cuts.clear();
  for (KIB_Json::ArrayIndex i = 0; i < arr.size(); ++i) cuts.push_back(arr[i].asDouble());
  // Labels pair neighbouring cuts, so they must be in ascending order whatever order the input
  // had.
  m_regions.sort();
  return true;
}

// Accepts any list, even an empty one; getAttriFromInt then has no regions and reports its error
// text.
bool ContWithRange::deserialize(const AttributeEntry<double>& entry) {
  auto& cuts = m_regions.cuts();
  cuts.assign(entry.values.begin(), entry.values.end());
  m_regions.sort();
  return true;
}

namespace {
// The description of a field the model's predicates test, or null.
const VariableDescription* testedVariable(const PdTreeModel& model, const std::string& field) {
  // The pointer returned refers into the model, so it is valid only while the model lives and its
  // variable list is unchanged.
  const auto it = model.m_variables.indexByName.find(field);
  if (it == model.m_variables.indexByName.end()) return nullptr;
  return &model.m_variables.variables[static_cast<std::size_t>(it->second)];
}
}  // namespace

bool getAttributeEntry(const PdTreeModel& model, const std::string& field, AttributeEntry<qtk::string>& out) {
  const VariableDescription* v = testedVariable(model, field);
  if (v == nullptr || v->continuous) return false;
  out.values.clear();
  // The order matters: DisAttri2Int::deserialize turns each position in this list into a code.
  for (const auto& c : v->categories) out.values.emplace_back(std::string_view(c));
  return true;
}

bool getAttributeEntry(const PdTreeModel& model, const std::string& field, AttributeEntry<double>& out) {
  const VariableDescription* v = testedVariable(model, field);
  if (v == nullptr || !v->continuous) return false;
  // ContWithRange::deserialize takes these thresholds as its cut points and sorts them itself.
  out.values.assign(v->thresholds.begin(), v->thresholds.end());
  return true;
}

// The native values are held beside the inherited code array. size() counts the native rows, while
// get() still reaches the codes.
ContWORange::ContWORange(unsigned colIndex, std::string_view name, SimpleAttributeType type, qtk::allocator& a)
    : ContAttri2Int(colIndex, name, type, a), m_native(makeSimpleVectorMem<double>(a)) {}

void ContWORange::acceptConvertor(Attri2IntVisitor* visitor) { visitor->visitContWORange(m_colIndex, this); }

bool ContWORange::getNativeValue(double* out, unsigned count, int stride) const {
  return writeCodes(*m_native, out, count, stride);
}

// Reads nothing from the JSON, not even cuts that serialize wrote for a converted coder; the
// answer depends on the type alone.
bool ContWORange::deserialize(const KIB_Json::Value&) {
  return m_type == CONT_DOUBLE_NORANGE || m_type == CONT_INT_NORANGE;
}

// Each array is released on its own count, so a handle still held on one does not keep the other.
void ContWORange::clearData() {
  freeIfAlone(m_codes);
  freeIfAlone(m_native);
}

}  // namespace ZFN_KIB
