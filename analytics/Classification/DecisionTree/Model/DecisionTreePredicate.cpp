// Split predicates: tests, copies, rule texts, JSON and PMML forms.
#include "Classification/DecisionTree/Model/DecisionTreePredicate.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <utility>

#include <json/json.h>

#include "Classification/DecisionTree/Model/DcFieldsInformation.h"
#include "Utilities/Kits/ModelTextWriter.h"
#include "Utilities/PMML/PmmlTreeModel.h"
#include "Utilities/Kits/JsonRead.h"
#include "services/kibCancel.h"

namespace ZFN_KIB {

// Decides whether a row passes a split and converts splits to and from JSON, and to PMML and rule
// text. Tests answer 1 for a match, 0 for none and -1 when the value is missing, which is what
// lets a surrogate predicate fall through to its next member. Reading starts in createFromJson,
// which picks the type by its words and lets the new object read itself; compound predicates call
// it again for their members. The OR predicate keeps sorted code lists beside its members, and its
// tests rely on that order.
std::string dtShortNumber(double v) {
  std::ostringstream os;
  os << v;
  return os.str();
}

namespace {

// Thresholds in PMML take the number text of the JSON model, so a PMML and a
// JSON model of one tree read back the same doubles and split rows alike.
std::string pmmlNumber(double v) { return ModelTextWriter::formatDouble(v); }

// A missing member, one that is not a string and a different text all give false, so callers treat
// them alike as a mismatch.
bool memberIs(const Json::Value& in, const char* name, const char* text) {
  const Json::Value* v = jsonMember(in, name);
  return v != nullptr && v->isString() && v->asString() == text;
}

// On failure `out` keeps its earlier value.
bool readInt(const Json::Value& in, const char* name, std::int32_t& out) {
  const Json::Value* v = jsonMember(in, name);
  if (v == nullptr || !v->isInt()) return false;
  out = v->asInt();
  return true;
}

bool readDouble(const Json::Value& in, const char* name, double& out) {
  const Json::Value* v = jsonMember(in, name);
  if (v == nullptr || !v->isNumeric()) return false;
  out = v->asDouble();
  return true;
}

// Checks the operator as well as the type, so a predicate object refuses the text of another kind
// even when it is read without createFromJson.
bool readSimple(const Json::Value& in, const char* op, std::int32_t& field) {
  return memberIs(in, "PredicateType", "SimplePredicate") && memberIs(in, "Operator", op) &&
         readInt(in, "FieldPredID", field);
}

// The keys and words of predicates are static texts that no value copies:
// a split of millions of categories writes millions of equalities, each a
// copy of every text to make and free otherwise.
using Json::StaticString;

// `op` a text of static storage (a literal).
void writeSimple(Json::Value& out, std::int32_t field, const char* op) {
  out = Json::Value(Json::objectValue);
  out[StaticString("PredicateType")] = StaticString("SimplePredicate");
  out[StaticString("FieldPredID")] = field;
  out[StaticString("Operator")] = StaticString(op);
}

// Boundary texts of a continuous field (may be empty).
const DcFieldsInformation::ValueList& boundaries(const DcFieldsInformation& info, std::int32_t field) {
  // One shared empty list stands in for a field without values, so callers can hold a reference
  // without a null check.
  static const DcFieldsInformation::ValueList none;
  const auto* values = info.getFieldValues(field);
  return values ? *values : none;
}

// The code counts only when the first part of the indicator says that the field has one.
bool isNullCode(const DcFieldsInformation& info, std::int32_t field, std::int32_t code) {
  const auto indicator = info.getNullIndicator(field);
  return indicator.first && indicator.second == code;
}

SimplePredicate* simple(int version, const std::string& field, const std::string& value, int op) {
  return new SimplePredicate(version, field, value, op);
}

// PMML bound of a bin range lo..hi of a continuous field with k boundaries,
// or null.
PmmlPredicate* binRange(int version, const std::string& name, const DcFieldsInformation::ValueList& b, std::int32_t lo,
                        std::int32_t hi) {
  // k boundaries cut the field into bins 0 to k: bin 0 lies below b[0], bin i covers b[i-1] up to
  // but not including b[i], and bin k starts at b[k-1]. With boundaries 10, 20, 30, the range 1..2
  // becomes >= 10 and < 30, 0..1 becomes < 20, and 3..3 becomes >= 30. lo may be at most k,
  // because b[lo - 1] is read.
  const auto k = static_cast<std::int32_t>(b.size());
  if (k == 0 || lo < 0 || hi < lo) return nullptr;
  // The range covers every bin, so there is no bound to write.
  if (lo == 0 && hi >= k) return new TruePredicate(version);
  if (lo == 0) return simple(version, name, b[static_cast<std::size_t>(hi)], SimplePredicate::LESS_THAN);
  if (hi >= k) return simple(version, name, b[static_cast<std::size_t>(lo - 1)], SimplePredicate::GREATER_OR_EQUAL);
  auto* both = new CompoundPredicate(version, CompoundPredicate::AND);
  both->add(simple(version, name, b[static_cast<std::size_t>(lo - 1)], SimplePredicate::GREATER_OR_EQUAL));
  both->add(simple(version, name, b[static_cast<std::size_t>(hi)], SimplePredicate::LESS_THAN));
  return both;
}

// Rule text of a bin range (appended); false when it has no text.
bool binRangeText(std::string& text, const std::string& name, const DcFieldsInformation::ValueList& b, std::int32_t lo,
                  std::int32_t hi) {
  // Uses the same bin rule as binRange, so the cases must stay in step: with boundaries 10, 20, 30
  // the range 1..2 of a field x reads "(10=<x<30)".
  const auto k = static_cast<std::int32_t>(b.size());
  if (k == 0 || lo < 0 || hi < lo) return false;
  if (lo == 0 && hi >= k)
    text += "(" + name + "=*)";
  else if (lo == 0)
    text += "(" + name + "<" + b[static_cast<std::size_t>(hi)] + ")";
  else if (hi >= k)
    text += "(" + name + ">=" + b[static_cast<std::size_t>(lo - 1)] + ")";
  else
    text += "(" + b[static_cast<std::size_t>(lo - 1)] + "=<" + name + "<" + b[static_cast<std::size_t>(hi)] + ")";
  return true;
}

}  // namespace

// ---- True ----

PmmlPredicate* DecisionTreeTruePredicate::pmmlWritePredicateInfo(const DcFieldsInformation&, int version) const {
  return new TruePredicate(version);
}

void DecisionTreeTruePredicate::jsonSerializePredInfo(Json::Value& out) const {
  out = Json::Value(Json::objectValue);
  out["PredicateType"] = "TruePredicate";
}

bool DecisionTreeTruePredicate::jsonDeserializePredInfo(const Json::Value& in) {
  return memberIs(in, "PredicateType", "TruePredicate");
}

// ---- equality ----

int DecisionTreeEqualSimplePredicate::test(double value) const {
  // NaN marks a missing value; it has to be caught first, since a comparison with it would come
  // out as a plain mismatch.
  if (std::isnan(value)) return -1;
  return std::fabs(static_cast<double>(m_code) - value) < kDtEpsilon ? 1 : 0;
}

PmmlPredicate* DecisionTreeEqualSimplePredicate::pmmlWritePredicateInfo(const DcFieldsInformation& info,
                                                                        int version) const {
  const std::string& name = info.getFieldName(m_field);
  // The null code is handled before anything else, because it names neither a category nor a bin.
  if (isNullCode(info, m_field, m_code)) return simple(version, name, "NULL", SimplePredicate::IS_MISSING);
  if (!info.isContinuous(m_field))
    return simple(version, name, info.getFieldValue(m_field, m_code), SimplePredicate::EQUAL);
  // For a continuous field the code is a bin number, so equality turns into the bounds of that
  // single bin: with boundaries 10 and 20, code 1 is >= 10 and < 20.
  return binRange(version, name, boundaries(info, m_field), m_code, m_code);
}

void DecisionTreeEqualSimplePredicate::jsonSerializePredInfo(Json::Value& out) const {
  writeSimple(out, m_field, "EQUAL");
  out[StaticString("FieldValue")] = m_code;
}

bool DecisionTreeEqualSimplePredicate::jsonDeserializePredInfo(const Json::Value& in) {
  return readSimple(in, "EQUAL", m_field) && readInt(in, "FieldValue", m_code);
}

void DecisionTreeEqualSimplePredicate::genPredicate(std::string& text, const DcFieldsInformation& info) const {
  const std::string& name = info.getFieldName(m_field);
  const bool nullCode = isNullCode(info, m_field, m_code);
  if (!info.isContinuous(m_field)) {
    text =
        "(" + name + "=" + (nullCode ? DcFieldsInformation::unknownText() : info.getFieldValue(m_field, m_code)) + ")";
    return;
  }
  const auto& b = boundaries(info, m_field);
  if (nullCode) {
    text += "(" + name + "=$Unknown$)";
    return;
  }
  if (b.empty()) {
    text = std::string(1, ')');  // one character; avoids a GCC 12 -Wrestrict false alarm at -O3
    return;
  }
  const auto k = static_cast<std::int32_t>(b.size());
  if (m_code > 0 && m_code < k) text.clear();
  binRangeText(text, name, b, m_code, m_code);
}

// ---- less than / greater or equal ----

namespace {
// The operator of a threshold predicate in the JSON model, the PMML model and
// the rule texts.
template <ThresholdSide Side>
struct ThresholdOperator;
template <>
struct ThresholdOperator<ThresholdSide::Below> {
  // createFromJson and readSimple compare against these words, so changing one here means changing
  // the factory too, and stored models with the earlier word would no longer load.
  static constexpr const char* json = "LESSTHAN";
  static constexpr int pmml = SimplePredicate::LESS_THAN;
  static constexpr const char* rule = "<";
};
template <>
struct ThresholdOperator<ThresholdSide::AtOrAbove> {
  static constexpr const char* json = "GREATEROREQUAL";
  static constexpr int pmml = SimplePredicate::GREATER_OR_EQUAL;
  static constexpr const char* rule = ">=";
};
}  // namespace

template <ThresholdSide Side>
int DecisionTreeThresholdPredicate<Side>::test(double value) const {
  if (std::isnan(value)) return -1;
  // Both sides share one comparison, so a value that is not missing passes exactly one of the two.
  // With threshold 5 the value 5 is not below it: Below gives 0 and AtOrAbove gives 1.
  return (value < m_threshold) == (Side == ThresholdSide::Below) ? 1 : 0;
}

template <ThresholdSide Side>
PmmlPredicate* DecisionTreeThresholdPredicate<Side>::pmmlWritePredicateInfo(const DcFieldsInformation& info,
                                                                            int version) const {
  // The full number text is used here, as a rounded threshold could send a row near it to the
  // other branch when the model is read back.
  return simple(version, info.getFieldName(m_field), pmmlNumber(m_threshold), ThresholdOperator<Side>::pmml);
}

template <ThresholdSide Side>
void DecisionTreeThresholdPredicate<Side>::jsonSerializePredInfo(Json::Value& out) const {
  writeSimple(out, m_field, ThresholdOperator<Side>::json);
  out["FieldValue"] = m_threshold;
}

template <ThresholdSide Side>
bool DecisionTreeThresholdPredicate<Side>::jsonDeserializePredInfo(const Json::Value& in) {
  return readSimple(in, ThresholdOperator<Side>::json, m_field) && readDouble(in, "FieldValue", m_threshold);
}

template <ThresholdSide Side>
void DecisionTreeThresholdPredicate<Side>::genPredicate(std::string& text, const DcFieldsInformation& info) const {
  // The short number keeps six significant digits, so 1234567 shows as 1.23457e+06. That suits a
  // rule shown to people, not one read back as a threshold.
  text = "(" + info.getFieldName(m_field) + ThresholdOperator<Side>::rule + dtShortNumber(m_threshold) + ")";
}

// The member templates are defined in this source file, so both sides are instantiated here for
// other sources to link against.
template class DecisionTreeThresholdPredicate<ThresholdSide::Below>;
template class DecisionTreeThresholdPredicate<ThresholdSide::AtOrAbove>;

// ---- OR ----

namespace {
// Members an OR takes between two looks at the cancel.
constexpr std::size_t kMembersPerPoll = std::size_t{1} << 16;
// Members from which an OR's equalities go into its arena (whose first
// block is 64 KB: a few members would leave most of it unused).
constexpr std::size_t kMembersInArena = 4096;
}  // namespace

// Members can come from two places. Those in the arena are only destructed, the others are
// deleted. This happens in the destructor body because the arena itself is released after it, and
// each member must still be alive when asked for its allocator.
DecisionTreeORCompoundPredicate::~DecisionTreeORCompoundPredicate() {
  for (auto* m : m_members) {
    if (m_memberArena != nullptr && &m->allocator() == m_memberArena.get())
      m->~DecisionTreeEqualSimplePredicate();  // its piece returns with the arena
    else
      delete m;
  }
}

// The arena is made on first use, so an OR with few members never pays for its first block.
PrefixTreeArena& DecisionTreeORCompoundPredicate::memberArena() {
  if (m_memberArena == nullptr) m_memberArena = std::make_unique<PrefixTreeArena>(allocator());
  return *m_memberArena;
}

// Negative codes count as missing. The binary search needs m_codes in ascending order.
int DecisionTreeORCompoundPredicate::test(int code) const {
  if (code < 0) return -1;
  return std::binary_search(m_codes.begin(), m_codes.end(), code) ? 1 : 0;
}

int DecisionTreeORCompoundPredicate::test(double value) const {
  if (std::isnan(value)) return -1;
  // Each stored code is shifted up by 0.1, so a value equal to a code, or a rounding error above
  // it, still finds that code's entry. For codes 3 and 7, the value 3.0 finds 3.1 at distance 0.1
  // and matches, while 4.0 finds 7.1 at distance 3.1 and does not.
  const auto it = std::lower_bound(m_shiftedCodes.begin(), m_shiftedCodes.end(), value);
  return (it != m_shiftedCodes.end() && *it - value <= 0.5) ? 1 : 0;
}

int DecisionTreeORCompoundPredicate::test(unsigned row, const std::vector<const double*>& cols) const {
  const std::int32_t field = getFieldID();
  // An empty OR, a field outside the columns and a column that is absent all count as missing, so
  // a surrogate can go on to its next member. The row itself is not checked and must lie inside
  // the column.
  if (field < 0 || static_cast<std::size_t>(field) >= cols.size() || cols[static_cast<std::size_t>(field)] == nullptr)
    return -1;
  return test(cols[static_cast<std::size_t>(field)][row]);
}

std::int32_t DecisionTreeORCompoundPredicate::getFieldID() const {
  return m_members.empty() ? -1 : m_members.front()->m_field;
}

DecisionTreePredicateBase* DecisionTreeORCompoundPredicate::clone() const {
  std::unique_ptr<DecisionTreeORCompoundPredicate> copy(makeIn<DecisionTreeORCompoundPredicate>(allocator()));
  // the members' copies in the copy's own arena
  std::vector<int> codes;
  codes.reserve(m_members.size());
  // Codes are taken from the members rather than from m_codes, which keeps the member order, and
  // with it the order of the written texts, in the copy.
  for (const DecisionTreeEqualSimplePredicate* m : m_members) codes.push_back(m->m_code);
  if (!codes.empty()) copy->appendEqualities(getFieldID(), codes);
  return copy.release();
}

// Takes ownership only when it returns true; otherwise the caller still has to free the predicate.
// Members must be equalities on one field, the field of the first member. The codes go to the end
// unsorted, so sortCodes has to run before any test.
bool DecisionTreeORCompoundPredicate::adopt(DecisionTreePredicateBase* predicate) {
  auto* eq = dynamic_cast<DecisionTreeEqualSimplePredicate*>(predicate);
  if (eq == nullptr) return false;
  if (!m_members.empty() && eq->m_field != getFieldID()) return false;
  m_codes.push_back(eq->m_code);
  m_shiftedCodes.push_back(static_cast<double>(eq->m_code) + 0.1);
  m_members.push_back(eq);
  return true;
}

void DecisionTreeORCompoundPredicate::sortCodes() {
  std::sort(m_codes.begin(), m_codes.end());
  std::sort(m_shiftedCodes.begin(), m_shiftedCodes.end());
}

// Unlike adopt, this keeps the code lists sorted after each call, at the cost of an insertion into
// both. It suits single additions; appendEqualities is the way for many. Ownership passes only
// when the result is true.
bool DecisionTreeORCompoundPredicate::appendPredicate(DecisionTreePredicateBase* predicate) {
  auto* eq = dynamic_cast<DecisionTreeEqualSimplePredicate*>(predicate);
  if (eq == nullptr) return false;
  if (!m_members.empty() && eq->m_field != getFieldID()) return false;
  optimize(eq->m_code);
  m_members.push_back(eq);
  return true;
}

void DecisionTreeORCompoundPredicate::appendEqualities(std::int32_t field, const std::vector<int>& codes) {
  // With room reserved for all codes up front, the three push_backs in adopt do not reallocate
  // inside the loop.
  m_members.reserve(m_members.size() + codes.size());
  m_codes.reserve(m_codes.size() + codes.size());
  m_shiftedCodes.reserve(m_shiftedCodes.size() + codes.size());
  for (std::size_t i = 0; i < codes.size(); ++i) {
    // The first poll comes at index 65535, so smaller lists run without one. It sits before the
    // member is made, when no member is waiting for an owner.
    if (i % kMembersPerPoll == kMembersPerPoll - 1) kibPollCancel();
    // The size of this one call decides the place: from 4096 codes the members go into the arena,
    // below that into the predicate's allocator. One OR may therefore hold both kinds.
    DecisionTreeEqualSimplePredicate* eq = makeIn<DecisionTreeEqualSimplePredicate>(
        codes.size() >= kMembersInArena ? memberArena() : allocator(), field, codes[i]);
    // Frees a member that was not taken in the way that fits its place, by the same test as the
    // destructor.
    const auto release = [&] {
      if (&eq->allocator() == m_memberArena.get())
        eq->~DecisionTreeEqualSimplePredicate();
      else
        delete eq;
    };
    bool taken = false;
    try {
      taken = adopt(eq);
    } catch (...) {
      release();
      throw;
    }
    // A refused code, which happens when `field` differs from that of the members already present,
    // is dropped without an error.
    if (!taken) release();
  }
  // One sort at the end replaces an ordered insertion per code, which would move the tail of both
  // lists each time.
  sortCodes();
}

// Inserts the code into both lists at its sorted position: 2 added to 1, 3 gives 1, 2, 3.
// Duplicates are kept, the new one after its equals.
void DecisionTreeORCompoundPredicate::optimize(std::int32_t code) {
  m_codes.insert(std::upper_bound(m_codes.begin(), m_codes.end(), code), code);
  const double shifted = static_cast<double>(code) + 0.1;
  m_shiftedCodes.insert(std::upper_bound(m_shiftedCodes.begin(), m_shiftedCodes.end(), shifted), shifted);
}

PmmlPredicate* DecisionTreeORCompoundPredicate::pmmlWritePredicateInfo(const DcFieldsInformation& info,
                                                                       int version) const {
  const std::int32_t field = getFieldID();
  if (m_members.empty()) return nullptr;
  if (!info.isContinuous(field)) {
    auto result = std::make_unique<CompoundPredicate>(version, CompoundPredicate::OR);
    for (const auto& m : m_members) {
      PmmlPredicate* p = m->pmmlWritePredicateInfo(info, version);
      // One member without a PMML form voids the whole OR, since leaving it out would narrow the
      // set of rows that match.
      if (p == nullptr) return nullptr;
      result->add(p);
    }
    return result.release();
  }
  const std::string& name = info.getFieldName(field);
  const auto& b = boundaries(info, field);
  if (b.empty()) return nullptr;
  // Bins are written as one range from the smallest to the largest code, which the sorted list has
  // at its ends.
  std::int32_t lo = m_codes.front();
  std::int32_t hi = m_codes.back();
  bool withNull = false;
  if (isNullCode(info, field, hi)) {
    withNull = true;
    // Searching from the back skips repeated null codes and finds the largest real bin. When there
    // is none, the OR consists of the missing test alone.
    auto it = std::find_if(m_codes.rbegin(), m_codes.rend(), [hi](std::int32_t c) { return c != hi; });
    if (it == m_codes.rend()) return simple(version, name, "NULL", SimplePredicate::IS_MISSING);
    hi = *it;
    lo = std::min(lo, hi);
  }
  PmmlPredicate* bound = binRange(version, name, b, lo, hi);
  if (bound == nullptr) return nullptr;
  // A range between two boundaries stays inside the or, with or without the
  // missing member; a one-sided bound stands alone when no null code is among
  // the codes.
  const bool between = lo > 0 && hi < static_cast<std::int32_t>(b.size());
  // With boundaries 10, 20, 30: codes 0 and 1 give a bare < 20, codes 1 and 2 give an OR around >=
  // 10 and < 30, and codes 0 and 1 with the null code give an OR of the missing test and < 20.
  if (!withNull && !between) return bound;
  auto* result = new CompoundPredicate(version, CompoundPredicate::OR);
  if (withNull) result->add(simple(version, name, "NULL", SimplePredicate::IS_MISSING));
  result->add(bound);
  return result;
}

void DecisionTreeORCompoundPredicate::jsonSerializePredInfo(Json::Value& out) const {
  out = Json::Value(Json::objectValue);
  out["PredicateType"] = "CompoundPredicate";
  out["FieldPredID"] = getFieldID();
  out["DecisionTreeJsonBooleanOperator"] = "OR";
  // the members in place: what a cancel leaves is all in the caller's
  // document
  Json::Value& list = out["Predicates"] = Json::Value(Json::arrayValue);
  for (std::size_t i = 0; i < m_members.size(); ++i) {
    if (i % kMembersPerPoll == kMembersPerPoll - 1) kibPollCancel();
    m_members[i]->jsonSerializePredInfo(list.append(Json::Value()));
  }
}

bool DecisionTreeORCompoundPredicate::jsonDeserializePredInfo(const Json::Value& in) {
  if (!memberIs(in, "PredicateType", "CompoundPredicate") || !memberIs(in, "DecisionTreeJsonBooleanOperator", "OR"))
    return false;
  const Json::Value* list = jsonMember(in, "Predicates");
  // A list of fewer than two members is refused.
  if (list == nullptr || !list->isArray() || list->size() < 2) return false;
  for (Json::ArrayIndex i = 0; i < list->size(); ++i) {
    if (i % kMembersPerPoll == kMembersPerPoll - 1) kibPollCancel();
    DecisionTreePredicateBase* p = createFromJson((*list)[i], allocator());
    // createFromJson can return any kind of predicate, and adopt refuses those that are not
    // equalities on the common field. A refused one still belongs to this loop and is deleted
    // here; the members taken earlier stay with the OR, whose codes are sorted before leaving.
    if (p == nullptr || !adopt(p)) {
      delete p;
      sortCodes();
      return false;
    }
  }
  sortCodes();
  std::int32_t field = 0;
  // The field is written both on the OR and in its members, and a text where the two disagree is
  // refused.
  return readInt(in, "FieldPredID", field) && field == getFieldID();
}

void DecisionTreeORCompoundPredicate::genPredicate(std::string& text, const DcFieldsInformation& info) const {
  const std::int32_t field = getFieldID();
  // Categories are listed one by one: codes standing for red and blue of a field color give
  // "((color=red)||(color=blue))".
  if (!info.isContinuous(field)) {
    text = std::string(1, '(');  // one character; avoids a GCC 12 -Wrestrict false alarm at -O3
    for (std::size_t i = 0; i < m_members.size(); ++i) {
      std::string one;
      m_members[i]->genPredicate(one, info);
      if (i > 0) text += "||";
      text += one;
    }
    text += ")";
    return;
  }
  text.clear();
  if (m_codes.empty()) return;
  const std::string& name = info.getFieldName(field);
  const auto& b = boundaries(info, field);
  std::int32_t lo = m_codes.front();
  std::int32_t hi = m_codes.back();
  bool withNull = false;
  if (isNullCode(info, field, hi)) {
    auto it = std::find_if(m_codes.rbegin(), m_codes.rend(), [hi](std::int32_t c) { return c != hi; });
    if (it == m_codes.rend()) {
      text = "(" + name + "=$Unknown$)";
      return;
    }
    withNull = true;
    text = "((" + name + "=$Unknown)||";
    hi = *it;
    lo = std::min(lo, hi);
  }
  if (b.empty()) {
    // Without boundaries a bin has no text, so a part already begun for the null code is dropped
    // as well.
    text.clear();
    return;
  }
  binRangeText(text, name, b, lo, hi);
  if (withNull) text += ")";
}

// ---- surrogate ----

DecisionTreeSurrogateCompoundPredicate::~DecisionTreeSurrogateCompoundPredicate() {
  for (auto* m : m_members) delete m;
}

// The first member that can decide gives the answer, so member order is priority: the main split
// first, its substitutes after it. -1 comes back when every member finds its value missing, or
// when there are none.
int DecisionTreeSurrogateCompoundPredicate::test(unsigned row, const std::vector<const double*>& cols) const {
  for (const auto& m : m_members) {
    const int r = m->test(row, cols);
    if (r != -1) return r;
  }
  return -1;
}

std::int32_t DecisionTreeSurrogateCompoundPredicate::getFieldID() const {
  return m_members.empty() ? -1 : m_members.front()->getFieldID();
}

DecisionTreePredicateBase* DecisionTreeSurrogateCompoundPredicate::clone() const {
  std::unique_ptr<DecisionTreeSurrogateCompoundPredicate> copy(
      makeIn<DecisionTreeSurrogateCompoundPredicate>(allocator()));
  for (const auto& m : m_members) {
    DecisionTreePredicateBase* c = m->clone();
    // A member that cannot be copied fails the whole copy; the copies made so far are freed with
    // `copy`.
    if (c == nullptr) return nullptr;
    copy->appendPredicate(c);
  }
  return copy.release();
}

// Accepts any predicate but null, nested compounds included, and owns it from then on. Callers add
// members in order of priority.
bool DecisionTreeSurrogateCompoundPredicate::appendPredicate(DecisionTreePredicateBase* predicate) {
  if (predicate == nullptr) return false;
  m_members.push_back(predicate);
  return true;
}

PmmlPredicate* DecisionTreeSurrogateCompoundPredicate::pmmlWritePredicateInfo(const DcFieldsInformation& info,
                                                                              int version) const {
  auto result = std::make_unique<CompoundPredicate>(version, CompoundPredicate::SURROGATE);
  for (const auto& m : m_members) {
    PmmlPredicate* p = m->pmmlWritePredicateInfo(info, version);
    // A member without a PMML form is left out instead of failing the whole, as happens in an OR:
    // the remaining members can still decide. The result is null only when none is left.
    if (p != nullptr) result->add(p);
  }
  if (result->m_children.empty()) return nullptr;
  return result.release();
}

void DecisionTreeSurrogateCompoundPredicate::jsonSerializePredInfo(Json::Value& out) const {
  out = Json::Value(Json::objectValue);
  out["PredicateType"] = "CompoundPredicate";
  out["DecisionTreeJsonBooleanOperator"] = "SURROGATE";
  Json::Value list(Json::arrayValue);
  for (const auto& m : m_members) {
    Json::Value one;
    m->jsonSerializePredInfo(one);
    list.append(std::move(one));
  }
  out["Predicates"] = std::move(list);
}

bool DecisionTreeSurrogateCompoundPredicate::jsonDeserializePredInfo(const Json::Value& in) {
  if (!memberIs(in, "PredicateType", "CompoundPredicate") ||
      !memberIs(in, "DecisionTreeJsonBooleanOperator", "SURROGATE"))
    return false;
  const Json::Value* list = jsonMember(in, "Predicates");
  if (list == nullptr || !list->isArray() || list->size() < 2) return false;
  for (Json::ArrayIndex i = 0; i < list->size(); ++i) {
    DecisionTreePredicateBase* p = createFromJson((*list)[i], allocator());
    // Members read before the failure already belong to this object and are freed by its
    // destructor.
    if (p == nullptr) return false;
    appendPredicate(p);
  }
  return true;
}

void DecisionTreeSurrogateCompoundPredicate::genPredicate(std::string& text, const DcFieldsInformation& info) const {
  // The rule text names the first member alone, and `text` stays unchanged when there are no
  // members.
  if (!m_members.empty()) m_members.front()->genPredicate(text, info);
}

// ---- factory ----

DecisionTreePredicateBase* DecisionTreePredicateBase::createFromJson(const Json::Value& in, qtk::allocator& a) {
  // Holds the new object until it has read itself, so a failed read frees it along with the
  // members it had taken.
  std::unique_ptr<DecisionTreePredicateBase> p;
  if (memberIs(in, "PredicateType", "CompoundPredicate")) {
    if (memberIs(in, "DecisionTreeJsonBooleanOperator", "OR"))
      p.reset(makeIn<DecisionTreeORCompoundPredicate>(a));
    else if (memberIs(in, "DecisionTreeJsonBooleanOperator", "SURROGATE"))
      p.reset(makeIn<DecisionTreeSurrogateCompoundPredicate>(a));
    else
      return nullptr;
  } else if (memberIs(in, "PredicateType", "SimplePredicate")) {
    if (memberIs(in, "Operator", "EQUAL"))
      p.reset(makeIn<DecisionTreeEqualSimplePredicate>(a));
    else if (memberIs(in, "Operator", "LESSTHAN"))
      p.reset(makeIn<DecisionTreeLessThanSimplePredicate>(a));
    else if (memberIs(in, "Operator", "GREATEROREQUAL"))
      p.reset(makeIn<DecisionTreeGreaterOrEqualSimplePredicate>(a));
    else
      return nullptr;
  } else if (memberIs(in, "PredicateType", "TruePredicate")) {
    // This type has nothing further to read; its one member was matched by the condition above.
    return makeIn<DecisionTreeTruePredicate>(a);
  } else {
    return nullptr;
  }
  // Each type checks its own words again and loads its fields, and a compound comes back to this
  // factory for its members. Null therefore means that some part of the text was not accepted.
  if (!p->jsonDeserializePredInfo(in)) return nullptr;
  return p.release();
}

}  // namespace ZFN_KIB
