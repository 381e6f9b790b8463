/*
 * Turns a table of directed edges into one rank per node by repeated multiplication with a dense
 * transition matrix. The run first checks the three tables, then reads the parameters into
 * members, codes the node names as indices 0 to n - 1 and builds the matrix from edge counts. The
 * loop then works on two rank buffers that change places after each applied step, so the current
 * ranks are in the same variable on every way out. Matrix and vectors come from one sub-allocator
 * of the call, and the long loops poll for cancellation.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "SocialNetworkAnalysis/PageRank/PageRankDriverPop.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <Eigen/Core>
#include <KoltCommonObjects/InternalTable.h>
#include <qtk/containers.h>

#include "SocialNetworkAnalysis/GraphNodeCoding.h"
#include "SocialNetworkAnalysis/LinkPrediction/kibLinkPrediction.h"
#include "Utilities/Kits/UninitAllocator.h"
#include "Utilities/Matrix/EigenMatrixVectorOperation.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

// Rounds up, so a small share still yields a thread: 8 cores at 0.3 give ceil(2.4) = 3. The lower
// bound of 1 also covers a core count of 0.
int KIBPageRankDriverPop::threadsFromRatio(double ratio, int cores) {
  if (ratio == 0.0) return 1;
  if (ratio > 0 && ratio <= 1) return std::max(1, static_cast<int>(std::ceil(cores * ratio)));
  return std::max(1, cores);
}

void KIBPageRankDriverPop::execute() {
  KIB_TRACE(TRACE_KIB_PAGERANK, 3) << "checking table type ... [BEGIN]";
  TableVerifier verifier("[IS][IS]");
  verifier.verify(m_edges);
  verifier.setRegExp("SIdS");
  verifier.verify(m_params);
  verifier.setRegExp("Sd");
  verifier.verify(m_result);
  checkEdgeTable(m_edges, "DataTable");
  KIB_TRACE(TRACE_KIB_PAGERANK, 3) << "checking table type ... [DONE]";

  KIB_TRACE(TRACE_KIB_PAGERANK, 3) << "checking parameters ... [BEGIN]";
  KibParameters<double> dp(m_params);
  dp.registerParameter("DAMPING", 0.85, new rangeChecker<double>(0.0, 1.0, true, true));
  // above 0 and finite: an infinite start rank makes every rank NaN after
  // the first step (infinity minus infinity)
  dp.registerParameter("INIT_RANK", 0.25,
                       new rangeChecker<double>(0.0, std::numeric_limits<double>::infinity(), false, false));
  dp.registerParameter("THRESHOLD", 1e-6, new btChecker<double>(0.0, false));
  m_damping = dp["DAMPING"];
  m_initRank = dp["INIT_RANK"];
  m_threshold = dp["THRESHOLD"];
  KibParameters<int> ip(m_params);
  ip.registerParameter("MAX_ITERATION", 0, new btChecker<int>(0, true));
  m_maxIteration = ip["MAX_ITERATION"];
  // THREAD_RATIO takes precedence: THREAD_NUMBER is registered and read only when no ratio is
  // found.
  if (dp.checkItem("THREAD_RATIO")) {
    dp.registerParameter("THREAD_RATIO", 0.0);
    m_threads = threadsFromRatio(dp["THREAD_RATIO"], getSysNumsCore());
  } else {
    ip.registerParameter("THREAD_NUMBER", 1, new rangeChecker<int>(1, 512, true, true));
    m_threads = ip["THREAD_NUMBER"];
  }
  KIB_TRACE(TRACE_KIB_PAGERANK, 3) << "checking parameters ... [DONE]";
  KIBSubAllocator sub("KIBPageRank");

  const GraphNodeCoding nodes(m_edges);
  const std::uint32_t n = nodes.nodeCount();
  m_inverseN = 1.0 / n;
  // P row-major (row = source); its storage read column-major is P'. It,
  // the out-degrees and the three rank vectors are asked for first; the
  // matrix is taken unfilled and filled a row at a time, polling the cancel
  // about every million cells (its 8 n^2 bytes take seconds to write).
  kibRequireMemory(sub.get(), 8.0L * n * n + 32.0L * n, "the transition matrix of " + std::to_string(n) + " nodes");
  std::vector<double, NodeUninitAllocator<double>> P(static_cast<std::size_t>(n) * n, sub.get());
  // Needs n of at least 1. For n = 1000 this is 1048 rows between polls; above 1048576 nodes the
  // quotient is 0, and the bound of 1 keeps the modulo below defined.
  const std::uint64_t rowsPerPoll = std::max<std::uint64_t>(1, (std::uint64_t{1} << 20) / n);
  const auto forEachRow = [&](auto&& body) {
    for (std::uint32_t s = 0; s < n; ++s) {
      if (s % rowsPerPoll == 0) kibPollCancel();
      body(s, P.data() + static_cast<std::size_t>(s) * n);
    }
  };
  // The storage arrives unfilled and the edge loop adds to its cells, so every cell must be zeroed
  // first.
  forEachRow([&](std::uint32_t, double* row) { std::fill(row, row + n, 0.0); });
  qtk::vector<std::uint64_t> outDegree(n, 0, sub.get());
  for (std::uint64_t e = 0; e < nodes.edgeCount(); ++e) {
    if ((e & 0xfffffu) == 0) kibPollCancel();
    const std::uint32_t s = nodes.from()[e], t = nodes.to()[e];
    P[static_cast<std::size_t>(s) * n + t] += 1.0;  // a repeated edge weighs twice
    ++outDegree[s];
  }
  // Turns counts into shares: two rows a -> b and one a -> c leave 2/3 and 1/3 in row a. Each row
  // then sums to 1, up to rounding, which is what lets the product keep the total rank.
  forEachRow([&](std::uint32_t s, double* row) {
    if (outDegree[s] == 0) {
      std::fill(row, row + n, m_inverseN);
    } else {
      const double inverse = 1.0 / static_cast<double>(outDegree[s]);
      for (std::uint32_t t = 0; t < n; ++t) row[t] *= inverse;
    }
  });
  // Reading the row-major cells as column-major transposes without a copy: Pt(t, s) is the cell at
  // s * n + t.
  const Eigen::Map<const Eigen::MatrixXd> Pt(P.data(), n, n);
  // the rank vectors and the product, in the call's allocator as well
  using Vector = Eigen::Map<Eigen::VectorXd, Eigen::AlignedMax>;
  qtk::vector<double> rStore(n, m_initRank, sub.get()), nextStore(n, 0.0, sub.get()), productStore(n, 0.0, sub.get());
  Vector product(productStore.data(), n);
  // A step turns a rank total S into d S + (1 - d), so the start ranks need not sum to 1. Two
  // nodes at 0.25 with d = 0.85 go from 0.5 to 0.575, and the total keeps nearing 1 as long as d
  // is below 1.
  const double teleport = (1.0 - m_damping) / n;
  m_steps = 0;
  m_converged = false;
  for (;;) {
    kibPollCancel();
    // The maps hold raw pointers, so they are made anew each round to follow the swap at its end.
    Vector r(rStore.data(), n), next(nextStore.data(), n);
    eigen_matrix_impl::matrixProduct(Pt, r, product, static_cast<std::uint64_t>(m_threads), &sub.get());
    next = m_damping * product;
    next.array() += teleport;
    const double delta = (next - r).cwiseAbs().sum() / n;
    // Written so that a NaN delta compares false and does not count as convergence. Breaking here
    // leaves the step out of m_steps, so a start that is already stationary reports 0 steps.
    if (m_threshold >= delta) {
      m_converged = true;
      break;
    }
    rStore.swap(nextStore);
    ++m_steps;
    if (m_maxIteration != 0 && m_steps >= static_cast<std::uint64_t>(m_maxIteration)) break;
    if (m_maxIteration == 0 && m_steps >= kMaxStepsWithoutLimit) {
      KIB_TRACE(TRACE_KIB_PAGERANK, 2) << "PageRank: no convergence within " << kMaxStepsWithoutLimit
                                       << " steps; the ranks of the last step are written";
      break;
    }
  }

  auto* names = m_result->getColumn(0);
  auto* ranks = m_result->getColumn(1);
  // rStore holds the last applied ranks whichever break ended the loop. The first failed write
  // stops the loop and is raised below.
  bool ok = names->resize(n) && ranks->resize(n);
  for (std::uint32_t k = 0; ok && k < n; ++k)
    ok = names->set(k, std::string_view(nodes.text(k))) && ranks->set(k, rStore[k]);
  if (!ok) KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "Writing data failed. Check trace for details.");
}

}  // namespace ZFN_KIB
