// Nearest centre under the Euclidean distance for rows without categorical
// attributes. Candidates come from the expansion |x|^2 - 2 x.c + |c|^2
// (dot products over the transposed centres, vector instructions where the
// processor has them); every centre whose expanded value could be the
// smallest within its rounding bound is then measured exactly, in centre
// order, as Distance<EUCLIDEAN> measures it. The result (centre and distance)
// is therefore the one of the plain loop over all centres. The same bounds
// give the nearest and the second nearest centre of scattered rows among a
// range of the centres (the searches of the bound-keeping engines).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ZFN_KIB {

class EuclideanNearest {
public:
  // K centres of d values each, row-major with `stride` values per centre.
  EuclideanNearest(const double* centres, std::uint32_t K, std::uint32_t d, std::uint32_t stride);
  // Rows [begin, end) of the row-major block x (d values per row).
  void assign(const double* x, std::uint64_t begin, std::uint64_t end, std::uint32_t* cluster, double* distance) const;

  // A row of x and the centres [from, to) it is searched among.
  struct RowRange {
    std::uint64_t row;
    std::uint32_t from, to;
  };
  // The nearest and the second nearest of those centres, K and the largest
  // double where there is none. Only a strictly smaller distance replaces
  // the best or the second, so among equally near centres the lower index
  // comes first; the distances are the exact ones, as for assign.
  struct NearestTwo {
    std::uint32_t best, second;
    double bestDistance, secondDistance;
  };
  void nearestTwo(const double* x, const RowRange* rows, std::size_t count, NearestTwo* out) const;

private:
  const double* m_centres;
  std::uint32_t m_K, m_d, m_stride;
  std::uint32_t m_width;             // K rounded up to whole blocks of dot products
  std::vector<double> m_transposed;  // d x m_width, the centres past K zero
  std::vector<double> m_norms;       // |c|^2
};

}  // namespace ZFN_KIB
