// A self-organizing map: a rectangular or hexagonal lattice of cells with
// weight vectors, trained online (Gaussian or bubble neighbourhood,
// exponential or linear learning-rate decay) or in batch on a row-major
// block, then every row gets its best-matching cell, its second-best cell
// and whether the two are neighbours on the lattice. Grid coordinates are in
// doubled lattice units (horizontal neighbours 2 apart, hexagonal diagonal
// neighbours sqrt(5)).
#pragma once

#include <cstdint>
#include <utility>

#include <qtk/allocator.h>
#include <qtk/containers.h>

namespace ZFN_KIB {
namespace som {

enum class GridShape : int { RECTANGLE = 1, HEXAGON = 2 };
enum class Kernel : int { GAUSSIAN = 1, BUBBLE = 2 };
enum class RateDecay : int { EXPONENTIAL = 1, LINEAR = 2 };

// A cell's vectors live in the map's allocator.
struct Cell {
  explicit Cell(qtk::allocator& a) : weights(a), previous(a), numerator(a), denominator(a) {}
  std::uint32_t id = 0;
  std::int32_t x = 0, y = 0;
  std::int32_t count = 0;
  qtk::vector<double> weights, previous, numerator, denominator;
};

struct Neighbour {
  std::uint32_t id;
  double distance;
};

struct MapSetup {
  std::uint32_t height = 10, width = 10;
  GridShape shape = GridShape::HEXAGON;
  int kernel = 1;  // 1 Gaussian, 2 bubble; other values leave online weights unchanged
  int decay = 1;   // 1 exponential, other values linear
  double criterion = 1e-6;
  // -1 seeds from the host clock, 0 gives zero weights, other values seed the generator.
  long long seed = -1;
};

struct TrainSetup {
  int maxIteration = 1;
  double alpha = 0.5;
  double radius = 2.0;  // doubled lattice units
  bool batch = false;
};

// Every vector and neighbour list of a map lives in the allocator it is
// given (the call's), which its memory checks ask before the map takes it.
class SelfOrgMap {
public:
  SelfOrgMap(const MapSetup& setup, std::uint32_t features, qtk::allocator& allocator);
  // Neighbour lists (every cell with its grid distance, ascending) with up to `threads` jobs.
  void realCalcDistance(int threads);
  // Trains on rows x features values (row-major) and assigns every row.
  void calcOptWeights(const TrainSetup& t, std::uint32_t rows, const double* data);
  // (closest cell, Euclidean distance); ties to the lower id.
  std::pair<std::uint32_t, double> selBestMatchUnit(const double* row) const;
  // Whether `second` is among the first (neighbour count + 1) entries of
  // `best`'s neighbour list: `best` itself and its nearest cells, which on
  // the border of the grid include farther ones. Needs the neighbour lists.
  bool adjacentInList(std::uint32_t best, std::uint32_t second) const;

  const qtk::vector<Cell>& cells() const noexcept { return m_cells; }
  const qtk::vector<Neighbour>& neighbours(std::uint32_t cell) const { return m_lists[cell]; }
  const qtk::vector<std::uint32_t>& bestUnits() const noexcept { return m_bmu; }
  const qtk::vector<double>& bestDistances() const noexcept { return m_bestDist; }
  const qtk::vector<std::int32_t>& secondUnits() const noexcept { return m_second; }
  const qtk::vector<bool>& adjacent() const noexcept { return m_adjacent; }
  int iterations() const noexcept { return m_iterations; }
  bool converged() const noexcept { return m_converged; }

private:
  void finalAssignment(std::uint32_t rows, const double* data);

  qtk::allocator& m_alloc;
  int m_neighbourCount;
  std::uint32_t m_height, m_width, m_d;
  int m_kernel, m_decay;
  double m_criterion;
  qtk::vector<Cell> m_cells;
  qtk::vector<qtk::vector<Neighbour>> m_lists;
  qtk::vector<std::uint32_t> m_bmu;
  qtk::vector<double> m_bestDist;
  qtk::vector<std::int32_t> m_second;
  qtk::vector<bool> m_adjacent;
  int m_iterations = 0;
  bool m_converged = false;
};

}  // namespace som
}  // namespace ZFN_KIB
