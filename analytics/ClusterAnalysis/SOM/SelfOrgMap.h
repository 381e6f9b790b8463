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
#include <vector>

namespace ZFN_KIB {
namespace som {

enum class GridShape : int { RECTANGLE = 1, HEXAGON = 2 };
enum class Kernel : int { GAUSSIAN = 1, BUBBLE = 2 };
enum class RateDecay : int { EXPONENTIAL = 1, LINEAR = 2 };

struct Cell {
  std::uint32_t id = 0;
  std::int32_t x = 0, y = 0;
  std::int32_t count = 0;
  std::vector<double> weights, previous, numerator, denominator;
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

class SelfOrgMap {
public:
  SelfOrgMap(const MapSetup& setup, std::uint32_t features);
  // Neighbour lists (every cell with its grid distance, ascending) with up to `threads` jobs.
  void realCalcDistance(int threads);
  // Trains on rows x features values (row-major) and assigns every row.
  void calcOptWeights(const TrainSetup& t, std::uint32_t rows, const double* data);
  // (closest cell, Euclidean distance); ties to the lower id.
  std::pair<std::uint32_t, double> selBestMatchUnit(const double* row) const;
  // Whether two cells lie one lattice step apart (a cell of a 1 x 1 map
  // counts as its own neighbour); symmetric by construction.
  bool oneLatticeStep(std::uint32_t a, std::uint32_t b) const;

  const std::vector<Cell>& cells() const noexcept { return m_cells; }
  const std::vector<Neighbour>& neighbours(std::uint32_t cell) const { return m_lists[cell]; }
  const std::vector<std::uint32_t>& bestUnits() const noexcept { return m_bmu; }
  const std::vector<double>& bestDistances() const noexcept { return m_bestDist; }
  const std::vector<std::int32_t>& secondUnits() const noexcept { return m_second; }
  const std::vector<bool>& adjacent() const noexcept { return m_adjacent; }
  int iterations() const noexcept { return m_iterations; }
  bool converged() const noexcept { return m_converged; }

private:
  void finalAssignment(std::uint32_t rows, const double* data);

  int m_neighbourCount;
  std::uint32_t m_height, m_width, m_d;
  int m_kernel, m_decay;
  double m_criterion;
  std::vector<Cell> m_cells;
  std::vector<std::vector<Neighbour>> m_lists;
  std::vector<std::uint32_t> m_bmu;
  std::vector<double> m_bestDist;
  std::vector<std::int32_t> m_second;
  std::vector<bool> m_adjacent;
  int m_iterations = 0;
  bool m_converged = false;
};

}  // namespace som
}  // namespace ZFN_KIB
