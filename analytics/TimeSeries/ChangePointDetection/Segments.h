// Segments: a set of parameter values as an ordered list of closed, pairwise
// disjoint intervals [lower, upper] (sorted by lower end); -DBL_MAX and
// DBL_MAX stand for the infinite ends. The functional pruning of PrunedDP
// keeps, per candidate, the set of segment parameters for which it can still
// be optimal.
#pragma once

#include <cfloat>
#include <initializer_list>
#include <utility>

#include <qtk/containers.h>

namespace ZFN_KIB::cpd {

// The intervals are kept in the allocator the set is made with; the sets a
// set's operations return take theirs from the same allocator.
class Segments {
public:
  using Interval = std::pair<double, double>;

  explicit Segments(qtk::allocator& allocator = qtk::allocator::adaptor_allocator()) : m_intervals(allocator) {}
  Segments(std::initializer_list<Interval> intervals, qtk::allocator& allocator = qtk::allocator::adaptor_allocator())
      : m_intervals(intervals, allocator) {}
  static Segments whole(qtk::allocator& allocator = qtk::allocator::adaptor_allocator()) {
    return Segments({{-DBL_MAX, DBL_MAX}}, allocator);
  }

  bool empty() const { return m_intervals.empty(); }
  const qtk::vector<Interval>& intervals() const { return m_intervals; }
  qtk::allocator& allocator() const { return m_intervals.get_allocator().get_allocator(); }

  // this <- this ∩ other. Intervals that only touch at one end contribute
  // nothing.
  void Intersection(const Segments& other);
  // The complement within [-DBL_MAX, DBL_MAX]; the pieces share their end
  // points with this set (gaps narrower than DBL_EPSILON are not opened).
  Segments Complementary() const;
  // this <- this ∩ complement(other).
  void IWithComplementary(const Segments& other) { Intersection(other.Complementary()); }

private:
  qtk::vector<Interval> m_intervals;
};

}  // namespace ZFN_KIB::cpd
