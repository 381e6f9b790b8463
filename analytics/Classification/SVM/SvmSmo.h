// Sequential minimal optimization of the SVM dual
//   min 1/2 a'Qa + p'a  s.t.  y'a = const, 0 <= a_t <= C,
// with the second-order working-set choice, shrinking every min(l, 1000)
// steps, gradient reconstruction, and at the end the bias (rho) and the
// objective. y, p and the starting point follow the SVM type (classification
// and ranking: labels, -1, 0; regression: 2n variables, +-1, eps -+ z, 0;
// one-class: 1, 0, the nu start). The kernel object supplies the Q rows.
//
// Include Utilities/EigenCommon/EigenCommon.h first.
#pragma once

#include <cstdint>
#include <vector>

#include "Classification/SVM/SvmKernel.h"

namespace ZFN_KIB {
namespace SVM {

class Csmo {
public:
  // The solver's vectors come from `allocator` (the run's).
  explicit Csmo(qtk::allocator& allocator)
      : m_alpha(allocator),
        m_status(allocator),
        m_G(allocator),
        m_Gbar(allocator),
        m_QD(allocator),
        m_y(allocator),
        m_active(allocator),
        m_p(allocator) {}
  // Solves for l variables (n, or 2n for regression). Polls the cancel flag
  // every step; a run stopped at its iteration limit ends quietly.
  void SMO(CkernelFunction& kernel, std::int64_t l);
  // The solution in sample order: signed coefficients (y_t a_t) for
  // classification and ranking, a for regression and one-class.
  template <class Vector>
  void getAlpha(Vector& out) const {
    out.assign(m_alpha.begin(), m_alpha.end());
  }

  // The older interface's form: the clipping corrections start from the
  // updated pair (alpha_i - alpha_j, alpha_i + alpha_j after the step) and
  // the solver writes no trace lines.
  bool legacy = false;

  double bias = 0;
  std::int64_t iterations = 1;
  double objective = 0;
  bool reachedLimit = false;

private:
  enum Status : std::int8_t { LOWER = 0, UPPER = 1, FREE = 2 };
  void updateStatus(std::size_t t);
  bool isUpperSet(std::size_t t) const;
  bool isLowerSet(std::size_t t) const;
  void selectB(std::int64_t& i, std::int64_t& j, CkernelFunction& kernel);
  void adjustGradient(CkernelFunction& kernel);
  void shrink(CkernelFunction& kernel);
  bool tobeShrunk(std::size_t t, double gmax1, double gmax2) const;
  void swapIndex(std::size_t t, std::size_t u, CkernelFunction& kernel);

  qtk::vector<double> m_alpha;
  qtk::vector<std::int8_t> m_status;
  qtk::vector<double> m_G;
  qtk::vector<double> m_Gbar;
  qtk::vector<double> m_QD;
  qtk::vector<double> m_y;
  qtk::vector<std::int64_t> m_active;
  qtk::vector<double> m_p;
  std::int64_t m_activeSize = 1;
  bool m_unshrink = true;
  std::int64_t m_l = 0;
  double m_C = 0;
  double m_eps = 0;
};

}  // namespace SVM
}  // namespace ZFN_KIB
