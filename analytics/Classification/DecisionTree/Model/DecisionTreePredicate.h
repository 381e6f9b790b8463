// Split predicates of decision-tree nodes. A split is a list of predicates,
// one per child: child i receives the rows for which predicate i holds.
// Every test answers 1 (holds), 0 (does not hold) or -1 (cannot decide: a
// missing value, a negative code, or no field).
//
// Scorers test a row over value columns: cols[i] holds field i's values as
// doubles (codes for coded fields, NaN for missing values), each `rows` long;
// a field position outside the columns answers -1.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <qtk/containers.h>

#include "Utilities/PrefixTree/PrefixTreeArena.h"
#include "services/kibPlaced.h"

namespace Json {
class Value;
}

namespace ZFN_KIB {

class DcFieldsInformation;
class PmmlPredicate;

// Tolerance of code comparisons made on doubles.
inline constexpr double kDtEpsilon = 2.220446049250313e-14;

// A predicate lies in the allocator it was made in (makeIn) and knows it, so
// that its copies go there too; `delete` gives its block back to that node.
class DecisionTreePredicateBase : public KibPlaced {
public:
  DecisionTreePredicateBase() = default;
  explicit DecisionTreePredicateBase(qtk::allocator& a) noexcept : m_alloc(&a) {}
  virtual ~DecisionTreePredicateBase() = default;
  DecisionTreePredicateBase(const DecisionTreePredicateBase&) = delete;
  DecisionTreePredicateBase& operator=(const DecisionTreePredicateBase&) = delete;

  virtual int test(int code) const = 0;
  virtual int test(double value) const = 0;
  virtual int test(unsigned row, const std::vector<const double*>& cols) const = 0;
  // A deep copy, or null.
  virtual DecisionTreePredicateBase* clone() const = 0;
  // PMML element of the predicate in naming version `version` (1: the
  // library's short names), or null when the predicate has none.
  virtual PmmlPredicate* pmmlWritePredicateInfo(const DcFieldsInformation& info, int version = 1) const = 0;
  virtual void jsonSerializePredInfo(Json::Value& out) const = 0;
  virtual bool jsonDeserializePredInfo(const Json::Value& in) = 0;
  // Writes the predicate's rule text into `text` (see each class).
  virtual void genPredicate(std::string& text, const DcFieldsInformation& info) const = 0;
  virtual std::int32_t getFieldID() const { return -1; }

  // A P made in `a`, holding it (a compound's lists lie there too).
  template <class P, class... Args>
  static P* makeIn(qtk::allocator& a, Args&&... args) {
    P* p = nullptr;
    if constexpr (std::is_constructible_v<P, qtk::allocator&, Args...>)
      p = new (a) P(a, std::forward<Args>(args)...);
    else
      p = new (a) P(std::forward<Args>(args)...);
    p->m_alloc = &a;
    return p;
  }
  // The allocator the predicate was made in (the host's default one for a
  // predicate made otherwise).
  qtk::allocator& allocator() const noexcept { return *m_alloc; }

  // The predicate of a JSON predicate object, made in `a`, or null (nothing
  // raised).
  static DecisionTreePredicateBase* createFromJson(const Json::Value& in,
                                                   qtk::allocator& a = qtk::allocator::adaptor_allocator());

private:
  qtk::allocator* m_alloc = &qtk::allocator::adaptor_allocator();
};

class DecisionTreeTruePredicate final : public DecisionTreePredicateBase {
public:
  int test(int) const override { return 1; }
  int test(double) const override { return 1; }
  int test(unsigned, const std::vector<const double*>&) const override { return 1; }
  DecisionTreePredicateBase* clone() const override { return makeIn<DecisionTreeTruePredicate>(allocator()); }
  PmmlPredicate* pmmlWritePredicateInfo(const DcFieldsInformation& info, int version = 1) const override;
  void jsonSerializePredInfo(Json::Value& out) const override;
  bool jsonDeserializePredInfo(const Json::Value& in) override;
  void genPredicate(std::string&, const DcFieldsInformation&) const override {}
};

template <class T>
class DecisionTreeSimplePredicate : public DecisionTreePredicateBase {
public:
  explicit DecisionTreeSimplePredicate(std::int32_t field = -1) : m_field(field) {}
  std::int32_t getFieldID() const override { return m_field; }
  int test(unsigned row, const std::vector<const double*>& cols) const override {
    if (m_field < 0 || static_cast<std::size_t>(m_field) >= cols.size() ||
        cols[static_cast<std::size_t>(m_field)] == nullptr)
      return -1;
    return test(cols[static_cast<std::size_t>(m_field)][row]);
  }
  using DecisionTreePredicateBase::test;
  std::int32_t m_field;
};

// Equality with a category or bin code.
class DecisionTreeEqualSimplePredicate final : public DecisionTreeSimplePredicate<int> {
public:
  DecisionTreeEqualSimplePredicate(std::int32_t field = -1, std::int32_t code = 0)
      : DecisionTreeSimplePredicate<int>(field), m_code(code) {}
  int test(int code) const override { return code < 0 ? -1 : (code == m_code ? 1 : 0); }
  int test(double value) const override;
  using DecisionTreeSimplePredicate<int>::test;
  DecisionTreePredicateBase* clone() const override {
    return makeIn<DecisionTreeEqualSimplePredicate>(allocator(), m_field, m_code);
  }
  PmmlPredicate* pmmlWritePredicateInfo(const DcFieldsInformation& info, int version = 1) const override;
  void jsonSerializePredInfo(Json::Value& out) const override;
  bool jsonDeserializePredInfo(const Json::Value& in) override;
  void genPredicate(std::string& text, const DcFieldsInformation& info) const override;
  std::int32_t getCode() const { return m_code; }
  std::int32_t m_code;
};

// The side of its threshold a threshold predicate holds on.
enum class ThresholdSide { Below, AtOrAbove };

// value < threshold (Below) or value >= threshold (AtOrAbove); a code
// answers -1.
template <ThresholdSide Side>
class DecisionTreeThresholdPredicate final : public DecisionTreeSimplePredicate<double> {
public:
  DecisionTreeThresholdPredicate(std::int32_t field = -1, double threshold = 0.0)
      : DecisionTreeSimplePredicate<double>(field), m_threshold(threshold) {}
  int test(int) const override { return -1; }
  int test(double value) const override;
  using DecisionTreeSimplePredicate<double>::test;
  DecisionTreePredicateBase* clone() const override {
    return makeIn<DecisionTreeThresholdPredicate>(allocator(), m_field, m_threshold);
  }
  PmmlPredicate* pmmlWritePredicateInfo(const DcFieldsInformation& info, int version = 1) const override;
  void jsonSerializePredInfo(Json::Value& out) const override;
  bool jsonDeserializePredInfo(const Json::Value& in) override;
  void genPredicate(std::string& text, const DcFieldsInformation& info) const override;
  double m_threshold;
};
extern template class DecisionTreeThresholdPredicate<ThresholdSide::Below>;
extern template class DecisionTreeThresholdPredicate<ThresholdSide::AtOrAbove>;

using DecisionTreeLessThanSimplePredicate = DecisionTreeThresholdPredicate<ThresholdSide::Below>;
using DecisionTreeGreaterOrEqualSimplePredicate = DecisionTreeThresholdPredicate<ThresholdSide::AtOrAbove>;

// OR of equalities on one field. Owns its members.
class DecisionTreeORCompoundPredicate final : public DecisionTreePredicateBase {
public:
  explicit DecisionTreeORCompoundPredicate(qtk::allocator& a = qtk::allocator::adaptor_allocator())
      : DecisionTreePredicateBase(a), m_codes(a), m_shiftedCodes(a), m_members(a) {}
  ~DecisionTreeORCompoundPredicate() override;
  int test(int code) const override;
  int test(double value) const override;
  int test(unsigned row, const std::vector<const double*>& cols) const override;
  DecisionTreePredicateBase* clone() const override;
  PmmlPredicate* pmmlWritePredicateInfo(const DcFieldsInformation& info, int version = 1) const override;
  void jsonSerializePredInfo(Json::Value& out) const override;
  bool jsonDeserializePredInfo(const Json::Value& in) override;
  void genPredicate(std::string& text, const DcFieldsInformation& info) const override;
  std::int32_t getFieldID() const override;
  // Takes an equality on the OR's field (ownership passes on true only).
  bool appendPredicate(DecisionTreePredicateBase* predicate);
  // Equalities of `field` to each of `codes`, in that order, as as many
  // appendPredicate calls would take them (on an OR without members); the
  // codes are ordered once, and the cancel is polled: a category of millions
  // of levels gives millions of members.
  void appendEqualities(std::int32_t field, const std::vector<int>& codes);
  // Puts a member's code in its place among the ordered codes.
  void optimize(std::int32_t code);
  const qtk::vector<std::int32_t>& codes() const { return m_codes; }
  const qtk::vector<DecisionTreeEqualSimplePredicate*>& members() const { return m_members; }

  qtk::vector<std::int32_t> m_codes;                         // ascending
  qtk::vector<double> m_shiftedCodes;                        // code + 0.1, ascending
  qtk::vector<DecisionTreeEqualSimplePredicate*> m_members;  // owned

private:
  // The equalities the OR makes itself in thousands (appendEqualities, its
  // copies) lie in an arena of its allocator that goes back at once:
  // millions of members given back one by one took a good part of a second
  // after a cancel.
  PrefixTreeArena& memberArena();
  std::unique_ptr<PrefixTreeArena> m_memberArena;

  // appendPredicate without ordering the codes (sortCodes does, once).
  bool adopt(DecisionTreePredicateBase* predicate);
  void sortCodes();
};

// A primary predicate followed by substitutes: the first member that can
// decide, decides. Owns its members.
class DecisionTreeSurrogateCompoundPredicate final : public DecisionTreePredicateBase {
public:
  explicit DecisionTreeSurrogateCompoundPredicate(qtk::allocator& a = qtk::allocator::adaptor_allocator())
      : DecisionTreePredicateBase(a), m_members(a) {}
  ~DecisionTreeSurrogateCompoundPredicate() override;
  int test(int) const override { return -1; }
  int test(double) const override { return -1; }
  int test(unsigned row, const std::vector<const double*>& cols) const override;
  DecisionTreePredicateBase* clone() const override;
  PmmlPredicate* pmmlWritePredicateInfo(const DcFieldsInformation& info, int version = 1) const override;
  void jsonSerializePredInfo(Json::Value& out) const override;
  bool jsonDeserializePredInfo(const Json::Value& in) override;
  void genPredicate(std::string& text, const DcFieldsInformation& info) const override;
  std::int32_t getFieldID() const override;
  // Takes any non-null predicate (ownership passes on true only).
  bool appendPredicate(DecisionTreePredicateBase* predicate);
  const qtk::vector<DecisionTreePredicateBase*>& members() const { return m_members; }

  qtk::vector<DecisionTreePredicateBase*> m_members;  // owned, the primary first
};

// The default text form of a double (six significant digits).
std::string dtShortNumber(double v);

}  // namespace ZFN_KIB
