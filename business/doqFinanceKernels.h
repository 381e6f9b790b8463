// Arithmetic of the finance functions over plain arrays, shared by the
// function objects and tested on its own.
#pragma once

#include <string>
#include <vector>

namespace businessFunctions {

// Time value of money. kind: 0 payment, 1 rate, 2 number of periods,
// 3 present value, 4 future value. Inputs hold one value per input row; the
// unknown's vector is ignored. Returns the output columns (5, 6 or 7) with
// every schedule row; schedules of consecutive input rows follow each other.
struct AccountInputs {
  std::vector<double> payment, rate, periods, present, future, type;
  std::string typeName = "METHOD";
};
std::vector<std::vector<double>> accountCalculate(int kind, const AccountInputs& in);

// Net present value per row and internal rate on the day axis.
struct DayAxis {
  std::vector<int> flag;                // 1..4
  std::vector<double> days;             // period length in days
  std::vector<std::string> payDate;     // "dd.mm..." (flag 4 only)
  std::string flagName = "FLAG";
  std::string payDateName = "PAYDATE";
  double before(size_t row) const;
  double after(size_t row) const;
  // Days between the payments of rows p < j.
  double between(size_t p, size_t j) const;
};
int convert2Flag(double value, const std::string& flagColumn);
std::vector<double> netPresentValue(const std::vector<double>& rate, const std::vector<double>& values,
                                    const DayAxis& axis);
// Rate per 365 days at which the discounted flows of rows [from, to) timed
// from row ref sum to zero.
double internalRate(const std::vector<double>& values, const DayAxis& axis, size_t from, size_t to, size_t ref,
                    double estimate);

// Depreciation schedules: rows of (VALUEINDEX, DEP_VALUE).
struct DepreciationInputs {
  std::vector<double> asset, lifeOrRate, indicator, assetType, periods;
  std::string assetName = "ASSET";
};
void depreciation(int method, const DepreciationInputs& in, std::vector<double>& index, std::vector<double>& amount);

// Lease schedules (method 0 LEASE, 1 LEASEVARIABLE): output columns in the
// order of the output table (10 or 11).
struct LeaseInputs {
  std::vector<double> advance, residual, periods, whenToPay, rate, redemption, compound, recalculate;
  std::string whenToPayName = "WHENTOPAY";
};
std::vector<std::vector<double>> lease(int method, const LeaseInputs& in);

// Days outstanding / delayed debt: OPENING, CLOSING, RECEIPTS.
struct DebtInputs {
  int mode = 0;
  double prime = 0;
  std::vector<double> invoice, level, days;
  std::vector<std::string> duration;
  std::string levelName = "LEVEL", daysName = "DAYS";
};
std::vector<std::vector<double>> daysOutstanding(const DebtInputs& in);

// One cash-flow value (discounted: method 0, inflated: method 1), rounded.
double cashFlowValue(int method, double prime, double rate, long long k);

// Rounding of one value to a multiple of a step by method 0..4.
double roundToStep(double value, double step, double method);
// The decimal scale of the last step used, kept between rows.
struct StepScale {
  bool valid = false;
  double step = 0, F = 0, d = 1;
};
double roundToStep(double value, double step, double method, StepScale& scale);

}  // namespace businessFunctions
