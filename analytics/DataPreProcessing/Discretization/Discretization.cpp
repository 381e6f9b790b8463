/*
 * Turns a numeric column into intervals described by an ascending list of cut points, and converts
 * between values, intervals and text labels. The cuts come from one of three routes: parsing
 * existing labels, filling bins of near-equal row counts, or splitting where class entropy falls
 * enough. Both computing routes sort row indices rather than the values, then write midpoints
 * between neighbouring values into the shared cut vector. getDiscretizationStr reads that vector,
 * so a doDiscretization call has to succeed first; the entropy variant also needs setLabels before
 * it. A call that returns false leaves the previous cuts in place.
 */
#include "DataPreProcessing/Discretization/Discretization.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <utility>

namespace ZFN_KIB {

namespace {

// Dividing by ln 2 turns the natural-log sums below into bits.
constexpr double kLn2 = 0.6931471805599453;

std::string numberText(double v) {
  std::ostringstream os;  // default format: 6 significant digits
  os << v;
  return os.str();
}

// Reads a whole bound text as a double.
bool readNumber(const std::string& text, double& out) {
  std::istringstream is(text);
  is >> out;
  return !is.fail();
}

}  // namespace

// Intervals are numbered from 1 and closed on the right, because lower_bound finds the first cut
// not less than v. With cuts {2.5, 5}, 2.5 gives 1, 3 gives 2 and 6 gives 3. NaN gets 0, which no
// real interval uses. The cuts must be ascending.
unsigned intervalOf(const qtk::vector<double>& cuts, double v) {
  if (std::isnan(v)) return 0;
  return static_cast<unsigned>(std::lower_bound(cuts.begin(), cuts.end(), v) - cuts.begin()) + 1;
}

// For cuts {2.5, 5} the labels are range1(-infinite,2.5], range2(2.5,5] and range3(5,+infinite).
// Without cuts, interval 1 spans both infinities. The label parser below relies on this
// punctuation and on the two infinity words, so they must change together.
std::string intervalLabel(const qtk::vector<double>& cuts, unsigned interval) {
  const std::size_t k = cuts.size();
  if (interval == 0 || interval > k + 1) return {};
  const std::string lower = interval == 1 ? "-infinite" : numberText(cuts[interval - 2]);
  if (interval == k + 1) return "range" + std::to_string(interval) + "(" + lower + ",+infinite)";
  return "range" + std::to_string(interval) + "(" + lower + "," + numberText(cuts[interval - 1]) + "]";
}

// ---- base --------------------------------------------------------------------------

template <class T>
Discretization<T>::Discretization(qtk::allocator& a)
    : m_alloc(a), m_cutPoints(qtk::make_smart<qtk::vector<double>>(a, qtk::stl_allocator<double>(a))) {}

// The base version only records the input and reports false, since it has no rule for making cuts.
template <class T>
bool Discretization<T>::doDiscretization(const T* values, unsigned int count) {
  m_values = values;
  m_count = count;
  return false;
}

template <class T>
bool Discretization<T>::doDiscretization(const qtk_adp::basic_string<char>* labels, unsigned int count) {
  if (count == 0) {
    m_cutPoints->clear();
    return true;
  }
  // The set sorts the bounds and drops repeats: the upper bound of one interval is normally the
  // lower bound of the next, so (-infinite,2.5] and (2.5,5] yield just {2.5, 5}.
  std::set<double> points;
  for (unsigned i = 0; i < count; ++i) {
    const std::string label(labels[i].data(), labels[i].size());
    const std::size_t open = label.find('(');
    // Starting after the parenthesis keeps the digits of a prefix such as range2 out of the lower
    // bound.
    const std::size_t from = open == std::string::npos ? 0 : open + 1;
    const std::size_t comma = label.find(',', from);
    if (comma == std::string::npos) return false;
    std::size_t close = label.find(')', comma + 1);
    if (close == std::string::npos) close = label.find(']', comma + 1);
    if (close == std::string::npos) return false;
    const std::string lower = label.substr(from, comma - from);
    const std::string upper = label.substr(comma + 1, close - comma - 1);
    double v = 0.0;
    // An infinite bound adds no cut, and each infinity word is accepted only on its own side.
    if (readNumber(lower, v))
      points.insert(v);
    else if (lower != "-infinite")
      return false;
    if (readNumber(upper, v))
      points.insert(v);
    else if (upper != "+infinite")
      return false;
  }
  // Assigned only once every label has parsed, so a bad label cannot leave a partial list.
  m_cutPoints->assign(points.begin(), points.end());
  return true;
}

template <class T>
std::string Discretization<T>::getDiscretizationStr(double v) const {
  return intervalLabel(*m_cutPoints, intervalOf(*m_cutPoints, v));
}

// Needs m_values and m_count set beforehand. Rows with equal values keep their original order.
template <class T>
void Discretization<T>::indexSort(qtk::vector<unsigned int>& indices) const {
  indices.resize(m_count);
  for (unsigned i = 0; i < m_count; ++i) indices[i] = i;
  const T* v = m_values;
  std::stable_sort(indices.begin(), indices.end(),
                   [v](unsigned a, unsigned b) { return static_cast<double>(v[a]) < static_cast<double>(v[b]); });
}

// ---- equal frequency ------------------------------------------------------------------

template <class T>
EqualFrequencyDiscretization<T>::EqualFrequencyDiscretization(qtk::allocator& a, unsigned int binCount)
    : Discretization<T>(a),
      m_binCount(binCount == 0 ? 1 : binCount),
      m_sorted(qtk::stl_allocator<unsigned>(a)),
      m_binOfPosition(qtk::stl_allocator<unsigned>(a)) {}

template <class T>
bool EqualFrequencyDiscretization<T>::doDiscretization(const T* values, unsigned int count) {
  this->m_values = values;
  this->m_count = count;
  const unsigned n = count, k = m_binCount;
  if (n == 0 || n < k || values == nullptr) return false;
  this->indexSort(m_sorted);
  // The first r bins take one extra row: 10 rows in 3 bins give sizes 4, 3 and 3.
  const unsigned q = n / k, r = n % k;
  m_binOfPosition.resize(n);
  unsigned pos = 0;
  for (unsigned b = 0; b < k; ++b)
    for (unsigned j = 0; j < (b < r ? q + 1 : q); ++j) m_binOfPosition[pos++] = b;
  // Floating values closer than 1e-6 count as tied; other types must match exactly.
  auto same = [](T a, T b) {
    if constexpr (std::is_floating_point_v<T>)
      return std::fabs(static_cast<double>(b) - static_cast<double>(a)) < 1e-6;
    else
      return a == b;
  };
  qtk::vector<double>& cuts = *this->m_cutPoints;
  cuts.clear();
  // A cut is due where the bin number changes, but it moves right past tied values so that equal
  // values share an interval. Sorted values 1,1,1,1,1,2 in 3 bins change bin at position 2, slide
  // to position 5 and give the single cut 1.5. Ties can therefore yield fewer than k - 1 cuts.
  for (unsigned p = 1; p < n; ++p) {
    if (m_binOfPosition[p] == m_binOfPosition[p - 1]) continue;
    while (p < n && same(values[m_sorted[p - 1]], values[m_sorted[p]])) ++p;
    if (p >= n) break;
    // Converting before adding keeps integer input from overflowing and preserves halves, as in
    // 3.5 between 3 and 4.
    cuts.push_back((static_cast<double>(values[m_sorted[p - 1]]) + static_cast<double>(values[m_sorted[p]])) / 2);
  }
  return true;
}

// ---- entropy minimization ---------------------------------------------------------------

EntropyMinimizationDiscretization<double>::EntropyMinimizationDiscretization(qtk::allocator& a)
    : Discretization<double>(a),
      m_sorted(qtk::stl_allocator<unsigned>(a)),
      m_sides(qtk::stl_allocator<qtk::vector<int>>(a)),
      m_bestSides(qtk::stl_allocator<qtk::vector<int>>(a)),
      m_subset(qtk::stl_allocator<int>(a)) {}

// Only the pointer is kept, so the label array must stay alive until doDiscretization returns.
void EntropyMinimizationDiscretization<double>::setLabels(const int* labels, int labelCount, int classCount) {
  m_labels = labels;
  m_labelCount = labelCount;
  m_classCount = classCount;
}

// Entropy in bits from class counts, using (s ln s - sum of c ln c) / (s ln 2). Counts {2, 2} give
// 1, and a single class gives 0. Zero counts are skipped because their logarithm is not finite.
double EntropyMinimizationDiscretization<double>::calEntropy(const qtk::vector<int>& counts) {
  double s = 0.0, acc = 0.0;
  for (int c : counts) {
    s += c;
    if (c > 0) acc += c * std::log(static_cast<double>(c));
  }
  if (counts.empty() || std::fabs(s) < 1e-9) return 0.0;
  return (s * std::log(s) - acc) / (s * kLn2);
}

// Average entropy of the rows, weighted by row total: {2, 0} and {1, 1} give 0.5.
double EntropyMinimizationDiscretization<double>::calEntropyConditionedOnRows(
    const qtk::vector<qtk::vector<int>>& rows) {
  if (rows.empty()) return 0.0;
  const std::size_t m = rows.front().size();
  double a = 0.0, total = 0.0;
  for (const auto& row : rows) {
    double s = 0.0;
    for (std::size_t j = 0; j < m && j < row.size(); ++j) {
      const int c = row[j];
      s += c;
      if (c > 0) a += c * std::log(static_cast<double>(c));
    }
    if (s > 0) a -= s * std::log(s);
    total += s;
  }
  if (std::fabs(total) < 1e-9) return 0.0;
  return -a / (total * kLn2);
}

bool EntropyMinimizationDiscretization<double>::doDiscretization(const double* values, unsigned int count) {
  m_values = values;
  m_count = count;
  // Matching count against the int label count also guarantees that the int positions used below
  // can hold it.
  if (count == 0 || values == nullptr || m_labels == nullptr || static_cast<long long>(count) != m_labelCount ||
      m_classCount <= 0)
    return false;
  // Labels index the per-class counters directly, so each must lie in [0, m_classCount).
  for (unsigned i = 0; i < count; ++i)
    if (m_labels[i] < 0 || m_labels[i] >= m_classCount) return false;
  qtk::vector<double>& cuts = *m_cutPoints;
  cuts.clear();
  const std::size_t c = static_cast<std::size_t>(m_classCount);
  m_sides.assign(2, qtk::vector<int>(c, 0, qtk::stl_allocator<int>(m_alloc)));
  m_bestSides = m_sides;
  m_subset.assign(c, 0);
  indexSort(m_sorted);

  // Left part, then the cut, then the right part: an explicit stack keeps
  // the cuts ascending without deep recursion on long columns.
  struct Task {
    int first, last;
    bool emit;
    double cut;
  };
  std::vector<Task> stack{{0, static_cast<int>(count) - 1, false, 0.0}};
  while (!stack.empty()) {
    const Task t = stack.back();
    stack.pop_back();
    if (t.emit) {
      cuts.push_back(t.cut);
      continue;
    }
    int position = 0;
    double cut = 0.0;
    if (!bestCut(t.first, t.last, position, cut)) continue;
    // Pushed in reverse of processing order. A found position is below t.last, so both parts are
    // non-empty and shorter than the task, which ends the loop.
    stack.push_back({position + 1, t.last, false, 0.0});
    stack.push_back({0, 0, true, cut});
    stack.push_back({t.first, position, false, 0.0});
  }
  return true;
}

// Finds the cut in sorted positions first..last with the lowest conditional entropy, then accepts
// it only if the gain passes the minimum description length test. The left part ends at position.
bool EntropyMinimizationDiscretization<double>::bestCut(int first, int last, int& position, double& cut) {
  const int N = last - first + 1;
  if (N < 2) return false;
  qtk::vector<int>& left = m_sides[0];
  qtk::vector<int>& right = m_sides[1];
  std::fill(left.begin(), left.end(), 0);
  std::fill(right.begin(), right.end(), 0);
  // All rows start on the right; the scan moves them left one at a time, so the counts need no
  // rebuilding per candidate.
  for (int p = first; p <= last; ++p)
    ++right[static_cast<std::size_t>(m_labels[m_sorted[static_cast<std::size_t>(p)]])];
  m_subset.assign(right.begin(), right.end());
  const double H = calEntropy(m_subset);
  double best = H;
  bool found = false;
  for (int p = first; p < last; ++p) {
    const std::size_t cls = static_cast<std::size_t>(m_labels[m_sorted[static_cast<std::size_t>(p)]]);
    --right[cls];
    ++left[cls];
    const double a = m_values[m_sorted[static_cast<std::size_t>(p)]];
    const double b = m_values[m_sorted[static_cast<std::size_t>(p) + 1]];
    // Counts are updated before this check, so tied rows still move across but no cut can separate
    // them.
    if (!(a < b)) continue;
    const double e = calEntropyConditionedOnRows(m_sides);
    // The strict comparison keeps the leftmost of equally good cuts.
    if (e < best) {
      best = e;
      position = p;
      cut = (a + b) / 2;
      found = true;
      m_bestSides[0].assign(left.begin(), left.end());
      m_bestSides[1].assign(right.begin(), right.end());
    }
  }
  const double gain = H - best;
  if (!found || gain <= 0) return false;
  auto classes = [](const qtk::vector<int>& v) {
    int k = 0;
    for (int x : v)
      if (x > 0) ++k;
    return k;
  };
  const int k = classes(m_subset), k1 = classes(m_bestSides[0]), k2 = classes(m_bestSides[1]);
  const double h1 = calEntropy(m_bestSides[0]), h2 = calEntropy(m_bestSides[1]);
  // log2(3^k - 2) without overflow for many classes
  const double log3k = k < 600 ? std::log2(std::pow(3.0, k) - 2.0) : k * std::log2(3.0);
  // For values 1,2,3,4 with classes 0,0,1,1 the cut is 2.5 and the gain 1. The threshold is (log2
  // 3 + log2 7 - 2) / 4, about 0.6, so the cut is accepted.
  const double threshold = (std::log2(static_cast<double>(N - 1)) + log3k - (k * H - k2 * h2 - k1 * h1)) / N;
  return gain > threshold;
}

// The template bodies live in this source file, so another element type needs its own line here to
// link.
template class Discretization<double>;
template class Discretization<int>;
template class EqualFrequencyDiscretization<double>;
template class EqualFrequencyDiscretization<int>;

}  // namespace ZFN_KIB
