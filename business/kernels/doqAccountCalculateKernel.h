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
// unknown's vector is ignored. Returns the output columns (5, 6 or 7) with
// every schedule row; schedules of consecutive input rows follow each other.
struct AccountInputs {
  DOQVector<double> payment, rate, periods, present, future, type;
  std::string typeName = "METHOD";
  // The given columns' names, for the refusals that name them.
  std::string paymentName = "PAYMENT", rateName = "RATE", periodsName = "PERIODS", presentName = "PRESENT",
              futureName = "FUTURE";
  const qtk::allocator* alloc = nullptr;  // checks each schedule's memory before it is written
};
DOQVector<DOQVector<double>> accountCalculate(int kind, const AccountInputs& in);

}  // namespace businessFunctions
