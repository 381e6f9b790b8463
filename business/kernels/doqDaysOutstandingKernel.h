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
// Appends each row to `out` (three columns) as it is computed: a row that
// fails leaves the rows before it in `out`. A DAYS value is refused (not
// above 0) only where a formula divides by it.
void daysOutstanding(const DebtInputs& in, DOQVector<DOQVector<double>>& out);

}  // namespace businessFunctions
