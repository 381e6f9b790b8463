// Arithmetic of LEASE and LEASEVARIABLE over plain arrays.
#pragma once

#include "frame/doqAllocators.h"
#include <string>
#include <vector>

namespace businessFunctions {

// Lease schedules (method 0 LEASE, 1 LEASEVARIABLE): fills `out` with the
// output columns in the order of the output table (10 or 11); on a failure
// `out` holds the rows before the failing one.
struct LeaseInputs {
  DOQVector<double> advance, residual, periods, whenToPay, rate, redemption, compound, recalculate;
  std::string whenToPayName = "WHENTOPAY";
};
void lease(int method, const LeaseInputs& in, DOQVector<DOQVector<double>>& out);

}  // namespace businessFunctions
