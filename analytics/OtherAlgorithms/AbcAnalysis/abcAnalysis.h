// ABC and ABC_ANY: items "[IS]d" (id, value) classed by their share of the
// total value. In descending order of value, the items until the running sum
// reaches PERCENT_A of the total are "A", the following ones until their own
// running sum reaches PERCENT_B of the total are "B", the rest "C" (PERCENT_A
// + PERCENT_B + PERCENT_C must be 1 within 1e-7). Result "[IS][IS]": class,
// item id, in descending order of value (equal values in row order). The
// total is summed in THREAD_NUMBER host jobs.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qtk {
class allocator;
}
namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class AbcAnalysis {
public:
  explicit AbcAnalysis(qtk::allocator& allocator) : m_allocator(allocator) {}
  int calculateABC(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
                   KoltCommonObjects::InternalTable* result);
  // The sum of the values in `jobs` parts ([i m, (i + 1) m) for all but the
  // last, which takes the rest; one part when m = n / jobs < 2), the partial
  // sums added in order.
  static double total(std::span<const double> values, std::uint32_t jobs, qtk::allocator& allocator);

private:
  double m_percentA = 0, m_percentB = 0, m_percentC = 0;
  std::uint32_t m_lastA = 0, m_lastB = 0;
  qtk::allocator& m_allocator;
};

}  // namespace ZFN_KIB
