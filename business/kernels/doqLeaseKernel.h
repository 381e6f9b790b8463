// Arithmetic of LEASE and LEASEVARIABLE over plain arrays.
#pragma once

#include "frame/doqAllocators.h"
#include <string>
#include <vector>

namespace businessFunctions {

// Lease schedules (method 0 LEASE, 1 LEASEVARIABLE): output columns in the
// order of the output table (10 or 11).
struct LeaseInputs {
  DOQVector<double> advance, residual, periods, whenToPay, rate, redemption, compound, recalculate;
  std::string whenToPayName = "WHENTOPAY";
};
DOQVector<DOQVector<double>> lease(int method, const LeaseInputs& in);

}  // namespace businessFunctions
