// Fits one multi-class model on a training-data record with the
// ENET_LAMBDA (default 0, at least 0) and ENET_ALPHA (default 0, 0 to 1) of a
// parameter table: METHOD 0 by L-BFGS over the softmax objective (reference
// class K - 1, its coefficients 0; Wolfe line search, ConvStrict with
// objective tolerance 1e-5 and gradient tolerance EXIT_THRESHOLD), METHOD 1
// by elastic-net coordinate descent. The model's coefficients are on the
// input scale (standardization undone); a standardized-scale copy is kept.
// A final fit whose objective or coefficients are not finite raises
// ERR_KIB_COMM_NOT_CONVERGENCE (a search candidate scores as invalid). Fewer than two classes give the zero model.
//
// Include Utilities/EigenCommon/EigenCommon.h first (this header needs Eigen).
#pragma once

#include <memory>

#include "Classification/LogisticRegressionMultipleClass/MCLRRecords.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {
namespace mclr {

class MCLRModelTrainer {
public:
  struct Args {
    MCLRArgs* args = nullptr;
  };

  explicit MCLRModelTrainer(qtk::allocator& allocator) : m_allocator(allocator) {}

  // finalFit: store the lambda and alpha used into args (they feed the
  // statistics); inside the search they stay local.
  std::unique_ptr<MCLRModel> operator()(const MCLRTrainData& data, const KoltCommonObjects::InternalTable* params,
                                        const Args& args, std::size_t threads, bool finalFit) const;

private:
  qtk::allocator& m_allocator;
};

}  // namespace mclr
}  // namespace ZFN_KIB
