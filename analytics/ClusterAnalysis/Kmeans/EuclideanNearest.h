// Nearest centre under the Euclidean distance for rows without categorical
// attributes. Candidates come from the expansion |x|^2 - 2 x.c + |c|^2
// (dot products over the transposed centres, vector instructions where the
// processor has them); every centre whose expanded value could be the
// smallest within its rounding bound is then measured exactly, in centre
// order, as Distance<EUCLIDEAN> measures it. The result (centre and distance)
// is therefore the one of the plain loop over all centres.
#pragma once

#include <cstdint>
#include <vector>

namespace ZFN_KIB {

class EuclideanNearest {
public:
  // K centres of d values each, row-major with `stride` values per centre.
  EuclideanNearest(const double* centres, std::uint32_t K, std::uint32_t d, std::uint32_t stride);
  // Rows [begin, end) of the row-major block x (d values per row).
  void assign(const double* x, std::uint64_t begin, std::uint64_t end, std::uint32_t* cluster, double* distance) const;

private:
  const double* m_centres;
  std::uint32_t m_K, m_d, m_stride;
  std::uint32_t m_width;             // K rounded up to whole blocks of dot products
  std::vector<double> m_transposed;  // d x m_width, the centres past K zero
  std::vector<double> m_norms;       // |c|^2
};

}  // namespace ZFN_KIB
