// Drivers of the hypothesis-test catalogue functions: t test, variance
// equality (F) test, chi-squared goodness of fit and independence, sign test
// and Wilcoxon signed-rank test. Each reads its tables, checks them, computes
// and writes its output rows; every failure is raised as a library record.
#pragma once

#include <cstddef>
#include <cstdint>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

using KIBTab = KoltCommonObjects::InternalTable;

class KIBTTestPop {
public:
  KIBTTestPop(KIBTab* data, KIBTab* params, KIBTab* out) : m_data(data), m_params(params), m_out(out) {}
  void getArgs();
  void execute();

private:
  KIBTab* m_data;
  KIBTab* m_params;
  KIBTab* m_out;
  int m_paired = 0;
  int m_testType = 0;
  double m_mu = 0;
  double m_confLevel = 0.95;
  double m_varEqual = 0;
};

class KIBVarEqualTestPop {
public:
  KIBVarEqualTestPop(KIBTab* x, KIBTab* y, KIBTab* params, KIBTab* out)
      : m_x(x), m_y(y), m_params(params), m_out(out) {}
  void execute();

private:
  KIBTab* m_x;
  KIBTab* m_y;
  KIBTab* m_params;
  KIBTab* m_out;
};

class KIBChisqTestFitPop {
public:
  KIBChisqTestFitPop(KIBTab* data, KIBTab* result, KIBTab* stats) : m_data(data), m_result(result), m_stats(stats) {}
  void execute();

private:
  KIBTab* m_data;
  KIBTab* m_result;
  KIBTab* m_stats;
};

class KIBChisqTestIndPop {
public:
  KIBChisqTestIndPop(KIBTab* data, KIBTab* params, KIBTab* expected, KIBTab* stats)
      : m_data(data), m_params(params), m_expected(expected), m_stats(stats) {}
  void execute();

private:
  KIBTab* m_data;
  KIBTab* m_params;
  KIBTab* m_expected;
  KIBTab* m_stats;
};

class KIBSignTestPop {
public:
  KIBSignTestPop(KIBTab* data, KIBTab* params, KIBTab* out) : m_data(data), m_params(params), m_out(out) {}
  void execute();

private:
  KIBTab* m_data;
  KIBTab* m_params;
  KIBTab* m_out;
};

// Counts of the values that differ from m0 (N) and lie above it (L) over
// `jobs` host jobs (one job below 10,000 values).
void doSignTest(const double* x, std::uint32_t n, double m0, std::uint32_t jobs, double& differ, double& above);
// Sample median of the n values at x (reordered); a missing or empty buffer
// is traced and raised as an internal error.
double signTestMedian(double* x, std::size_t n);
// Rank offset k of the sign test's distribution-free interval for the median.
std::uint32_t signTestRankOffset(std::uint32_t n, double confidence);

class KIBWilcoxTest {
public:
  KIBWilcoxTest(KIBTab* data, KIBTab* params, KIBTab* out) : m_data(data), m_params(params), m_out(out) {}
  void execute();

private:
  KIBTab* m_data;
  KIBTab* m_params;
  KIBTab* m_out;
};

}  // namespace ZFN_KIB
