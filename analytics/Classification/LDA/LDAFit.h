// LDAFIT: linear discriminant analysis of a labelled table. DATA holds an
// optional ID (HAS_ID 1), numeric features and the label (the last column, or
// DEPENDENT_VARIABLE); rows with a NULL label are left out, a NULL feature
// counts as a zero deviation. The pooled within-class covariance is inverted
// through an SVD of the standardised, class-centred data with one of three
// regularisations (REGULARIZATION_TYPE 0: shrinkage towards the identity by at
// least REGULARIZATION_AMOUNT, 1: its diagonal only, 2: pseudo-inverse).
// Output: BASIC_INFO, PRIOR and CLASSIFIER (one linear score per class, without
// the log prior) and, with DO_PROJECTION 1, the discriminant directions
// (PROJECTION_INFO, PROJECTION_MODEL with its OVERALL_MEAN row). DATA is read
// through a copy and comes back as passed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <qtk/allocator.h>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {
namespace LDA {

// The working data and results of a fit live in the fit's allocator.
template <class T>
using LdaVector = std::vector<T, qtk::stl_allocator<T>>;

// The fit itself, on n kept rows of p features (row-major, NaN for NULL).
struct FitResult {
  explicit FitResult(qtk::allocator& a)
      : priors(a), coefficients(a), projectionInfo(a), projection(a), overallMean(a) {}
  LdaVector<double> priors;          // h
  LdaVector<double> coefficients;    // h x (p + 1): beta_k then gamma_k
  LdaVector<double> projectionInfo;  // 3 per discriminant
  LdaVector<double> projection;      // p x d, row-major
  LdaVector<double> overallMean;     // p
  std::uint32_t discriminants = 0;
};
FitResult fitLda(qtk::allocator& allocator, LdaVector<double>& X, const LdaVector<std::int32_t>& classes,
                 std::uint64_t n, std::uint64_t p, std::uint32_t h, int regularizationType, double regularizationAmount,
                 bool projection, const std::vector<std::string>& featureNames);

class KIBLDAFITPop {
public:
  KIBLDAFITPop(qtk::allocator& allocator, const KoltCommonObjects::InternalTable* data,
               const KoltCommonObjects::InternalTable* params, KoltCommonObjects::InternalTable* basicInfo,
               KoltCommonObjects::InternalTable* prior, KoltCommonObjects::InternalTable* classifier,
               KoltCommonObjects::InternalTable* projectionInfo, KoltCommonObjects::InternalTable* projectionModel)
      : m_allocator(allocator),
        m_data(data),
        m_params(params),
        m_basicInfo(basicInfo),
        m_prior(prior),
        m_classifier(classifier),
        m_projectionInfo(projectionInfo),
        m_projectionModel(projectionModel) {}
  void execute();

private:
  qtk::allocator& m_allocator;
  const KoltCommonObjects::InternalTable* m_data;
  const KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_basicInfo;
  KoltCommonObjects::InternalTable* m_prior;
  KoltCommonObjects::InternalTable* m_classifier;
  KoltCommonObjects::InternalTable* m_projectionInfo;
  KoltCommonObjects::InternalTable* m_projectionModel;
};

}  // namespace LDA
}  // namespace ZFN_KIB
