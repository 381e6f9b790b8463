/*
 * Computes kernel values between samples and serves rows of the signed matrix Q to the SMO solver.
 * Rows come from getKernelEach, which takes storage from an LRU cache and computes only the
 * entries the cache reports as absent. When the solver reorders its variables, getSwap keeps
 * labels, squared norms, feature rows, cached rows and diagonal in step, so that a position means
 * the same sample everywhere; regression instead permutes a sign and a sample number per variable
 * and leaves the cache in sample order. The budget functions decide how many doubles the cached
 * rows may hold.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Classification/SVM/SvmKernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "services/kibDefines.h"

namespace ZFN_KIB {
namespace SVM {

std::int64_t kernelCacheBudget(std::int64_t n) { return kernelCacheBudget(n, getGlobalKIBAllocator()); }

// A negative n counts as zero, so the cast to unsigned cannot wrap into a huge size.
std::uint64_t solverBytes(std::int64_t n) {
  return static_cast<std::uint64_t>(kSolverDoublesPerRow) * 8 *
         static_cast<std::uint64_t>(std::max<std::int64_t>(n, 0));
}

// The 52 bytes are a label (8), an index entry (4), a row head (32) and a squared norm (8).
// Regression adds 56: two signs (8), two sample numbers (16) and two buffers of two doubles (32).
long double kernelObjectBytes(std::int64_t rows, const parameters& prm) {
  return static_cast<long double>(rows) * (52.0L + (prm.svm_type == SVM_REGRESSION ? 56.0L : 0.0L));
}

std::int64_t kernelCacheBudget(std::int64_t n, const qtk::allocator& allocator) {
  std::int64_t budget = kKernelCacheDoubles;
  // what the allocator may still hand out less the solver's vectors; the
  // cache takes half of the rest: its rows are blocks of their own that it
  // gives back and takes again as it evicts, and the heap keeps about as
  // much again of what it was given back
  const std::uint64_t available = allocator.memory_available(), solver = solverBytes(n);
  // Dividing by 16 halves the bytes and turns them into doubles in one step. With n = 1000 and
  // 1,000,000 bytes available the solver takes 256,000, and 744,000 / 16 leaves 46,500 doubles.
  // The comparison comes first because the unsigned difference would wrap when the solver needs
  // more than there is.
  const std::uint64_t rest = available > solver ? (available - solver) / 16 : 0;
  if (static_cast<std::uint64_t>(budget) > rest) budget = static_cast<std::int64_t>(rest);
  // The floor of two full rows wins even over a rest of zero, because the solver reads two rows at
  // once.
  return std::max(budget, 2 * n);
}

// xx and zz matter to the RBF kernel only, where xx + zz - 2 xz is the squared distance; for the
// other kernels a caller may pass zeros. An unknown kernel type yields 0.
double kernelOfProducts(double xz, double xx, double zz, const parameters& p) {
  switch (p.kernel_type) {
    case KERNEL_LINEAR:
      return xz;
    case KERNEL_POLY:
      return std::pow(p.coef_lin * xz + p.coef_const, static_cast<double>(p.poly_degree));
    case KERNEL_RBF:
      return std::exp(-p.rbf_gamma * (xx + zz - 2 * xz));
    case KERNEL_SIGMOID:
      return std::tanh(p.coef_lin * xz + p.coef_const);
    default:
      return 0;
  }
}

double kernelOfVectors(const double* x, const double* z, std::size_t length, const parameters& p) {
  double xz = 0, xx = 0, zz = 0;
  for (std::size_t t = 0; t < length; ++t) xz += x[t] * z[t];
  if (p.kernel_type == KERNEL_RBF)
    for (std::size_t t = 0; t < length; ++t) {
      xx += x[t] * x[t];
      zz += z[t] * z[t];
    }
  return kernelOfProducts(xz, xx, zz, p);
}

// ---- cache -----------------------------------------------------------------

CkernelCache::CkernelCache(std::int64_t n, std::int64_t budget, qtk::allocator& allocator)
    : m_budget(budget), m_heads(static_cast<std::size_t>(n), Head{}, allocator), m_alloc(allocator) {
  // The list is circular around m_lru, which holds no row itself: its next is the least recently
  // used row, its prev the most recent, and an empty list points at itself. This spares unlink and
  // linkLast any test for the ends.
  m_lru.prev = m_lru.next = &m_lru;
}

CkernelCache::~CkernelCache() {
  for (Head* h = m_lru.next; h != &m_lru; h = h->next) m_alloc.deallocate(h->data);
}

void CkernelCache::unlink(Head* h) {
  h->prev->next = h->next;
  h->next->prev = h->prev;
}

void CkernelCache::linkLast(Head* h) {
  h->next = &m_lru;
  h->prev = m_lru.prev;
  h->prev->next = h;
  m_lru.prev = h;
}

// Evicts a row: its entries go back to the budget, and length 0 marks it as outside the list,
// which cacheData and swap test before they unlink.
void CkernelCache::drop(Head* h) {
  unlink(h);
  m_alloc.deallocate(h->data);
  h->data = nullptr;
  m_budget += h->length;
  h->length = 0;
}

// The returned pointer lives until the row is regrown, evicted or swapped. With a budget of at
// least two full rows, as CkernelFunction passes, and eviction starting at the oldest, a different
// row returned by the previous call survives this one.
double* CkernelCache::cacheData(std::int64_t row, std::int64_t len, std::int64_t& start) {
  Head* h = &m_heads[static_cast<std::size_t>(row)];
  // Taken off the list first, so that the eviction loop below cannot drop the row being extended.
  if (h->length > 0) unlink(h);
  // Only the growth is charged to the budget. A row of 100 entries asked for 250 costs 150 more,
  // keeps its 100 by copy and returns start = 100. A shorter request leaves the row at its present
  // length.
  const std::int64_t more = len - h->length;
  if (more > 0) {
    while (m_budget < more && m_lru.next != &m_lru) drop(m_lru.next);
    auto* fresh = static_cast<double*>(m_alloc.allocate(static_cast<std::size_t>(len) * sizeof(double)));
    if (h->length > 0) std::memcpy(fresh, h->data, static_cast<std::size_t>(h->length) * sizeof(double));
    m_alloc.deallocate(h->data);
    h->data = fresh;
    m_budget -= more;
    start = h->length;
    h->length = len;
  } else {
    start = len;
  }
  linkLast(h);
  return h->data;
}

// Q is symmetric, so exchanging two samples moves rows and columns: heads i and j trade contents,
// then the cached rows trade their entries at both positions. With i = 3 and j = 7, a row of 10
// entries swaps two values, a row of 5 is dropped because its entry 7 was never computed, and a
// row of 3 is unaffected.
void CkernelCache::swap(std::int64_t i, std::int64_t j) {
  if (i == j) return;
  Head* hi = &m_heads[static_cast<std::size_t>(i)];
  Head* hj = &m_heads[static_cast<std::size_t>(j)];
  if (hi->length > 0) unlink(hi);
  if (hj->length > 0) unlink(hj);
  std::swap(hi->data, hj->data);
  std::swap(hi->length, hj->length);
  if (hi->length > 0) linkLast(hi);
  if (hj->length > 0) linkLast(hj);
  const std::int64_t lo = std::min(i, j), hiPos = std::max(i, j);
  // Nearly every cached row misses the cache at both entries: the entries of
  // the row kPrefetchAhead places further along the list are asked for early,
  // so that those misses overlap.
  constexpr int kPrefetchAhead = 8;
  // The pointer runs in front of h, and only h is dropped in the loop, so it never refers to a
  // released row.
  Head* ahead = m_lru.next;
  for (int k = 0; k < kPrefetchAhead && ahead != &m_lru; ++k) ahead = ahead->next;
  for (Head* h = m_lru.next; h != &m_lru;) {
    if (ahead != &m_lru) {
      if (ahead->length > hiPos) {
        __builtin_prefetch(ahead->data + lo, 1);
        __builtin_prefetch(ahead->data + hiPos, 1);
      }
      ahead = ahead->next;
    }
    Head* next = h->next;
    if (h->length > hiPos)
      std::swap(h->data[lo], h->data[hiPos]);
    else if (h->length > lo)
      drop(h);
    h = next;
  }
}

// ---- kernel function -----------------------------------------------------

CkernelFunction::CkernelFunction(document& doc, const parameters& param, qtk::allocator& allocator,
                                 qtk::vector<std::int32_t>& index, bool tracking, bool legacy)
    : m_labels(doc.labels.begin(), doc.labels.end(), qtk::stl_allocator<double>(allocator)),
      m_param(param),
      m_diagonal(qtk::stl_allocator<double>(allocator)),
      m_squares(qtk::stl_allocator<double>(allocator)),
      m_sign(qtk::stl_allocator<std::int32_t>(allocator)),
      m_realIndex(qtk::stl_allocator<std::int64_t>(allocator)),
      m_buffer{qtk::vector<double>(allocator), qtk::vector<double>(allocator)},
      m_data(doc.data),
      m_callerIndex(index),
      m_index(index.begin(), index.end(), qtk::stl_allocator<std::int32_t>(allocator)),
      m_tracking(tracking) {
  const auto n = static_cast<std::int64_t>(m_labels.size());
  m_cache = kibMakeIn<CkernelCache>(
      allocator, n, param.cache_doubles > 0 ? std::max(param.cache_doubles, 2 * n) : kernelCacheBudget(n, allocator),
      allocator);
  // Each sample stands for two variables that share one kernel row: for n = 3 the signs are 1, 1,
  // 1, -1, -1, -1 and the sample numbers 0, 1, 2, 0, 1, 2.
  if (param.svm_type == SVM_REGRESSION) {
    m_sign.resize(static_cast<std::size_t>(2 * n));
    m_realIndex.resize(static_cast<std::size_t>(2 * n));
    for (std::int64_t p = 0; p < n; ++p) {
      m_sign[static_cast<std::size_t>(p)] = 1;
      m_sign[static_cast<std::size_t>(p + n)] = -1;
      m_realIndex[static_cast<std::size_t>(p)] = p;
      m_realIndex[static_cast<std::size_t>(p + n)] = p;
    }
    m_buffer[0].resize(static_cast<std::size_t>(2 * n));
    m_buffer[1].resize(static_cast<std::size_t>(2 * n));
  }
  // An empty m_squares is also the flag by which kernel() and getKernelEach see that no norms are
  // kept.
  if (param.kernel_type == KERNEL_RBF && !legacy) {
    m_squares.resize(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i)
      m_squares[static_cast<std::size_t>(i)] =
          m_data.rowInnerProduct(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i));
  }
}

double CkernelFunction::kernel(std::int64_t i, std::int64_t j) const {
  const double xz = m_data.rowInnerProduct(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j));
  if (m_param.kernel_type == KERNEL_RBF && m_squares.empty()) {
    const double xx = m_data.rowInnerProduct(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i));
    const double zz = m_data.rowInnerProduct(static_cast<std::uint32_t>(j), static_cast<std::uint32_t>(j));
    return std::exp(-m_param.rbf_gamma * (xx + zz - 2 * xz));
  }
  if (m_param.kernel_type == KERNEL_RBF)
    return std::exp(-m_param.rbf_gamma *
                    (m_squares[static_cast<std::size_t>(i)] + m_squares[static_cast<std::size_t>(j)] - 2 * xz));
  return kernelOfProducts(xz, 0, 0, m_param);
}

const qtk::vector<double>& CkernelFunction::diagonal() {
  const auto n = samples();
  const std::size_t want = static_cast<std::size_t>(m_param.svm_type == SVM_REGRESSION ? 2 * n : n);
  // The size doubles as the filled flag. No signs are applied, since +1 or -1 times itself is 1.
  if (m_diagonal.size() != want) {
    m_diagonal.assign(want, 0.0);
    for (std::int64_t t = 0; t < n; ++t) {
      m_diagonal[static_cast<std::size_t>(t)] = kernel(t, t);
      if (m_param.svm_type == SVM_REGRESSION) m_diagonal[static_cast<std::size_t>(t + n)] = kernel(t, t);
    }
  }
  return m_diagonal;
}

const double* CkernelFunction::getKernelEach(std::int64_t i, std::int64_t len) {
  std::int64_t start = 0;
  switch (m_param.svm_type) {
    case SVM_CLASSIFICATION:
    case SVM_RANKING: {
      // q points into the cache itself: entries below start already hold their final values, label
      // signs included.
      double* q = m_cache->cacheData(i, len, start);
      const double yi = m_labels[static_cast<std::size_t>(i)];
      if (m_param.kernel_type == KERNEL_RBF && !m_squares.empty() && m_data.rowSparse.cols() == 0 &&
          m_data.rowDense.cols() > 0) {
        // kernel(i, j) of dense rows, in one loop: the same products and sums.
        const auto xi = m_data.rowDense.row(i);
        const double si = m_squares[static_cast<std::size_t>(i)];
        const double g = m_param.rbf_gamma;
        for (std::int64_t j = start; j < len; ++j) {
          const double xz = xi.dot(m_data.rowDense.row(j));
          q[j] = yi * m_labels[static_cast<std::size_t>(j)] *
                 std::exp(-g * (si + m_squares[static_cast<std::size_t>(j)] - 2 * xz));
        }
        return q;
      }
      for (std::int64_t j = start; j < len; ++j) q[j] = yi * m_labels[static_cast<std::size_t>(j)] * kernel(i, j);
      return q;
    }
    case SVM_ONE_CLASS: {
      double* q = m_cache->cacheData(i, len, start);
      for (std::int64_t j = start; j < len; ++j) q[j] = kernel(i, j);
      return q;
    }
    case SVM_REGRESSION: {
      const std::int64_t n = samples();
      const std::int64_t r = m_realIndex[static_cast<std::size_t>(i)];
      // The cache holds plain kernel values of the sample at full length n, whatever len is,
      // because the first len variables may refer to any sample after swaps.
      double* row = m_cache->cacheData(r, n, start);
      for (std::int64_t j = start; j < n; ++j) row[j] = kernel(r, j);
      // Two buffers alternate so that the solver can hold rows i and j together. For n = 3 before
      // any swap, variable 4 has sign -1 and sample 1, so its entry 2 is -K(1, 2).
      qtk::vector<double>& buf = m_buffer[m_next];
      m_next = 1 - m_next;
      const int si = m_sign[static_cast<std::size_t>(i)];
      for (std::int64_t j = 0; j < len; ++j)
        buf[static_cast<std::size_t>(j)] = static_cast<double>(si * m_sign[static_cast<std::size_t>(j)]) *
                                           row[m_realIndex[static_cast<std::size_t>(j)]];
      return buf.data();
    }
    default:
      return nullptr;
  }
}

void CkernelFunction::getSwap(std::int64_t i, std::int64_t j) {
  const auto a = static_cast<std::size_t>(i), b = static_cast<std::size_t>(j);
  // Regression moves variables only, so feature rows and cache stay put. m_diagonal is indexed
  // without a size test, so diagonal() has to run before the first swap; SMO does that while
  // filling m_QD.
  if (m_param.svm_type == SVM_REGRESSION) {
    std::swap(m_sign[a], m_sign[b]);
    std::swap(m_realIndex[a], m_realIndex[b]);
    std::swap(m_diagonal[a], m_diagonal[b]);
    return;
  }
  if (m_param.svm_type != SVM_CLASSIFICATION && m_param.svm_type != SVM_RANKING && m_param.svm_type != SVM_ONE_CLASS)
    return;
  if (i == j) return;
  if (m_tracking) std::swap(m_index[a], m_index[b]);
  // m_data refers to the caller's document, so its rows stay reordered after training.
  m_data.swapRows(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j));
  if (!m_squares.empty()) std::swap(m_squares[a], m_squares[b]);
  std::swap(m_labels[a], m_labels[b]);
  m_cache->swap(i, j);
  // The diagonal may still be empty here; diagonal() then fills it later from the rows already
  // swapped.
  if (a < m_diagonal.size() && b < m_diagonal.size()) std::swap(m_diagonal[a], m_diagonal[b]);
}

// Inverts the permutation: an m_index of {2, 0, 1} writes {1, 2, 0} to the caller's list.
void CkernelFunction::writeBackIndex() {
  for (std::size_t p = 0; p < m_index.size(); ++p)
    m_callerIndex[static_cast<std::size_t>(m_index[p])] = static_cast<std::int32_t>(p);
}

}  // namespace SVM
}  // namespace ZFN_KIB
