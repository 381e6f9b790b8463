// One-way analysis of variance of a value by a group label with post hoc
// pairwise comparisons (catalogue function ANOVAONEWAY).
#pragma once

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

// The whole call over the five tables: DATA, PARAMETERS, STATISTICS, ANOVA,
// MULTIPLE_COMPARISON. Raises on failure with the output tables unwritten.
void runOneWayAnova(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
                    KoltCommonObjects::InternalTable* stats, KoltCommonObjects::InternalTable* anova,
                    KoltCommonObjects::InternalTable* multi);

}  // namespace ZFN_KIB
