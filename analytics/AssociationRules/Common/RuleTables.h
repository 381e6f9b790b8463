// The two forms in which association rules leave a call, and the rule
// thresholds every rule writer receives.
//
// One-table form (rule table "SSddd"): antecedent text, consequent text,
// support, confidence, lift; an item set's text is its item texts in set
// order joined by "&" (an "&" inside an item text is not escaped).
// Three-table form: statistics "Iddd" (rule id, support, confidence, lift)
// and the antecedent and consequent tables "I[IS]" (rule id, item), one row
// per item; rule ids count the rules written before, so the statistics row
// index equals the rule id. Items always go through the column's text
// setter (an integer column stores the integer the text denotes).
//
//   RuleWriter out = RuleWriter::oneTable(rules);        // or threeTables(...)
//   out.write(ante, nAnte, cons, nCons, sup, conf, lift, names);
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <qtk/string.h>

namespace KoltCommonObjects {
class InternalTable;
class ColumnBase;
}  // namespace KoltCommonObjects

namespace ZFN_KIB {

// RULES_MINING_FILTER: the rule thresholds and restriction flags of a call.
struct RulesMiningFilter {
  std::int32_t maxConsequent = 100;
  std::int32_t lhsIsComplementaryRhs = 0;
  std::int32_t rhsIsComplementaryLhs = 0;
  double minConfidence = 0.0;
  double minLift = 0.0;
};

// Text form of an item set: names[items[0]] & names[items[1]] & ...
std::string itemSetText(const std::uint32_t* items, std::size_t n, std::span<const std::string> names);
std::string itemSetText(const std::uint32_t* items, std::size_t n, std::span<const qtk::string> names);

class KibStepCharge;

class RuleWriter {
public:
  static RuleWriter oneTable(KoltCommonObjects::InternalTable* rules);
  static RuleWriter threeTables(KoltCommonObjects::InternalTable* statistics,
                                KoltCommonObjects::InternalTable* antecedents,
                                KoltCommonObjects::InternalTable* consequents);

  // Writes one rule; the item numbers index `names`.
  void write(const std::uint32_t* ante, std::size_t nAnte, const std::uint32_t* cons, std::size_t nCons, double support,
             double confidence, double lift, std::span<const std::string> names);
  void write(const std::uint32_t* ante, std::size_t nAnte, const std::uint32_t* cons, std::size_t nCons, double support,
             double confidence, double lift, std::span<const qtk::string> names);
  // Rules written by this writer.
  std::uint64_t written() const { return m_written; }
  // True for the three-table form.
  bool threeTables() const { return m_stats != nullptr; }
  // Every rule written is charged here (its rows and texts), when given.
  void setCharge(KibStepCharge* charge) { m_charge = charge; }

private:
  RuleWriter() = default;
  template <class Text>
  void writeRule(const std::uint32_t* ante, std::size_t nAnte, const std::uint32_t* cons, std::size_t nCons,
                 double support, double confidence, double lift, std::span<const Text> names);
  template <class Text>
  void items(KoltCommonObjects::InternalTable* t, std::uint64_t& row, std::int32_t id, const std::uint32_t* items,
             std::size_t n, std::span<const Text> names);

  KoltCommonObjects::InternalTable* m_rules = nullptr;
  KoltCommonObjects::InternalTable* m_stats = nullptr;
  KoltCommonObjects::InternalTable* m_ante = nullptr;
  KoltCommonObjects::InternalTable* m_cons = nullptr;
  std::uint64_t m_row = 0, m_anteRow = 0, m_consRow = 0, m_written = 0;
  KibStepCharge* m_charge = nullptr;
};

// Item sets whose rule splits can be enumerated: at most 63 items (the split
// masks are 64 bits wide); a longer frequent item set raises
// ERR_KIB_INVALID_VALUE naming its length.
void assertSplittable(std::size_t itemSetLength);

}  // namespace ZFN_KIB
