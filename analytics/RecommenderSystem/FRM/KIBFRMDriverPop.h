// Training of the factorized regression model (FRMTRAIN, FRMTRAIN_ANY):
// DATA (optional ID, USER, ITEM, features..., rating), USER_INFO and
// ITEM_INFO (id, features...; or no columns), PARAMETERS; writes
// MODEL_METADATA, MODEL, MODEL_FACTORS, ITER_INFO and, with a parameter
// search, STATISTICS and CV_PARAMETERS. The input tables are only read.
#pragma once

namespace KoltCommonObjects {
class InternalTable;
}
namespace qtk {
class allocator;
}
namespace tulm {
struct ZFNProgressIndicator;
}

namespace ZFN_KIB {

class KIBFRMDriverPop {
public:
  using Table = KoltCommonObjects::InternalTable;
  // The search's fold reports go to `progress` (may be none); the
  // allocator is the call's sub-allocator.
  KIBFRMDriverPop(qtk::allocator& allocator, Table* data, Table* userInfo, Table* itemInfo, Table* parameters,
                  Table* metadata, Table* model, Table* factors, Table* iterInfo, Table* statistics = nullptr,
                  Table* cvParameters = nullptr, tulm::ZFNProgressIndicator* progress = nullptr)
      : m_allocator(allocator),
        m_data(data),
        m_userInfo(userInfo),
        m_itemInfo(itemInfo),
        m_parameters(parameters),
        m_metadata(metadata),
        m_model(model),
        m_factors(factors),
        m_iterInfo(iterInfo),
        m_statistics(statistics),
        m_cvParameters(cvParameters),
        m_progress(progress) {}
  void execute();

private:
  qtk::allocator& m_allocator;
  Table *m_data, *m_userInfo, *m_itemInfo, *m_parameters, *m_metadata, *m_model, *m_factors, *m_iterInfo, *m_statistics,
      *m_cvParameters;
  tulm::ZFNProgressIndicator* m_progress;
};

}  // namespace ZFN_KIB
