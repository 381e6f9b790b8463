// Segments: a set of parameter values as an ordered list of closed, pairwise
// disjoint intervals [lower, upper] (sorted by lower end); -DBL_MAX and
// DBL_MAX stand for the infinite ends. The functional pruning of PrunedDP
// keeps, per candidate, the set of segment parameters for which it can still
// be optimal.
#pragma once

#include <cfloat>
#include <utility>
#include <vector>

namespace ZFN_KIB::cpd {

class Segments {
public:
  using Interval = std::pair<double, double>;

  Segments() = default;
  explicit Segments(std::vector<Interval> intervals) : m_intervals(std::move(intervals)) {}
  static Segments whole() { return Segments({{-DBL_MAX, DBL_MAX}}); }

  bool empty() const { return m_intervals.empty(); }
  const std::vector<Interval>& intervals() const { return m_intervals; }

  // this <- this ∩ other. Intervals that only touch at one end contribute
  // nothing.
  void Intersection(const Segments& other);
  // The complement within [-DBL_MAX, DBL_MAX]; the pieces share their end
  // points with this set (gaps narrower than DBL_EPSILON are not opened).
  Segments Complementary() const;
  // this <- this ∩ complement(other).
  void IWithComplementary(const Segments& other) { Intersection(other.Complementary()); }

private:
  std::vector<Interval> m_intervals;
};

}  // namespace ZFN_KIB::cpd
