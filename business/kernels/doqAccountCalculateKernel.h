// Arithmetic of FUTURE, RATE, PRESENTVALUE, PAYMENT and NUMBERPERIODS over
// plain arrays (time value of money).
#pragma once

#include "frame/doqAllocators.h"
#include <string>
#include <vector>

namespace qtk {
class allocator;
}

namespace businessFunctions {

// Time value of money. kind: 0 payment, 1 rate, 2 number of periods,
// 3 present value, 4 future value. Inputs hold one value per input row; the
// unknown's vector is ignored. Fills `out` with the output columns (5, 6 or
// 7) and every schedule row: the schedule of an input row starts at the whole
// part of the sum of the period counts of the rows before it (so a
// fractional count's last row is taken over by the next schedule). On a
// failure `out` holds the rows of the input rows before the failing one.
struct AccountInputs {
  DOQVector<double> payment, rate, periods, present, future, type;
  std::string typeName = "METHOD";
  // The given columns' names, for the refusals that name them.
  std::string paymentName = "PAYMENT", rateName = "RATE", periodsName = "PERIODS", presentName = "PRESENT",
              futureName = "FUTURE";
  const qtk::allocator* alloc = nullptr;  // asks for the whole output's memory before it is taken
};
void accountCalculate(int kind, const AccountInputs& in, DOQVector<DOQVector<double>>& out);

}  // namespace businessFunctions
