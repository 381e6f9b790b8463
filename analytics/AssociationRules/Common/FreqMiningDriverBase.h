// What the Apriori drivers share: their four tables (data, parameters, rule
// table, model table), the type checks of data, parameter and model tables,
// the eleven common parameters and the PMML road (the frequent item sets
// copied into an AssociationModel, whose rules are filtered into the rule
// tables and whose document fills the model table).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AssociationRules/Common/Baskets.h"
#include "AssociationRules/Common/RestrictItems.h"
#include "AssociationRules/Common/RuleTables.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

template <class T>
class KibParameters;

// The common parameters, read by FreqMiningDriverBase::getArguments.
struct FreqMiningArguments {
  std::int32_t maxItemLength = 5;
  std::int32_t maxConsequent = 100;
  std::int32_t pmmlExport = 0;
  std::int32_t isUsePrefixTree = 0;
  std::int32_t lhsIsComplementaryRhs = 0;
  std::int32_t rhsIsComplementaryLhs = 0;
  std::int32_t timeout = 3600;
  double minSupport = 0.0;
  double minConfidence = 0.0;
  double minLift = 0.0;
  double ubiquitous = 2.0;

  RulesMiningFilter filter() const {
    return {maxConsequent, lhsIsComplementaryRhs, rhsIsComplementaryLhs, minConfidence, minLift};
  }
};

// Frequent item sets handed to the PMML road: per level (1 item, 2 items,
// ...) the sets in store order as ascending model item ids (basket item
// number + 1) with their supports and, where the miner counted them, their
// transaction counts (the model's confidences then come from the counts),
// in the call's allocator.
struct PmmlItemSetLevel {
  explicit PmmlItemSetLevel(qtk::allocator& allocator) : ids(allocator), supports(allocator), counts(allocator) {}
  std::uint32_t length = 0;
  qtk::vector<std::uint32_t> ids;  // length ids per set
  qtk::vector<double> supports;
  qtk::vector<double> counts;  // one per set, or empty
};

class AssociationModel;
class PmmlDataDictionary;

class FreqMiningDriverBase {
public:
  FreqMiningDriverBase(const KoltCommonObjects::InternalTable* data, const KoltCommonObjects::InternalTable* params,
                       KoltCommonObjects::InternalTable* rules, KoltCommonObjects::InternalTable* model)
      : m_data(data), m_params(params), m_rules(rules), m_model(model) {}
  virtual ~FreqMiningDriverBase() = default;

protected:
  // data "[IS][IS]", parameters "SIdS", model "IS" when present.
  void tableTypeCheck() const;
  // Registers the eleven parameters with their defaults and checks (in this
  // order, so the first invalid one is reported) and reads them.
  static FreqMiningArguments getArguments(KibParameters<int>& ip, KibParameters<double>& dp);

  // The PMML road. `itemNames`: every item of the data in basket order;
  // `levels`: the counted levels (stops before the first empty one).
  // Writes the kept rules into `out` and the document into the model table
  // (one row for pmmlExport 1, pieces of 5000 characters for 2). The model
  // and everything it holds live in `allocator`, the call's.
  void pmmlRoad(const std::string& algorithm, const ItemNames& itemNames, const std::vector<PmmlItemSetLevel>& levels,
                std::uint32_t transactions, const FreqMiningArguments& args, std::int32_t maxItemLength,
                std::int32_t maxConsequent, const RulesMiningFilter& extractFilter, const RestrictItems& restrict,
                RuleWriter& out, qtk::allocator& allocator) const;
  // Null for pmmlExport 0; else the dictionary filled from the data table
  // and a new association model of the algorithm made in `allocator` and
  // built with it, which the caller ends with freeAssociationModel.
  AssociationModel* initAssociationModel(const std::int32_t& pmmlExport, const std::string& algorithm,
                                         PmmlDataDictionary& dictionary, qtk::allocator& allocator) const;
  static void freeAssociationModel(AssociationModel* model) noexcept;

  const KoltCommonObjects::InternalTable* m_data;
  const KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_rules;
  KoltCommonObjects::InternalTable* m_model;
};

}  // namespace ZFN_KIB
