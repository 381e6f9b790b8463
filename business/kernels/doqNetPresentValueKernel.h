// Arithmetic of NETPRESENTVALUE and INTERNALRATE over plain arrays: the day
// axis of the periods, the net present value per row and the internal rate.
#pragma once

#include "frame/doqAllocators.h"
#include <cstddef>
#include <string>
#include <vector>

namespace businessFunctions {

// Net present value per row and internal rate on the day axis.
struct DayAxis {
  DOQVector<int> flag;             // 1..4
  DOQVector<double> days;          // period length in days
  DOQVector<std::string> payDate;  // "dd.mm..." (flag 4 only)
  std::string flagName = "FLAG";
  std::string payDateName = "PAYDATE";
  double before(size_t row) const;
  double after(size_t row) const;
  // Days between the payments of rows p < j.
  double between(size_t p, size_t j) const;
};
int convert2Flag(double value, const std::string& flagColumn);
DOQVector<double> netPresentValue(const DOQVector<double>& rate, const DOQVector<double>& values, const DayAxis& axis);
// Rate per 365 days at which the discounted flows of rows [from, to) timed
// from row ref sum to zero.
double internalRate(const DOQVector<double>& values, const DayAxis& axis, size_t from, size_t to, size_t ref,
                    double estimate);

}  // namespace businessFunctions
