// Rows of the dual problem's matrix Q for the SMO solver: kernel values
// between the samples of a document, times label signs as the SVM type asks
// (classification and ranking y_i y_j K, one-class K, regression the 2n
// variables over n shared kernel rows with signs). Rows live in an LRU cache
// whose budget is counted in doubles. Swaps asked by the solver's shrinking
// exchange the kernel's per-sample arrays, its cached entries and (types 0,
// 2, 3) the rows of the document's feature matrix itself.
//
// Include Utilities/EigenCommon/EigenCommon.h first.
#pragma once

#include <cstdint>
#include <vector>

#include <qtk/allocator.h>
#include <qtk/containers.h>

#include "Classification/SVM/basicStruct.h"
#include "Utilities/ColumnEncoding/SimpleVectorMem.h"

namespace ZFN_KIB {
namespace SVM {

// Default budget of one training call: 400 MB of doubles.
inline constexpr std::int64_t kKernelCacheDoubles = 400LL * 1048576LL / 8;

// The solver's and the kernel's vectors over n rows (a regression's 2n
// variables included): at most this many doubles a row.
inline constexpr std::int64_t kSolverDoublesPerRow = 32;
std::uint64_t solverBytes(std::int64_t n);
// The kernel object's own vectors over the document's rows: its labels, its
// index list, its cache's row heads and the rows' squared norms, and a
// regression's signs, variable rows and two row buffers over its 2n
// variables.
long double kernelObjectBytes(std::int64_t rows, const parameters& prm);

// The budget of a call: 400 MB, at most half of what `allocator` (the
// library allocator when not given) may still hand out beyond the solver's
// vectors, and never below 2n doubles (so a second row never evicts the
// first).
std::int64_t kernelCacheBudget(std::int64_t n);
std::int64_t kernelCacheBudget(std::int64_t n, const qtk::allocator& allocator);

// The row heads and the rows live in the allocator the cache is given.
class CkernelCache {
public:
  CkernelCache(std::int64_t n, std::int64_t budget, qtk::allocator& allocator);
  ~CkernelCache();
  CkernelCache(const CkernelCache&) = delete;
  CkernelCache& operator=(const CkernelCache&) = delete;

  // Makes row `row` at least len entries long and the most recently used;
  // `start` is the first entry the caller must compute (len when none).
  double* cacheData(std::int64_t row, std::int64_t len, std::int64_t& start);
  // Exchanges the cache state of rows i and j (entries i and j of longer
  // rows are exchanged, rows cut between them dropped).
  void swap(std::int64_t i, std::int64_t j);
  std::int64_t budget() const { return m_budget; }
  std::int64_t length(std::int64_t row) const { return m_heads[static_cast<std::size_t>(row)].length; }

private:
  struct Head {
    Head* prev = nullptr;
    Head* next = nullptr;
    double* data = nullptr;
    std::int64_t length = 0;
  };
  void unlink(Head* h);
  void linkLast(Head* h);
  void drop(Head* h);

  std::int64_t m_budget;
  qtk::vector<Head> m_heads;
  Head m_lru;
  qtk::allocator& m_alloc;
};

class CkernelFunction {
public:
  // `index` is the caller's position list; with `tracking`, swaps are
  // recorded in a copy that writeBackIndex() turns into the caller's list
  // (entry p = the row at which the sample of construction position p lies).
  // `legacy`: the older interface's form, an RBF value from the three inner
  // products of every call instead of kept squared norms. The cache, its
  // rows, the row buffers and the per-sample arrays (labels, diagonal,
  // squared norms, signs, real indices, the index copy) come from
  // `allocator` (the run's).
  CkernelFunction(document& doc, const parameters& param, qtk::allocator& allocator, qtk::vector<std::int32_t>& index,
                  bool tracking, bool legacy = false);

  double kernel(std::int64_t i, std::int64_t j) const;
  // Row i of Q, entries 0 .. len - 1. Valid until the next call (regression:
  // until the second call after this one).
  const double* getKernelEach(std::int64_t i, std::int64_t len);
  void getSwap(std::int64_t i, std::int64_t j);
  void writeBackIndex();

  const parameters& param() const { return m_param; }
  const qtk::vector<double>& labels() const { return m_labels; }
  std::int64_t samples() const { return static_cast<std::int64_t>(m_labels.size()); }
  // Fills the diagonal (n entries, 2n for regression) when not yet filled.
  const qtk::vector<double>& diagonal();
  const CkernelCache& cache() const { return *m_cache; }

private:
  qtk::vector<double> m_labels;
  const parameters& m_param;
  KibInPtr<CkernelCache> m_cache;
  qtk::vector<double> m_diagonal;
  qtk::vector<double> m_squares;
  qtk::vector<std::int32_t> m_sign;
  qtk::vector<std::int64_t> m_realIndex;
  qtk::vector<double> m_buffer[2];
  int m_next = 0;
  dense_sparse_matrix::DSMatrix& m_data;
  qtk::vector<std::int32_t>& m_callerIndex;
  qtk::vector<std::int32_t> m_index;
  bool m_tracking;
};

// K(x, z) of two dense feature vectors by the kernel settings of `param`.
double kernelOfVectors(const double* x, const double* z, std::size_t length, const parameters& param);
// K from an inner product and the two squared norms.
double kernelOfProducts(double xz, double xx, double zz, const parameters& param);

}  // namespace SVM
}  // namespace ZFN_KIB
