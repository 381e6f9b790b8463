/*
 * Builds a tree of halved boxes over the embedding and uses it to sum the forces of one gradient
 * step. The root constructor measures the box and parallelDecompose splits it downwards; a split
 * hands mass, centre of mass and point indices to the children before they split themselves.
 * Afterwards the force methods only read the tree and add into the caller's F and Z, which
 * therefore need their starting values set beforehand. The tree keeps a pointer to Y, so the
 * positions must stay alive and unchanged while it is in use.
 */
#include "Utilities/EigenCommon/EigenCommon.h"

#include "Visualization/TSNE/SPTree.h"

#include <algorithm>
#include <cmath>

#include "Utilities/Matrix/ParallelRanges.h"

namespace ZFN_KIB {
namespace TSNE {

namespace {

// Runs f(begin, end, job) over `jobs` ranges of [0, n); one range runs on the
// calling thread (the splitting of a subtree with a thread share of 1).
template <class F>
void sptRun(std::uint64_t n, std::uint64_t jobs, const RangeJobTexts& texts, F&& f) {
  if (jobs <= 1) {
    f(0, n, 0);
    return;
  }
  runRanges(n, jobs, texts, f);
}

// The force jobs' details: the points they hold.
RangeJobTexts sptForceTexts(const char* method) {
  return RangeJobTexts{method, rangeDetails(" Begin index: ", " End index: ")};
}

// One job per thread, or a single one for one thread or fewer points than
// threads.
std::uint64_t sptForceJobs(std::uint64_t N, std::uint32_t threads) { return threads <= 1 || N < threads ? 1 : threads; }

}  // namespace

SPTree::SPTree(std::uint32_t dimension, const double* Y, std::uint64_t N, double theta, std::uint32_t threads,
               qtk::allocator& allocator)
    : m_allocator(allocator),
      m_parent(nullptr),
      m_dimension(dimension),
      m_theta(theta),
      m_childCount(dimension <= 1 ? 2u : (1u << dimension)),
      m_threads(threads),
      m_indices(allocator),
      m_data(Y) {
  const std::uint32_t d = dimension;
  Point mean{}, mn{}, mx{};
  for (std::uint32_t k = 0; k < d; ++k) {
    // The range starts at the first point, since starting at zero would stretch the box to the
    // origin.
    mn[k] = mx[k] = N > 0 ? Y[k] : 0.0;
  }
  for (std::uint64_t i = 0; i < N; ++i)
    for (std::uint32_t k = 0; k < d; ++k) {
      const double v = Y[i * d + k];
      mean[k] += v;
      mn[k] = std::min(mn[k], v);
      mx[k] = std::max(mx[k], v);
    }
  for (std::uint32_t k = 0; k < d; ++k) mean[k] /= N > 0 ? static_cast<double>(N) : 1.0;
  m_centre = mean;
  // The box is centred on the mean, so its half width is the larger of the two distances to the
  // extremes. Coordinates 0, 1 and 5 have the mean 2 and the half width 3 + 1e-5; the small addend
  // keeps the width positive when the points coincide.
  for (std::uint32_t k = 0; k < d; ++k) m_halfWidth[k] = std::max(mx[k] - mean[k], mean[k] - mn[k]) + 1e-5;
  m_cumulativeSize = N;
  m_centreOfMass = mean;
  m_indices.resize(N);
  // The list starts ascending and a split keeps that order, which the binary search in the leaves
  // relies on.
  for (std::uint64_t i = 0; i < N; ++i) m_indices[i] = static_cast<std::uint32_t>(i);
  parallelDecompose();
}

// The child starts with no points and a mass of 0; the parent's split fills in both before the
// child is decomposed.
SPTree::SPTree(const SPTree* parent, std::uint32_t dimension, const double* Y, const Point& centre,
               const Point& halfWidth, double theta, std::uint32_t threads, qtk::allocator& allocator)
    : m_allocator(allocator),
      m_parent(parent),
      m_dimension(dimension),
      m_theta(theta),
      m_childCount(dimension <= 1 ? 2u : (1u << dimension)),
      m_threads(threads),
      m_indices(allocator),
      m_data(Y),
      m_centre(centre),
      m_halfWidth(halfWidth) {}

SPTree::~SPTree() = default;

SPTree::Children::~Children() {
  // Only the first count boxes have been constructed, so a split that throws halfway destroys just
  // those and still frees the block.
  for (std::uint32_t b = count; b > 0; --b) boxes[b - 1].~SPTree();
  if (boxes) allocator->deallocate(boxes);
}

// Tells whether further splitting would be pointless; without this stop, coinciding points would
// recurse without end. Reads the front of m_indices, so the node must hold a point.
bool SPTree::indivisible() const {
  const std::uint32_t d = m_dimension;
  // all points at one position
  const double* first = m_data + static_cast<std::uint64_t>(m_indices.front()) * d;
  bool same = true;
  for (std::size_t p = 1; p < m_indices.size() && same; ++p) {
    const double* y = m_data + static_cast<std::uint64_t>(m_indices[p]) * d;
    for (std::uint32_t k = 0; k < d; ++k)
      if (y[k] != first[k]) {
        same = false;
        break;
      }
  }
  if (same) return true;
  // a box too small for its children to have other centres
  for (std::uint32_t k = 0; k < d; ++k)
    if (m_centre[k] - m_halfWidth[k] * 0.5 != m_centre[k]) return false;
  return true;
}

void SPTree::parallelDecompose() {
  if (m_indices.size() <= 1) return;
  if (indivisible()) {
    // one mass: a leaf of several points (sorted for the membership test)
    std::sort(m_indices.begin(), m_indices.end());
    return;
  }
  const std::uint32_t d = m_dimension;
  const std::uint32_t M = m_childCount;
  // Set before the block exists, because the destructor of Children needs it to free the block.
  m_children.allocator = &m_allocator;
  m_children.boxes =
      static_cast<SPTree*>(m_allocator.allocate(M * sizeof(SPTree), alignof(SPTree) < 16 ? 16 : alignof(SPTree)));
  for (std::uint32_t b = 0; b < M; ++b) {
    Point hw{}, c{};
    for (std::uint32_t k = 0; k < d; ++k) {
      hw[k] = m_halfWidth[k] * 0.5;
      // A set bit k selects the lower half in dimension k; boxOf must follow the same rule.
      c[k] = ((b >> k) & 1u) ? m_centre[k] - hw[k] : m_centre[k] + hw[k];
    }
    // The last child also takes the remainder: 10 threads over 4 children give 2, 2, 2 and 4.
    const std::uint32_t share = m_threads / M + (b == M - 1 ? m_threads % M : 0);
    ::new (m_children.boxes + b) SPTree(this, d, m_data, c, hw, m_theta, share, m_allocator);
    m_children.count = b + 1;
  }
  // each child's index list at its final length
  const auto boxOf = [&](std::uint32_t p) {
    // In two dimensions a point below the centre in the first coordinate only goes to box 1, one
    // below it in both to box 3. A coordinate equal to the centre counts as upper.
    const double* y = m_data + static_cast<std::uint64_t>(p) * d;
    std::uint32_t b = 0;
    for (std::uint32_t k = 0; k < d; ++k)
      if (y[k] < m_centre[k]) b |= 1u << k;
    return b;
  };
  std::array<std::size_t, 8> counts{};
  for (const std::uint32_t p : m_indices) ++counts[boxOf(p)];
  for (std::uint32_t b = 0; b < M; ++b) m_children.boxes[b].m_indices.reserve(counts[b]);
  for (const std::uint32_t p : m_indices) {
    const double* y = m_data + static_cast<std::uint64_t>(p) * d;
    SPTree& child = m_children.boxes[boxOf(p)];
    // Running mean: a child with one point at 2 that receives a point at 4 moves its centre to 2 *
    // 0.5 + 4 * 0.5 = 3. An empty child has s = 0 and takes the point's position.
    const double s = static_cast<double>(child.m_cumulativeSize);
    for (std::uint32_t k = 0; k < d; ++k)
      child.m_centreOfMass[k] = child.m_centreOfMass[k] * (s / (s + 1.0)) + y[k] * (1.0 / (s + 1.0));
    ++child.m_cumulativeSize;
    child.m_indices.push_back(p);
  }
  // Releases the parent's list now that the children hold the points; from here on only leaves
  // carry indices.
  TsneIndexBuffer(m_allocator).swap(m_indices);
  m_isLeaf = false;
  const std::uint32_t T = m_threads;
  // With 4 children, 8 threads give 4 jobs, 3 threads give 3, and 0 or 1 stay on the calling
  // thread.
  const std::uint64_t jobs = T >= M ? M : (T > 1 ? T : 1);
  sptRun(M, jobs, RangeJobTexts{"SPTreeDecomposeJob", fixedDetails(" Decompose Job ")},
         [&](std::uint64_t s, std::uint64_t e, std::uint64_t) {
           for (std::uint64_t b = s; b < e; ++b) m_children.boxes[b].parallelDecompose();
         });
}

void SPTree::computeEdgeForces(std::uint64_t n, const RowSpRef& P, double* F) const {
  const std::uint32_t d = m_dimension;
  const double* yn = m_data + n * d;
  const int* outer = P.outerIndexPtr();
  const int* inner = P.innerIndexPtr();
  const double* value = P.valuePtr();
  double diff[3];
  for (int k = outer[n]; k < outer[n + 1]; ++k) {
    const double* yj = m_data + static_cast<std::uint64_t>(inner[k]) * d;
    double D = 0.0;
    for (std::uint32_t t = 0; t < d; ++t) {
      diff[t] = yn[t] - yj[t];
      D += diff[t] * diff[t];
    }
    // The attraction is weighted by the Student-t kernel: P = 0.2 at a squared distance of 1 gives
    // the factor 0.1.
    const double f = value[k] / (1.0 + D);
    for (std::uint32_t t = 0; t < d; ++t) F[n * d + t] += diff[t] * f;
  }
}

void SPTree::computeNonEdgeForces(std::uint64_t i, double* F, double* Z) const {
  if (m_cumulativeSize == 0) return;
  std::uint64_t mass = m_cumulativeSize;
  if (m_isLeaf && std::binary_search(m_indices.begin(), m_indices.end(), static_cast<std::uint32_t>(i)))
    --mass;  // the point itself is no mass for itself
  if (mass == 0) return;
  const std::uint32_t d = m_dimension;
  const double* yi = m_data + i * d;
  double diff[3];
  double D = 0.0, w = 0.0;
  for (std::uint32_t k = 0; k < d; ++k) {
    diff[k] = yi[k] - m_centreOfMass[k];
    D += diff[k] * diff[k];
    w = std::max(w, m_halfWidth[k]);
  }
  // With theta 0.5 and w = 1, a cell at distance 3 is summarised (0.33) and one at distance 1 is
  // opened. Theta 0 opens every inner cell, and so does D = 0, where the ratio is infinite.
  if (!m_isLeaf && !(m_theta > w / std::sqrt(D))) {
    for (std::uint32_t b = 0; b < m_childCount; ++b) m_children.boxes[b].computeNonEdgeForces(i, F, Z);
    return;
  }
  // Three points at D = 1 give q = 0.5, add 1.5 to Z and scale diff by 0.75. The force is not yet
  // divided by Z, whose total is unknown until the other points are done.
  const double q = 1.0 / (1.0 + D);
  const double m = static_cast<double>(mass) * q;
  *Z += m;
  for (std::uint32_t k = 0; k < d; ++k) F[i * d + k] += diff[k] * m * q;
}

void SPTree::parallelComputePosF(std::uint64_t N, double* F, const RowSpRef& P, std::uint32_t threads) const {
  // The force passes run as jobs, a lone one over [0, N) included.
  runRanges(N, sptForceJobs(N, threads), sptForceTexts("SPTreePosFJob"),
            [&](std::uint64_t s, std::uint64_t e, std::uint64_t) {
              // Point i writes only row i of F, so the jobs need no lock.
              for (std::uint64_t i = s; i < e; ++i) computeEdgeForces(i, P, F);
            });
}

void SPTree::parallelComputeNegF(std::uint64_t N, double* F, double* Z, std::uint32_t threads) const {
  const std::uint64_t jobs = sptForceJobs(N, threads);
  // Each job sums into a local z and stores it once in its own slot; adding the slots in job order
  // makes Z repeatable for a given number of jobs.
  TsneBuffer slots(jobs, 0.0, m_allocator);
  runRanges(N, jobs, sptForceTexts("SPTreeNegFJob"), [&](std::uint64_t s, std::uint64_t e, std::uint64_t job) {
    double z = 0.0;
    for (std::uint64_t i = s; i < e; ++i) computeNonEdgeForces(i, F, &z);
    slots[job] = z;
  });
  for (const double z : slots) *Z += z;
}

}  // namespace TSNE
}  // namespace ZFN_KIB
