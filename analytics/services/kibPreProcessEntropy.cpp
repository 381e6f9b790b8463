// Entropy cut-off: minimum-description-length selection of cut points.
#include "services/kibPreProcess.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ZFN_KIB {

namespace {

// The class entropy of a range from its class counts, in class order.
double entropyOfCounts(const std::vector<std::size_t>& counts, std::ptrdiff_t n) {
  if (n <= 0) return 0.0;
  double e = 0.0;
  for (std::size_t c : counts) {
    // An absent class adds nothing; without the test, 0 * log(0) would turn the sum into NaN.
    // Counts of 2 and 2 in 4 rows give two terms of about 0.5, so 1 bit.
    if (c > 0) {
      const double p = static_cast<double>(c) / static_cast<double>(n);
      e -= p * std::log(p) * kLog2Factor;
    }
  }
  return e;
}

}  // namespace

double calcInfoEntropy(const int* first, const int* last, int k) {
  const std::ptrdiff_t n = last - first;
  if (n <= 0 || k <= 0) return 0.0;
  std::vector<std::size_t> counts(static_cast<std::size_t>(k), 0);
  for (const int* p = first; p != last; ++p) ++counts[static_cast<std::size_t>(*p)];
  return entropyOfCounts(counts, n);
}

namespace impl_kib {

int countCategory(const int* first, const int* last, int k) {
  if (k <= 0) return 0;
  std::vector<char> seen(static_cast<std::size_t>(k), 0);
  for (const int* p = first; p != last; ++p) seen[static_cast<std::size_t>(*p)] = 1;
  return static_cast<int>(std::count(seen.begin(), seen.end(), 1));
}

namespace {

int presentClasses(const std::vector<std::size_t>& counts) {
  return static_cast<int>(std::count_if(counts.begin(), counts.end(), [](std::size_t c) { return c > 0; }));
}

}  // namespace

// Takes the candidate with the lowest row-weighted class entropy, tests whether its gain pays for
// the cut, and if so repeats on both sides. Values and candidates both have to ascend: lower_bound
// relies on the first, the division of the candidate list on the second. The returned info comes
// from the last call down the right-hand side, not from the first cut.
template <class T>
EntBestCutInfo rCalcBinaryCutOff(const T* first, const T* last, const int* labels, int k, const double* candFirst,
                                 const double* candLast, std::vector<double>& cuts) {
  EntBestCutInfo info;
  const std::ptrdiff_t n = last - first;
  // k is passed on unchanged to both sides, so a part with fewer rows than k is left uncut even if
  // it holds only some of the classes.
  if (k > n || candFirst >= candLast) return info;

  // The class counts left of the split are kept as the split moves from
  // candidate to candidate (the right ones are the rest), so a candidate
  // costs the rows it moves across and the classes, not the whole range.
  const std::size_t classes = static_cast<std::size_t>(k);
  std::vector<std::size_t> total(classes, 0), left(classes, 0), right(classes, 0);
  if (classes > 0)
    for (const int* p = labels; p != labels + n; ++p) ++total[static_cast<std::size_t>(*p)];
  std::ptrdiff_t at = 0;  // rows counted in `left`
  const double N = static_cast<double>(n);
  // The weighted entropy cannot exceed log2(k), which is below N because k <= N here, so the first
  // candidate always replaces this start value.
  double best = N;
  for (const double* c = candFirst; c != candLast; ++c) {
    // values equal to the candidate go right
    const T* split =
        std::lower_bound(first, last, *c, [](const T& v, double cut) { return static_cast<double>(v) < cut; });
    const std::ptrdiff_t o = split - first;
    if (classes > 0) {
      for (; at < o; ++at) ++left[static_cast<std::size_t>(labels[at])];
      for (; at > o; --at) --left[static_cast<std::size_t>(labels[at - 1])];
    }
    for (std::size_t j = 0; j < classes; ++j) right[j] = total[j] - left[j];
    const double e1 = entropyOfCounts(left, o);
    const double e2 = entropyOfCounts(right, n - o);
    const double e = (static_cast<double>(o) * e1 + static_cast<double>(n - o) * e2) / N;
    // Strictly less, so of equally good candidates the first one stays.
    if (e < best) {
      best = e;
      info.leftClasses = presentClasses(left);
      info.rightClasses = presentClasses(right);
      info.leftCount = static_cast<int32_t>(o);
      info.rightCount = static_cast<int32_t>(n - o);
      info.cutIndex = static_cast<int32_t>(c - candFirst);
      info.leftEntropy = e1;
      info.rightEntropy = e2;
    }
  }

  const double ent = calcInfoEntropy(labels, labels + n, k);
  const double K = static_cast<double>(countCategory(labels, labels + n, k));
  // Labels 0 0 1 1 cut in the middle have N = 4, K = 2, ent about 1 and pure sides, so test is 6 -
  // log2(7 * 3), about 1.6, and the cut stands. Labels 0 1 0 1 cut there keep 1 bit and 2 classes
  // on each side, which takes off another 4 + 4, and the cut is refused.
  const double test = (N + K) * ent - (info.leftCount + info.leftClasses) * info.leftEntropy -
                      (info.rightCount + info.rightClasses) * info.rightEntropy -
                      kLog2Factor * std::log((std::pow(3.0, K) - 2.0) * (N - 1.0));
  if (test <= 0.0) return info;  // rejected (a NaN test counts as accepted)

  const double* accepted = candFirst + info.cutIndex;
  cuts.push_back(*accepted);
  const EntBestCutInfo chosen = info;
  // The accepted candidate goes to neither side, so the candidate lists shrink with each call and
  // the recursion ends. The labels move by the same offset as the values to stay aligned.
  rCalcBinaryCutOff(first, first + chosen.leftCount, labels, k, candFirst, accepted, cuts);
  return rCalcBinaryCutOff(first + chosen.leftCount, last, labels + chosen.leftCount, k, accepted + 1, candLast, cuts);
}

template EntBestCutInfo rCalcBinaryCutOff<double>(const double*, const double*, const int*, int, const double*,
                                                  const double*, std::vector<double>&);
template EntBestCutInfo rCalcBinaryCutOff<int>(const int*, const int*, const int*, int, const double*, const double*,
                                               std::vector<double>&);

}  // namespace impl_kib
}  // namespace ZFN_KIB
