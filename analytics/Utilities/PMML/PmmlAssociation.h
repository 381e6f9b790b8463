// PMML AssociationModel: the store of the Apriori drivers' items and
// frequent item sets, the rule derivation from them, and the writer.
//
// Use: build the model, append items and item sets (grouped by length and
// ascending within a length; item set k has id k + 1) made with addItem /
// makeItemSet, record the counts per length with pushBackImSetsCount /
// pushBackAccCount, fill the statistics record, call genAssociationRules
// once, then write the model in a PmmlDoc. The model owns every item, item
// set and rule; they, their texts and item references and the model's lists
// live in the allocator the model is built with (the adaptor allocator
// without one).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <qtk/containers.h>
#include <qtk/string.h>

#include "Utilities/PMML/Pmml.h"

namespace ZFN_KIB {

class PmmlItem : public PmmlElement {
public:
  PmmlItem(int version, std::uint32_t id, std::string_view value,
           const qtk::stl_allocator<char>& allocator = qtk::stl_allocator<char>())
      : PmmlElement(version), m_id(id), m_value(value, allocator) {}
  int toXML(std::ostream& os) override;
  std::uint32_t m_id;
  qtk::string m_value;
};

class PmmlItemSet : public PmmlElement {
public:
  // itemIds ascending.
  PmmlItemSet(int version, std::uint32_t id, qtk::vector<std::uint32_t> itemIds, double support)
      : PmmlElement(version),
        m_id(id),
        m_numberOfItems(static_cast<std::uint32_t>(itemIds.size())),
        m_items(std::move(itemIds)),
        m_support(support) {}
  int toXML(std::ostream& os) override;
  // Position-wise comparison of the item ids; a prefix is the smaller.
  bool operator<(const PmmlItemSet& other) const;

  std::uint32_t m_id;
  std::uint32_t m_numberOfItems;
  qtk::vector<std::uint32_t> m_items;
  double m_support;
  // The number of transactions holding the set, or below 0 where the model
  // was given supports only; not written.
  double m_count = -1.0;
};

class PmmlAssRule : public PmmlElement {
public:
  PmmlAssRule(int version, std::int32_t id, double support, double confidence, double lift, std::int32_t antecedent,
              std::int32_t consequent)
      : PmmlElement(version),
        m_id(id),
        m_support(support),
        m_confidence(confidence),
        m_lift(lift),
        m_antecedent(antecedent),
        m_consequent(consequent) {}
  int toXML(std::ostream& os) override;
  std::int32_t m_id;
  double m_support, m_confidence, m_lift;
  std::int32_t m_antecedent, m_consequent;  // item-set ids
};

class AssociationModel : public PmmlModel {
public:
  struct Statistics {
    double minimumSupport = 0.0;
    double minimumConfidence = 0.0;
    double minimumLift = 0.0;
    std::int32_t maximumConsequent = 0;
    std::int32_t maximumItemSetLength = 0;
    std::uint32_t numberOfTransactions = 0;
    std::uint32_t numberOfItems = 0;
    std::uint32_t numberOfItemsets = 0;
    std::uint32_t numberOfRules = 0;
  };

  // numberOfMiningFields: the columns of the transaction table. The
  // drivers pass "Instance for association", "associationRules" and the
  // algorithm's name.
  AssociationModel(int version, qtk::allocator* allocator, int numberOfMiningFields, std::string modelName,
                   std::string functionName, std::string algorithmName, PmmlDataDictionary* dictionary);
  ~AssociationModel() override;
  AssociationModel(const AssociationModel&) = delete;
  AssociationModel& operator=(const AssociationModel&) = delete;

  int toXML(std::ostream& os) override;
  // The allocator of the model's objects and lists.
  qtk::allocator& memory() const noexcept {
    return m_allocator != nullptr ? *m_allocator : qtk::allocator::adaptor_allocator();
  }
  // Appends an item made in the model's allocator.
  void addItem(std::uint32_t id, std::string_view value);
  // An item set made in the model's allocator, its item references copied
  // there; the model frees it once it sits in a slot of m_itemSets. `count`:
  // the transactions holding the set, below 0 when only its support is known.
  PmmlItemSet* makeItemSet(std::uint32_t id, const std::uint32_t* items, std::size_t n, double support,
                           double count = -1.0);
  void pushBackImSetsCount(std::uint32_t n) { m_itemSetCounts.push_back(n); }
  void pushBackAccCount(std::uint32_t n) { m_accCounts.push_back(n); }
  // Position (in the whole item-set list) of the stored set equal to
  // `itemSet` among the sets of length `length`, or the end of that
  // length's range when there is none.
  std::size_t find(const PmmlItemSet& itemSet, std::uint32_t length) const;
  // The same for the n ascending item ids at `ids`.
  std::size_t find(const std::uint32_t* ids, std::size_t n, std::uint32_t length) const;
  // Derives the rules from the stored item sets (statistics: minimum
  // confidence, minimum lift, maximum consequent length) and returns how
  // many were added. A rule whose antecedent or consequent set is not
  // stored is skipped. The confidence is the ratio of the transaction
  // counts where both sets have one (exact where it meets the minimum, as
  // the direct rule writers), else the ratio of the supports.
  int genAssociationRules(void* transaction = nullptr);

  Statistics m_stats;
  qtk::vector<PmmlItem*> m_items;        // owned
  qtk::vector<PmmlItemSet*> m_itemSets;  // owned (null slots allowed)
  qtk::vector<std::uint32_t> m_itemSetCounts;
  qtk::vector<std::uint32_t> m_accCounts;
  qtk::list<PmmlAssRule*> m_rules;  // owned
  std::uint32_t m_ruleCount = 0;

private:
  // A T built from args in the model's allocator, and its end.
  template <class T, class... Args>
  T* make(Args&&... args);
  static void destroy(PmmlElement* p) noexcept;
  // Range [first, end) of the item sets of a length, or false.
  bool rangeOf(std::uint32_t length, std::size_t& first, std::size_t& end) const;
  void tryRule(const PmmlItemSet& whole, const qtk::vector<std::uint32_t>& ante, const qtk::vector<std::uint32_t>& cons,
               int& added);
};

}  // namespace ZFN_KIB
