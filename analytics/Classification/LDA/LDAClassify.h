// LDACLASSIFY: scores DATA (INTEGER ID, features in model order) against the
// PRIOR and CLASSIFIER tables of LDAFIT: score = x . beta_k + gamma_k +
// ln(prior_k). VERBOSE_OUTPUT 0 writes the best class per row (ties to the
// earlier class in class order), 1 every class; rows in ascending ID order.
// A NULL ID leaves the row out, a NULL feature counts as 0.
#pragma once

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {
namespace LDA {

class KIBLDACLASSIFYPop {
public:
  // The driver makes its sub-allocator "KIBLDACLASSIFYAllocator" once its
  // tables and parameters have passed their checks.
  KIBLDACLASSIFYPop(const KoltCommonObjects::InternalTable* data, const KoltCommonObjects::InternalTable* prior,
                    const KoltCommonObjects::InternalTable* classifier, const KoltCommonObjects::InternalTable* params,
                    KoltCommonObjects::InternalTable* result)
      : m_data(data), m_prior(prior), m_classifier(classifier), m_params(params), m_result(result) {}
  void execute();

private:
  const KoltCommonObjects::InternalTable* m_data;
  const KoltCommonObjects::InternalTable* m_prior;
  const KoltCommonObjects::InternalTable* m_classifier;
  const KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
};

}  // namespace LDA
}  // namespace ZFN_KIB
