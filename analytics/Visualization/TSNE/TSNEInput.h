// The input side of t-SNE: the feature columns of DATA loaded into a
// row-major matrix in parallel jobs, centred per column and divided by the
// largest absolute value (left as they are when all values are equal), then
// either the squared distances of all pairs (exact method) or each row's K
// nearest other rows with their Euclidean distances (Barnes-Hut method),
// found over the KD-tree kit by parallel search jobs.
// Include Utilities/EigenCommon/EigenCommon.h first.
#pragma once

#include <cstdint>
#include <vector>

#include "Utilities/Matrix/ParallelRanges.h"
#include "Visualization/TSNE/TSNETypes.h"
#include "services/DataTableView.h"

namespace ZFN_KIB {
namespace TSNE {

// The table's columns listed by index, in list order (the features that
// EXCLUDED_FEATURE leaves, without touching the table).
class ColumnListView final : public Utility::DataTableViewDecorator {
public:
  ColumnListView(const Utility::DataTableViewBase* inner, std::vector<std::uint64_t> columns)
      : DataTableViewDecorator(inner), m_columns(std::move(columns)) {}
  std::uint64_t getNumColumns() const override { return m_columns.size(); }
  std::uint64_t innerViewColIndex(std::uint64_t col) const override { return m_columns[col]; }

private:
  std::vector<std::uint64_t> m_columns;
};

// N x F values of the view, centred and scaled, in `allocator`.
TsneBuffer loadNormalisedData(const Utility::DataTableViewBase& features, std::uint32_t threads,
                              qtk::allocator& allocator);

// The squared distances of all row pairs of X (N x F) into D (N x N).
void getDDXMatrix(const TsneBuffer& X, std::uint64_t N, std::uint64_t F, RowMap& D, std::uint32_t threads,
                  qtk::allocator* allocator = nullptr);

// Row i's K nearest other rows: distances[i K + j] and indices[i K + j], in
// the order the tree leaves them; unfilled slots keep 0. K < N. The tree and
// the jobs' neighbour lists live in `allocator`, as the two buffers do.
void getDDXCompressedMatrix(const TsneBuffer& X, std::uint64_t N, std::uint64_t F, std::uint64_t K,
                            std::uint32_t threads, TsneBuffer& distances, TsneIndexBuffer& indices,
                            qtk::allocator& allocator);

// Jobs of a row split: one for one thread or fewer rows than threads.
inline std::uint64_t tsneRowJobs(std::uint64_t rows, std::uint32_t threads) {
  return threads <= 1 || rows < threads ? 1 : threads;
}

// A row job's texts: its method and the rows it holds as details.
inline RangeJobTexts tsneRowJobTexts(const char* method) {
  return RangeJobTexts{method, rangeDetails(" Begin index: ", " End index: ")};
}

}  // namespace TSNE
}  // namespace ZFN_KIB
