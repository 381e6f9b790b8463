// Arithmetic of DISCOUNTEDCASHFLOW and INFLATEDCASHFLOW: one value per
// period, and the values of a run of consecutive periods at a fraction of
// the cost.
#pragma once

#include <cstddef>

namespace businessFunctions {

// One cash-flow value (discounted: method 0, inflated: method 1), rounded.
double cashFlowValue(int method, double prime, double rate, long long k);

// The cash-flow values of consecutive periods k0, k0 + 1, ...: exactly the
// values of cashFlowValue, at a fraction of the cost. The value of period
// k0 + b + j is formed from two powers, (1 + rate)^(k0 + b) once per block
// of up to 1,024 periods and (1 + rate)^j (j below the block length) from a
// table, which puts it within a few units in the last place of the
// single-power value. It is taken only where that cannot change the rounding
// (the value is at least 1e-12 of itself away from a half); every other row,
// and every row of a rate with 1 + rate not positive or powers out of range,
// takes the single power as before. `periods` (how many periods a caller
// asks for in all) only bounds the table: a short series does not pay for
// powers it never uses.
class CashFlowSeries {
public:
  CashFlowSeries(int method, double prime, double rate, size_t periods = kMaxStep);
  // out[i] = cashFlowValue(method, prime, rate, k0 + i) for i < n.
  void fill(long long k0, size_t n, double* out) const;

private:
  static constexpr size_t kMinStep = 256, kMaxStep = 1024;
  int m_method;
  double m_prime, m_rate, m_base;
  bool m_fast;
  size_t m_step = kMinStep;               // table length: the periods of one block
  double m_low, m_high;                   // the smallest and largest (1 + rate)^j of the table
  alignas(64) double m_factor[kMaxStep];  // (1 + rate)^j, or its inverse when discounting
};

// The widest vector kernel CashFlowSeries::fill may use: 2 AVX-512, 1 AVX,
// 0 none (the machine's support caps it; 2 by default). Every level gives
// the same bits; tests set it to check each kernel.
void setCashFlowVectorLevel(int level);

}  // namespace businessFunctions
