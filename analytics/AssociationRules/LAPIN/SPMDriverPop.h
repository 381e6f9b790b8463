// Sequential pattern mining (SPM, SPM_ANY, SPM__OVERLOAD_2_2 and its _ANY
// form): data (customer "[IS]", time long date, integer or text, item
// "[IS]"), parameters "SIdS", and either the result table "[IS]ddd"
// (pattern text, support, confidence, lift) or the pattern-items table "IIS"
// (pattern id from 1, event position from 1, event text) and the statistics
// table "Iddd". Patterns in the order the search finds them; the length and
// size limits filter the output only. The search runs in the job LAPINJob
// beside the watchers CancelParallel and TimeoutParallel on one stop flag. A
// time-out ends the search with the patterns found so far (the lift pass
// left out: their lifts stay 0); a cancel keeps them too, and the call then
// fails with the cancel error.
#pragma once

#include <qtk/allocator.h>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class SPMDriverPop {
public:
  // allocator: the call's "KIBSPMAllocator", made by the catalogue method.
  SPMDriverPop(qtk::allocator& allocator, const KoltCommonObjects::InternalTable* data,
               const KoltCommonObjects::InternalTable* params, KoltCommonObjects::InternalTable* result)
      : m_allocator(allocator), m_data(data), m_params(params), m_result(result) {}
  SPMDriverPop(qtk::allocator& allocator, const KoltCommonObjects::InternalTable* data,
               const KoltCommonObjects::InternalTable* params, KoltCommonObjects::InternalTable* patternItems,
               KoltCommonObjects::InternalTable* statistics)
      : m_allocator(allocator), m_data(data), m_params(params), m_items(patternItems), m_stats(statistics) {}
  void execute();

private:
  qtk::allocator& m_allocator;
  const KoltCommonObjects::InternalTable* m_data;
  const KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result = nullptr;
  KoltCommonObjects::InternalTable* m_items = nullptr;
  KoltCommonObjects::InternalTable* m_stats = nullptr;
};

}  // namespace ZFN_KIB
