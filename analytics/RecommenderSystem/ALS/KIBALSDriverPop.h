// ALS_ANY: trains an alternating-least-squares recommender on (USER, ITEM,
// RESPONSE) rows (integer or text identifiers, integer or double ratings;
// HAS_ID = 1: a leading ID column), after the optional parameter search, and
// writes MODEL_METADATA, MODEL_MAP, MODEL_FACTORS and ITERATION_INFORMATION.
// Rows with a null user, item or rating are passed over; the input tables
// are only read.
#pragma once

#include <qtk/allocator.h>

namespace KoltCommonObjects {
class InternalTable;
}
namespace tulm {
struct ZFNProgressIndicator;
}

namespace ZFN_KIB {

class KIBALSDriverPop {
public:
  using Table = KoltCommonObjects::InternalTable;
  KIBALSDriverPop(qtk::allocator& allocator, Table* data, Table* params, Table* metadata, Table* map, Table* factors,
                  Table* iterInfo, Table* statistics, Table* cvParameters, tulm::ZFNProgressIndicator* progress);
  void execute();

private:
  template <class UserId, class ItemId>
  void execute_(const Table* data, bool intRating);

  qtk::allocator& m_allocator;
  Table* m_data;
  Table* m_params;
  Table* m_metadata;
  Table* m_map;
  Table* m_factors;
  Table* m_iterInfo;
  Table* m_statistics;
  Table* m_cvParameters;
  tulm::ZFNProgressIndicator* m_progress;
  int m_threads = 1;
};

}  // namespace ZFN_KIB
