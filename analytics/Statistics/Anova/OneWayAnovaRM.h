// One-way repeated-measures analysis of variance (catalogue functions
// ANOVAONEWAYRM and ANOVAONEWAYRM_ANY): every row is a subject, every column
// after the ID a treatment. Adds Mauchly's sphericity test, the
// Greenhouse-Geisser, Huynh-Feldt and lower-bound corrected p-values and post
// hoc pairwise comparisons of the treatments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <qtk/allocator.h>

#include "Statistics/Anova/MultiCompare.h"

namespace KoltCommonObjects {
class InternalTable;
}
namespace qtk {
class allocator;
}

namespace ZFN_KIB {

struct AnovaGroupStatOneWayRepeatedMeasures {
  std::string group;
  std::uint32_t valid = 0;
  double mean = 0;
  double sd = 0;
};

// W, chi-square, df, p-value, GG, HF and lower-bound epsilons. W, chi-square
// and p-value are NaN when the test cannot be computed (fewer subjects than
// treatments, a singular contrast covariance, a degenerate chi-square).
struct AnovaMauchlyTableOneWayRepeatedMeasures {
  double W = 0, chiSquare = 0, df = 0, pValue = 0, epsGG = 0, epsHF = 0, epsLB = 0;
};

struct AnovaTableOneWayRepeatedMeasures {
  double ssGroup = 0;
  std::uint32_t dfGroup = 0;
  double msGroup = 0;
  double ssSubject = 0;
  std::uint32_t dfSubject = 0;
  double msSubject = 0;
  double ssError = 0;
  std::uint32_t dfError = 0;
  double msError = 0;
  double F = 0;
  double pValue = 0, pValueGG = 0, pValueHF = 0, pValueLB = 0;
};

// One treatment's values, one per subject, in the call's allocator.
using AnovaTreatmentValues = std::vector<double, qtk::stl_allocator<double>>;

class KIBOneWayRepeatedMeasuresAnovaDriverPop {
public:
  KIBOneWayRepeatedMeasuresAnovaDriverPop(qtk::allocator& alloc, double alpha, int method, int seType)
      : m_alloc(alloc), m_alpha(alpha), m_method(method), m_seType(seType) {}
  // data: k treatment vectors of n values each (changed in place: centred,
  // then replaced by residuals). Fills the statistics' means and standard
  // deviations, the Mauchly record (k > 2), the ANOVA table and the rows.
  void oneWayRepeatedMeasuresAnova(std::vector<AnovaTreatmentValues>& data,
                                   std::vector<AnovaGroupStatOneWayRepeatedMeasures>& stats,
                                   AnovaMauchlyTableOneWayRepeatedMeasures& mauchly,
                                   AnovaTableOneWayRepeatedMeasures& table, std::vector<MultiCompareRow>& rows) const;

private:
  qtk::allocator& m_alloc;
  double m_alpha;
  int m_method;
  int m_seType;
};

// Mauchly's test on the k x k covariance matrix V (row-major) of n subjects.
void mauchlyTest(const std::vector<double>& V, std::size_t k, std::size_t n,
                 AnovaMauchlyTableOneWayRepeatedMeasures& out);

// The whole call over the six tables: DATA, PARAMETERS, STATISTICS,
// MAUCHLY_TEST, ANOVA, MULTIPLE_COMPARISON. Raises on failure with the output
// tables unwritten.
void runOneWayAnovaRM(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
                      KoltCommonObjects::InternalTable* stats, KoltCommonObjects::InternalTable* mauchly,
                      KoltCommonObjects::InternalTable* anova, KoltCommonObjects::InternalTable* multi);

}  // namespace ZFN_KIB
