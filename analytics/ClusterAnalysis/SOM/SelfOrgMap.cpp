/*
 * Builds the grid of cells, ranks all cells around each one by grid distance, trains the weights
 * and assigns the rows. The constructor makes a cell's id equal its index, and the other methods
 * index m_cells and m_lists by id on that basis. realCalcDistance has to run before
 * calcOptWeights, whose updates and final adjacency test read the lists. Training ends in
 * finalAssignment, which replaces the working matches with results against the finished weights.
 */
#include "ClusterAnalysis/SOM/SelfOrgMap.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <Basis/Timer.h>
#include <qtk/random.h>

#include "ClusterAnalysis/Kmeans/ClusteringBase.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibDefines.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"

namespace ZFN_KIB {
namespace som {

namespace {

double somSquaredDistance(const double* a, const double* b, std::uint32_t d) {
  double s = 0.0;
  for (std::uint32_t k = 0; k < d; ++k) {
    const double t = a[k] - b[k];
    s += t * t;
  }
  return s;
}

// exp(-g^2 / (2 r^2)); a radius that underflowed keeps only the cell itself.
double somKernel(double g, double r2) { return r2 > 0.0 ? std::exp(-g * g / (2.0 * r2)) : (g == 0.0 ? 1.0 : 0.0); }

}  // namespace

SelfOrgMap::SelfOrgMap(const MapSetup& s, std::uint32_t features, qtk::allocator& allocator)
    : m_alloc(allocator),
      m_neighbourCount(s.shape == GridShape::RECTANGLE ? 4 : 6),
      m_height(s.height),
      m_width(s.width),
      m_d(features),
      m_kernel(s.kernel),
      m_decay(s.decay),
      m_criterion(s.criterion),
      m_cells(allocator),
      m_lists(allocator),
      m_bmu(allocator),
      m_bestDist(allocator),
      m_second(allocator),
      m_adjacent(allocator) {
  const std::uint64_t N = static_cast<std::uint64_t>(m_height) * m_width;
  kibRequireMemory(m_alloc, (sizeof(Cell) + sizeof(double) * 1.0L * m_d + 32.0L) * N,
                   "the cells of a map of " + std::to_string(N) + " cells");
  m_cells.reserve(N);
  for (std::uint64_t i = 0; i < N; ++i) m_cells.emplace_back(m_alloc);
  qtk::rng_mt rng;
  const bool draw = s.seed != 0;
  if (s.seed == -1)
    rng.sRand(static_cast<long long>(Basis::Timer::s_fMicroTimer()));
  else if (draw)
    rng.sRand(s.seed);
  for (std::uint32_t r = 0; r < m_height; ++r)
    for (std::uint32_t c = 0; c < m_width; ++c) {
      Cell& cell = m_cells[c + static_cast<std::uint64_t>(r) * m_width];
      cell.id = static_cast<std::uint32_t>(c + static_cast<std::uint64_t>(r) * m_width);
      // Odd rows of a hexagonal grid shift by half a cell, which is 1 in doubled units and keeps
      // coordinates whole: row 1, column 0 lies at (1, 2).
      cell.x = static_cast<std::int32_t>(2 * c + (s.shape == GridShape::RECTANGLE ? 0 : r % 2));
      cell.y = static_cast<std::int32_t>(2 * r);
      cell.weights.assign(m_d, 0.0);
    }
  // Drawn in id order, then feature order, so a fixed seed repeats the same start; non-negative
  // draws give weights from -0.05 to 0.0499.
  if (draw)
    for (Cell& cell : m_cells)
      for (double& w : cell.weights) w = (static_cast<double>(rng.uRand0() % 1000) - 500.0) / 10000.0;
}

void SelfOrgMap::realCalcDistance(int threads) {
  const std::uint64_t N = m_cells.size();
  // The lists grow with the square of the cell count: at 16 bytes an entry, a 100 x 100 map needs
  // about 1.6 GB. The long double factor keeps the estimate from wrapping.
  kibRequireMemory(m_alloc, (sizeof(Neighbour) * 1.0L * N + 32.0L) * N,
                   "the neighbour lists of a map of " + std::to_string(N) + " cells");
  m_lists.assign(N, qtk::vector<Neighbour>(m_alloc));
  const std::uint64_t T = static_cast<std::uint64_t>(std::max(1, threads));
  // One job unless each would get at least two cells: 100 cells run as 32 jobs on 32 threads, but
  // as one on 64. A job writes only the lists of its own range, so no lock is needed.
  const std::uint64_t jobs = (T == 1 || N / T < 2) ? 1 : T;
  runRanges(N, jobs, RangeSplit::lastTakesRest,
            RangeJobTexts{"SelfOrgMap::CalcDistanceJob", rangeDetails("start: ", " end: "), nullptr, &m_alloc},
            [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
              for (std::uint64_t i = b; i < e; ++i) {
                kibPollCancel();
                qtk::vector<Neighbour>& list = m_lists[i];
                list.resize(N);
                for (std::uint64_t k = 0; k < N; ++k) {
                  const double dx = m_cells[i].x - m_cells[k].x, dy = m_cells[i].y - m_cells[k].y;
                  list[k] = {static_cast<std::uint32_t>(k), std::sqrt(dx * dx + dy * dy)};
                }
                // Equal distances keep id order, so the lists do not depend on the jobs.
                std::stable_sort(list.begin(), list.end(),
                                 [](const Neighbour& a, const Neighbour& c) { return a.distance < c.distance; });
              }
            });
}

std::pair<std::uint32_t, double> SelfOrgMap::selBestMatchUnit(const double* row) const {
  std::uint32_t best = 0;
  double bestD = std::numeric_limits<double>::max();
  for (std::size_t c = 0; c < m_cells.size(); ++c) {
    const double q = std::sqrt(somSquaredDistance(row, m_cells[c].weights.data(), m_d));
    if (c == 0 || q < bestD) {
      bestD = q;
      best = static_cast<std::uint32_t>(c);
    }
  }
  return {best, bestD};
}

void SelfOrgMap::calcOptWeights(const TrainSetup& t, std::uint32_t rows, const double* data) {
  // the rows' best cells, distances, second cells and flags, and every
  // cell's previous weights (with batch sums), before they are sized
  kibRequireMemory(
      m_alloc,
      (sizeof(std::uint32_t) + sizeof(double) + sizeof(std::int32_t) + 1.0L) * rows +
          (sizeof(double) * 1.0L * m_d + 32.0L) * (t.batch ? 3 : 1) * m_cells.size(),
      "the training of a map of " + std::to_string(m_cells.size()) + " cells over " + std::to_string(rows) + " rows");
  m_bmu.assign(rows, 0u);
  m_bestDist.assign(rows, 0.0);
  for (Cell& c : m_cells) {
    c.previous.assign(m_d, 0.0);
    if (t.batch) {
      c.numerator.assign(m_d, 0.0);
      c.denominator.assign(m_d, 0.0);
    }
  }
  const double alpha = t.alpha, R0 = t.radius;
  // Lies below alpha in both cases, so the logarithm and the difference in the rate constants stay
  // positive: alpha 0.5 falls towards 0.01, alpha 0.01 towards 0.002.
  const double alphaMin = alpha > 0.015 ? 0.01 : alpha / 5.0;
  // Exceeds 1 in both cases, so log(base) is positive. A start radius of 20 gives base 10 and has
  // shrunk to 20 / 10 = 2 at iteration T.
  const double base = R0 > 2.0 ? R0 * 0.5 : 1.6180339887;
  // Both rate schedules reach alphaMin at iteration T, at most 1000; in a longer run the rate
  // stays there while the radius goes on shrinking.
  const double T = static_cast<double>(std::min(t.maxIteration, 1000));
  const double tauR = T / std::log(base);
  const double tauE = T / std::log(alpha / alphaMin);
  const double tauL = T / (1.0 - alphaMin / alpha);
  m_converged = false;
  m_iterations = 0;
  for (int it = 0; it < t.maxIteration; ++it) {
    kibPollCancel();
    const double ti = static_cast<double>(it);
    const double r = R0 * std::exp(-ti / tauR);
    const double r2 = r * r;
    double eta = m_decay == 1 ? alpha * std::exp(-ti / tauE) : alpha * (1.0 - ti / tauL);
    eta = std::max(alphaMin, eta);
    for (Cell& c : m_cells) {
      c.previous = c.weights;
      if (t.batch) {
        std::fill(c.numerator.begin(), c.numerator.end(), 0.0);
        std::fill(c.denominator.begin(), c.denominator.end(), 0.0);
      }
    }
    for (std::uint32_t j = 0; j < rows; ++j) {
      if (j % 64 == 63) kibPollCancel();
      const double* x = data + static_cast<std::size_t>(j) * m_d;
      const auto [u, dist] = selBestMatchUnit(x);
      m_bmu[j] = u;
      m_bestDist[j] = dist;
      const qtk::vector<Neighbour>& list = m_lists[u];
      if (t.batch) {
        // Batch only gathers sums here, so every row of the pass is matched against the same
        // weights. The Gaussian applies whatever m_kernel holds: at radius 2 a cell 2 away counts
        // exp(-4 / 8), about 0.61.
        for (const Neighbour& e : list) {
          const double h = somKernel(e.distance, r2);
          Cell& c = m_cells[e.id];
          for (std::uint32_t k = 0; k < m_d; ++k) {
            c.numerator[k] += h * x[k];
            c.denominator[k] += h;
          }
        }
      } else if (m_kernel == 2) {
        if (list.empty() || list.front().distance > r) continue;
        // Includes cells exactly r away: with r = 2 on a rectangular grid, an inner winner moves
        // together with its four direct neighbours, all at the full rate.
        const auto end =
            std::upper_bound(list.begin(), list.end(), r, [](double v, const Neighbour& e) { return v < e.distance; });
        for (auto e = list.begin(); e != end; ++e) {
          qtk::vector<double>& w = m_cells[e->id].weights;
          for (std::uint32_t k = 0; k < m_d; ++k) w[k] = w[k] + (x[k] - w[k]) * eta;
        }
      } else if (m_kernel == 1) {
        for (const Neighbour& e : list) {
          const double h = somKernel(e.distance, r2);
          qtk::vector<double>& w = m_cells[e.id].weights;
          // Online updates act at once, so later rows meet moved weights and row order matters.
          // With w = 1, x = 3, h = 0.5 and eta = 0.4 the weight becomes 1.4.
          for (std::uint32_t k = 0; k < m_d; ++k) w[k] = w[k] + h * eta * (x[k] - w[k]);
        }
      }
    }
    // A cell hardly reached by any row keeps its old weights instead of being divided by a sum
    // near 0.
    if (t.batch) {
      for (Cell& c : m_cells)
        for (std::uint32_t k = 0; k < m_d; ++k)
          if (c.denominator[k] > 1e-6) c.weights[k] = c.numerator[k] / c.denominator[k];
    }
    // The largest change of a single weight over the pass decides convergence. With no rows
    // nothing moves, so a positive criterion stops after the first pass.
    double delta = 0.0;
    for (const Cell& c : m_cells)
      for (std::uint32_t k = 0; k < m_d; ++k) delta = std::max(delta, std::fabs(c.weights[k] - c.previous[k]));
    m_iterations = it + 1;
    if (m_criterion > delta) {
      m_converged = true;
      break;
    }
    if (it + 1 == t.maxIteration) {
      KIB_TRACE(TRACE_KIB_SELFORGMAP, 2) << "Warning: map does not converge arriving at max iterations.";
    }
  }
  finalAssignment(rows, data);
}

// Matches again because those stored during training may predate the last weight changes. Counts
// are reset first, so they add up to the number of rows.
void SelfOrgMap::finalAssignment(std::uint32_t rows, const double* data) {
  for (Cell& c : m_cells) c.count = 0;
  for (std::uint32_t j = 0; j < rows; ++j) {
    if (j % 64 == 63) kibPollCancel();
    const auto [u, dist] = selBestMatchUnit(data + static_cast<std::size_t>(j) * m_d);
    m_bmu[j] = u;
    m_bestDist[j] = dist;
    ++m_cells[u].count;
  }
  m_second.assign(rows, 0);
  m_adjacent.assign(rows, false);
  for (std::uint32_t j = 0; j < rows; ++j) {
    if (j % 64 == 63) kibPollCancel();
    const double* x = data + static_cast<std::size_t>(j) * m_d;
    std::uint32_t b1 = 0, b2 = 0;
    double l1 = std::numeric_limits<double>::max(), l2 = l1;
    for (std::size_t c = 0; c < m_cells.size(); ++c) {
      const double l = std::sqrt(somSquaredDistance(x, m_cells[c].weights.data(), m_d));
      // The former best becomes second: distances 3, 1, 2 end with cell 1 best and cell 2 second.
      // On a one-cell map the second stays cell 0, the best itself, which counts as adjacent.
      if (l < l1) {
        b2 = b1;
        l2 = l1;
        b1 = static_cast<std::uint32_t>(c);
        l1 = l;
      } else if (l < l2) {
        b2 = static_cast<std::uint32_t>(c);
        l2 = l;
      }
    }
    m_second[j] = static_cast<std::int32_t>(b2);
    m_adjacent[j] = adjacentInList(b1, b2);
  }
}

bool SelfOrgMap::adjacentInList(std::uint32_t best, std::uint32_t second) const {
  const qtk::vector<Neighbour>& list = m_lists[best];
  // The extra entry is the cell itself at distance 0. On a 3 x 3 rectangular grid, corner cell 0
  // scans 0, 1, 3, 4, 2, so cell 2 passes although it lies 4 units away.
  const std::size_t scan = std::min<std::size_t>(static_cast<std::size_t>(m_neighbourCount) + 1, list.size());
  for (std::size_t i = 0; i < scan; ++i)
    if (list[i].id == second) return true;
  return false;
}

}  // namespace som
}  // namespace ZFN_KIB
