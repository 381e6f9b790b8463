// Selection of an order statistic in place: after selectNth(values, count,
// k) the value at position k is the one a full ascending sort would put
// there, every value before it is not greater and every value after it is
// not smaller (the contract of std::nth_element; no value is sorted).
// Floyd and Rivest's selection: the pivot of each partition is selected
// first within a sample of the range around k, so that for large counts one
// partition over the whole range mostly suffices; a range that does not
// shrink as expected is finished by std::nth_element. A NaN among the values
// gives an unspecified order but stays within the range.
#pragma once

#include <cmath>
#include <cstddef>

namespace ZFN_KIB {
namespace STAT {

// Ascending with a NaN after every number: a strict weak order on doubles
// (operator< is none once a NaN is among them), so that a sort or a
// selection over values holding NaN has one result, wherever they stand.
inline bool lessNanLast(double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); }

void selectNth(double* values, std::size_t count, std::size_t k);

}  // namespace STAT
}  // namespace ZFN_KIB
