// Rules straight from the frequent item sets, level by level from the pairs
// up. Pairs {a, b} (head a ascending, then b): a => b, then b => a. Longer
// sets in store order: with MAX_CONSEQUENT 1, for each position p the set
// without its p-th item => that item; otherwise for each mask 1 .. 2^(k-1)-1
// (bit b puts item b into P, the rest into Q) P => Q when |Q| <= M, then
// Q => P when |P| <= M, a mask with min(|P|, |Q|) > M being passed over.
// confidence = support(set) / support(antecedent), lift = confidence /
// support(consequent); both thresholds inclusive, NaN fails; the restriction
// filter tests the antecedent first.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "AssociationRules/Apriori/FreqItemSets.h"
#include "AssociationRules/Common/RestrictItems.h"
#include "AssociationRules/Common/RuleTables.h"

namespace ZFN_KIB {

class TimeOutWatcher;

// Writes the rules of every level from the pairs on; `names` are the texts
// by new item number.
void genAssociationRules(const FreqItemSetsRep& rep, const RulesMiningFilter& filter, const RestrictItems& restrict,
                         std::span<const std::string> names, RuleWriter& out, const TimeOutWatcher* watcher);

}  // namespace ZFN_KIB
