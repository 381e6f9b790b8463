// Preprocessing helpers shared by the algorithms: strided in-place apply of a
// functor over one column of a row-major double array (serial or in host
// jobs), the normalisation functors, the tabled standard normal CDF, the sign
// convention for eigenvectors, and the entropy (MDL) cut-off used to
// discretise continuous attributes.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qtk {
class allocator;
}

namespace ZFN_KIB {

// Standard normal distribution function at i / 100, rounded to four decimals,
// for i = 0 .. 309.
extern const float CDF_NORMAL[310];

struct NormalizationBase {
  struct FuncZScore {
    double mean = 0.0;
    double sd = 1.0;
    double operator()(double x) const { return (x - mean) / sd; }
  };
  struct FuncTrans2NewRegion {
    double sourceMin = 0.0;
    double targetMin = 0.0;
    double ratio = 1.0;
    double operator()(double x) const { return (x - sourceMin) * ratio + targetMin; }
  };
  struct FuncZERO {
    double operator()(double) const { return 0.0; }
  };
};

struct DivideGivenVal {
  double value = 1.0;
  double operator()(double x) const { return x / value; }
};

struct Trans2Normal {
  double mean = 0.0;
  double sd = 1.0;
  double operator()(double x) const { return (x - mean) / sd; }
};

struct LnOperator {
  double operator()(double x) const { return std::log(x); }
};

struct LnFun {
  double value = 0.0;
  double operator()(double x) const { return std::log(value - x); }
};

// Standard normal CDF read from CDF_NORMAL (four decimals; 0 below -3.09 and
// for NaN, 1 above 3.09).
struct CalcNormalCDF {
  double operator()(double x) const;
};

// Serial loop: replaces first[0], first[stride], ... below last by f(x).
template <class It, class F>
void stApplyFun2Data(It first, It last, const F& f, unsigned stride) {
  const std::ptrdiff_t count = last - first;
  for (std::ptrdiff_t k = 0; k < count; k += static_cast<std::ptrdiff_t>(stride)) first[k] = f(first[k]);
}

// Dispatching form: serial for small ranges, otherwise floor(cores/2) host
// jobs named "KIB_PreProcess_ApplyFun2Data", each owning whole strides.
// Returns false (and does nothing) when the range holds fewer elements than
// the stride. Instantiated for double* with the NormalizationBase functors and
// for std::vector<double>::iterator with the other five.
template <class It, class F>
bool applyFun2Data(It first, It last, const F& f, qtk::allocator& allocator, unsigned stride);

// Number of jobs and elements per job that applyFun2Data chooses for n
// visited elements with the given core count (per < 1000 means serial).
struct ApplySplit {
  unsigned jobs;
  std::size_t perJob;
};
ApplySplit applyFun2DataSplit(std::size_t visited, int cores);

// Makes the first entry of largest magnitude in every column non-negative
// (row-major rows x cols matrix).
void eigenvectors2IMSLStyle(double* rowMajor, std::size_t rows, std::size_t cols);

// Natural logarithms into bits as every entropy of the library computes them:
// ln(x) * kLog2Factor, the factor 1 / ln 2 cut to seven digits (entropies,
// gains and cut-offs, and with them the chosen splits, follow this factor).
inline constexpr double kLog2Factor = 1.442695;

// Class entropy (bits, with kLog2Factor) of the labels in [first, last),
// each label in 0 .. k-1. An empty range gives 0.
double calcInfoEntropy(const int* first, const int* last, int k);

namespace impl_kib {

// Number of distinct labels in [first, last).
int countCategory(const int* first, const int* last, int k);

struct EntBestCutInfo {
  int32_t leftClasses = 0;
  int32_t rightClasses = 0;
  int32_t leftCount = 0;
  int32_t rightCount = 0;
  int32_t cutIndex = 0;
  double leftEntropy = 0.0;
  double rightEntropy = 0.0;
};

// Recursive MDL (Fayyad-Irani) selection of cut points over sorted values with
// aligned labels; accepted cuts are appended to cuts in pre-order.
// Instantiated for double and int values.
template <class T>
EntBestCutInfo rCalcBinaryCutOff(const T* first, const T* last, const int* labels, int k, const double* candFirst,
                                 const double* candLast, std::vector<double>& cuts);

}  // namespace impl_kib
}  // namespace ZFN_KIB
