// Discretizers: a continuous column becomes a sorted list of cut points, and
// the intervals between them become the column's categories.
//
//   EqualFrequencyDiscretization<T>      about the same number of values per
//                                        interval (T = int or double)
//   EntropyMinimizationDiscretization<double>
//                                        supervised: recursive entropy splits
//                                        with the minimum-description-length
//                                        stopping rule (one class label per value)
//
// Intervals are numbered from 1, and a value equal to a cut point belongs to
// the interval below it: for cuts t0 < ... < t(k-1) the intervals are
// (-inf, t0], (t0, t1], ..., (t(k-1), +inf). Each interval has a text label
// ("range2(1,2.5]") from which the cut points can be rebuilt.
//
// Typical use by an algorithm:
//
//   EqualFrequencyDiscretization<double> d(alloc);
//   d.setBinCount(10);
//   if (d.doDiscretization(values, n)) {
//       qtk::smart_ptr<qtk::vector<double>> cuts = d.getCutPoints(); // outlives d
//       unsigned code = intervalOf(*cuts, x);                       // 1 .. cuts->size() + 1
//   }
//
// A discretizer is used by one thread; several columns may be discretized in
// parallel, each with its own discretizer.
#pragma once

#include <string>

#include <qtk/allocator.h>
#include <qtk/containers.h>
#include <qtk/string.h>

namespace ZFN_KIB {

// 1-based interval of v under ascending cuts (a value equal to a cut goes to
// the interval below it); 0 for NaN, which lies in no interval.
unsigned intervalOf(const qtk::vector<double>& cuts, double v);

// Label of interval `interval` (1-based) under the cuts, numbers in the
// default format of a string stream (6 significant digits):
// "range1(-infinite,+infinite)" without cuts, "range1(-infinite,t0]",
// "range<i+2>(t(i),t(i+1)]", "range<k+1>(t(k-1),+infinite)".
std::string intervalLabel(const qtk::vector<double>& cuts, unsigned interval);

template <class T>
class Discretization {
public:
  explicit Discretization(qtk::allocator& a);
  virtual ~Discretization() = default;
  Discretization(const Discretization&) = delete;
  Discretization& operator=(const Discretization&) = delete;

  // Stores the values (not copied, not owned) and computes the cut points;
  // true on success. The base computes nothing and returns false.
  virtual bool doDiscretization(const T* values, unsigned int count);

  // Rebuilds the cut points from interval labels (as intervalLabel writes
  // them; the lower bound runs from after the first '(' to the first ',',
  // the upper bound from there to the first ')' or ']'). Bounds that are no
  // number must be "-infinite" / "+infinite"; otherwise false and the cut
  // points stay as they were. No labels: no cut points.
  bool doDiscretization(const qtk_adp::basic_string<char>* labels, unsigned int count);

  // Label of the interval that holds v; empty for NaN.
  std::string getDiscretizationStr(double v) const;

  // The shared cut-point vector (ascending); a caller may keep it after
  // the discretizer is gone.
  qtk::smart_ptr<qtk::vector<double>> getCutPoints() const { return m_cutPoints; }
  const qtk::vector<double>& cutPoints() const { return *m_cutPoints; }

  // 0..count-1 ordered by ascending value, equal values in input order.
  void indexSort(qtk::vector<unsigned int>& indices) const;

protected:
  qtk::allocator& m_alloc;
  const T* m_values = nullptr;
  unsigned int m_count = 0;
  qtk::smart_ptr<qtk::vector<double>> m_cutPoints;
};

template <class T>
class EqualFrequencyDiscretization : public Discretization<T> {
public:
  explicit EqualFrequencyDiscretization(qtk::allocator& a, unsigned int binCount = 1);
  void setBinCount(unsigned int bins) { m_binCount = bins == 0 ? 1 : bins; }
  unsigned int binCount() const { return m_binCount; }

  // False (cut points unchanged) when there are no values or fewer values
  // than bins. Sorted positions are dealt into bins (the first n mod k bins
  // take one more); at each bin boundary the cut is the midpoint of the two
  // neighbouring values, moved right past equal values (within 1e-6 for
  // doubles), so ties merge bins and there can be fewer than k - 1 cuts.
  bool doDiscretization(const T* values, unsigned int count) override;
  using Discretization<T>::doDiscretization;

private:
  unsigned int m_binCount;
  qtk::vector<unsigned int> m_sorted;
  qtk::vector<unsigned int> m_binOfPosition;
};

// Supervised discretization exists for double values only.
template <class T>
class EntropyMinimizationDiscretization;

template <>
class EntropyMinimizationDiscretization<double> : public Discretization<double> {
public:
  explicit EntropyMinimizationDiscretization(qtk::allocator& a);
  // One label per value, each in 0 .. classCount - 1 (not copied).
  void setLabels(const int* labels, int labelCount, int classCount);

  // False when there are no values, the label count differs from the value
  // count, or a label lies outside 0 .. classCount - 1.
  bool doDiscretization(const double* values, unsigned int count) override;
  using Discretization<double>::doDiscretization;

  // Entropy in bits of class counts; of rows of class counts, each row's
  // entropy weighted by its share of the total.
  static double calEntropy(const qtk::vector<int>& counts);
  static double calEntropyConditionedOnRows(const qtk::vector<qtk::vector<int>>& rows);

private:
  // Finds the best split of sorted positions first..last; false when the
  // split fails the minimum-description-length test.
  bool bestCut(int first, int last, int& position, double& cut);

  const int* m_labels = nullptr;
  int m_labelCount = 0;
  int m_classCount = 0;
  qtk::vector<unsigned int> m_sorted;
  qtk::vector<qtk::vector<int>> m_sides;
  qtk::vector<qtk::vector<int>> m_bestSides;
  qtk::vector<int> m_subset;
};

extern template class Discretization<double>;
extern template class Discretization<int>;
extern template class EqualFrequencyDiscretization<double>;
extern template class EqualFrequencyDiscretization<int>;

}  // namespace ZFN_KIB
