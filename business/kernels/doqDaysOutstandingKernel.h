// Arithmetic of DAYSOUTSTANDING and DELAYDEBT over plain arrays.
#pragma once

#include "frame/doqAllocators.h"
#include <string>
#include <vector>

namespace businessFunctions {

// Days outstanding / delayed debt: OPENING, CLOSING, RECEIPTS.
struct DebtInputs {
  int mode = 0;
  double prime = 0;
  DOQVector<double> invoice, level, days;
  DOQVector<std::string> duration;
  std::string levelName = "LEVEL", daysName = "DAYS";
};
DOQVector<DOQVector<double>> daysOutstanding(const DebtInputs& in);

}  // namespace businessFunctions
