/*
 * Turns a table view into a row-major matrix of centred, scaled features and derives from it the
 * distances behind the similarities. Loading comes first, since both distance routines read its
 * buffer. One fills a dense N x N matrix through the shared distance kernel; the other builds a
 * KD-tree over the rows and keeps K neighbours of each. Parallel jobs write separate row ranges of
 * shared buffers, so these writes need no lock.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Visualization/TSNE/TSNEInput.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Utilities/KDTree/KDTree.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "Visualization/TSNE/TSNEKernels.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace TSNE {

TsneBuffer loadNormalisedData(const Utility::DataTableViewBase& features, std::uint32_t threads,
                              qtk::allocator& allocator) {
  const std::uint64_t N = features.size(), F = features.getNumColumns();
  KIB_TRACE(TRACE_KIB_TSNE, 5) << "[Call Data Job] input size" + std::to_string(N) + " " + std::to_string(F);
  TsneBuffer X(N * F, 0.0, qtk::stl_allocator<double>(allocator));
  const auto* table = features.table();
  const std::uint64_t jobs = tsneRowJobs(N, threads);
  if (jobs > 1) {
    KIB_TRACE(TRACE_KIB_TSNE, 5) << "Enter Multi Thread";
  }
  // Each job fetches a column once and then walks its own rows, so no two jobs write the same
  // element of X.
  runRanges(N, jobs, tsneRowJobTexts("TSNELoadingDataJob"), [&](std::uint64_t s, std::uint64_t e, std::uint64_t) {
    for (std::uint64_t k = 0; k < F; ++k) {
      const auto* col = table->getColumn(static_cast<std::size_t>(features.tableColIndex(k)));
      for (std::uint64_t r = s; r < e; ++r) col->get(features.tableRowIndex(r), X[r * F + k]);
    }
  });
  // Centring is per column, but the divisor below is one number for the whole matrix, so columns
  // keep their relative spread: (1, 3) and (10, 30) become (-0.1, 0.1) and (-1, 1).
  for (std::uint64_t k = 0; k < F; ++k) {
    double mean = 0.0;
    for (std::uint64_t i = 0; i < N; ++i) mean += X[i * F + k];
    mean /= static_cast<double>(N);
    for (std::uint64_t i = 0; i < N; ++i) X[i * F + k] -= mean;
  }
  double m = 0.0;
  for (const double v : X) m = std::max(m, std::fabs(v));
  if (m > 0.0)  // all rows identical: nothing to scale
    for (double& v : X) v /= m;
  return X;
}

void getDDXMatrix(const TsneBuffer& X, std::uint64_t N, std::uint64_t F, RowMap& D, std::uint32_t threads,
                  qtk::allocator* allocator) {
  const ConstRowMap x(X.data(), static_cast<Eigen::Index>(N), static_cast<Eigen::Index>(F));
  computeSquaredEuclideanDistance(x, D, threads, allocator);
}

void getDDXCompressedMatrix(const TsneBuffer& X, std::uint64_t N, std::uint64_t F, std::uint64_t K,
                            std::uint32_t threads, TsneBuffer& distances, TsneIndexBuffer& indices,
                            qtk::allocator& allocator) {
  distances.assign(N * K, 0.0);
  indices.assign(N * K, 0);
  std::vector<KDT::InputPoint<int>, qtk::stl_allocator<KDT::InputPoint<int>>> points{
      qtk::stl_allocator<KDT::InputPoint<int>>(allocator)};
  points.reserve(N);
  // Points go in by row order, which is what lets nb.index be compared with row i below.
  for (std::uint64_t i = 0; i < N; ++i) points.emplace_back(X.data() + i * F, nullptr);
  const KDT::KDTree<double, int, KDT::DistanceType::ContinuousEuclidean> tree(points, KDT::MeasureArgs{F, 0, 0.0},
                                                                              allocator);
  runRanges(N, tsneRowJobs(N, threads), tsneRowJobTexts("KDTreeSearchKNNJob"),
            [&](std::uint64_t s, std::uint64_t e, std::uint64_t) {
              KDT::Neighbors<double> found(allocator);
              for (std::uint64_t i = s; i < e; ++i) {
                kibPollCancel();  // a search of K neighbours: far more than a poll
                found.clear();
                // One more than K is asked for because the row itself is in the tree, at distance
                // 0.
                tree.kNearestNeighbors(X.data() + i * F, nullptr, K + 1, found);
                std::uint64_t j = 0;
                for (const auto& nb : found) {
                  // When row i has duplicates, the K + 1 hits may all be other rows; stopping at K
                  // keeps the last one out of the next row's slots.
                  if (j == K) break;
                  if (nb.index == i) continue;
                  distances[i * K + j] = nb.distance;
                  indices[i * K + j] = static_cast<std::uint32_t>(nb.index);
                  ++j;
                }
              }
            });
}

}  // namespace TSNE
}  // namespace ZFN_KIB
