// Arithmetic of LEASE and LEASEVARIABLE over plain arrays.
#pragma once

#include <string>
#include <vector>

namespace businessFunctions {

// Lease schedules (method 0 LEASE, 1 LEASEVARIABLE): output columns in the
// order of the output table (10 or 11).
struct LeaseInputs {
  std::vector<double> advance, residual, periods, whenToPay, rate, redemption, compound, recalculate;
  std::string whenToPayName = "WHENTOPAY";
};
std::vector<std::vector<double>> lease(int method, const LeaseInputs& in);

}  // namespace businessFunctions
