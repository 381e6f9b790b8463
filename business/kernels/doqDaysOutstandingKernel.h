// Arithmetic of DAYSOUTSTANDING and DELAYDEBT over plain arrays.
#pragma once

#include <string>
#include <vector>

namespace businessFunctions {

// Days outstanding / delayed debt: OPENING, CLOSING, RECEIPTS.
struct DebtInputs {
  int mode = 0;
  double prime = 0;
  std::vector<double> invoice, level, days;
  std::vector<std::string> duration;
  std::string levelName = "LEVEL", daysName = "DAYS";
};
std::vector<std::vector<double>> daysOutstanding(const DebtInputs& in);

}  // namespace businessFunctions
