// Parallel statistic kernels over a strided range of doubles: a range of at
// least 2 x 640,000 counted elements is split into min(w, count / 640,000)
// host jobs (w the worker-thread count), each running the serial kernel on
// its part; the partial results are reduced in job order. Smaller ranges run
// the serial kernel directly. Same results and errors as the serial kernels.
#pragma once

#include <cstdint>

#include "Statistics/CommonFunctions/BasicStatFunc.h"

namespace ZFN_KIB {
namespace STAT {

// Number of jobs for `count` counted elements with w worker threads (below 2:
// serial).
std::uint32_t statParallelJobCount(std::uint64_t count, int workers);

bool statParallelSum(const double* first, const double* last, std::uint32_t stride, double& out);
bool statParallelSumNoCheck(const double* first, const double* last, std::uint32_t stride, double& out);
bool statParallelSumNoCheck(const double* first, const double* last, std::uint32_t stride, double& out,
                            const TransFormular& f);
bool statParallelSquaredSum(const double* first, const double* last, std::uint32_t stride, double centre,
                            double& out);
bool statParallelAbsoluteSum(const double* first, const double* last, std::uint32_t stride, double centre,
                             double& out);
bool statParallelMean(const double* first, const double* last, std::uint32_t stride, double& out);
bool statParallelVarianceWithSampleMean(const double* first, const double* last, std::uint32_t stride,
                                        double mean, double& out);
bool statParallelVariance(const double* first, const double* last, std::uint32_t stride, double& out);
bool statParallelStandardDeviation(const double* first, const double* last, std::uint32_t stride, double& out);
bool statParallelMinValue(const double* first, const double* last, std::uint32_t stride, double& out);
bool statParallelMaxValue(const double* first, const double* last, std::uint32_t stride, double& out);

} // namespace STAT
} // namespace ZFN_KIB
