// Lag sums of two centred series, computed lag by lag in host jobs: the one
// brute-force kernel behind the sample autocovariances, the white-noise test's
// lag sums and the brute-force cross-covariances.
//
//   g(k) = sum over t of a[t] * b[t + k]   (every t with 0 <= t, t + k < n)
//
// for the lags k = lowestLag, lowestLag + 1, ..., lowestLag + count - 1 (a
// negative lag pairs b[t] with a[t - k]); n is the length of the shorter
// series. The lags are spread over min(threads, count) host jobs (a lone
// one included) in one parallel context, which claim one lag at a time from
// a shared JobRange. A job failure is raised on the caller. jobName is what each job writes as
// its method and details in the host's job list (the caller's name for its
// lag jobs).
#pragma once

#include <cstdint>
#include <span>

namespace ZFN_KIB {

void crossLagSums(std::span<const double> a, std::span<const double> b, std::int64_t lowestLag, std::uint64_t count,
                  std::uint64_t threads, double* out, const char* jobName);

// g(k) = sum over t of c[t] * c[t + k] for k = firstLag .. firstLag + count - 1.
inline void autoLagSums(std::span<const double> centred, std::uint64_t firstLag, std::uint64_t count,
                        std::uint64_t threads, double* out, const char* jobName) {
  crossLagSums(centred, centred, static_cast<std::int64_t>(firstLag), count, threads, out, jobName);
}

// The same sums in exactly `jobs` jobs (at least one), also when there are
// fewer lags than jobs: a job that finds no lag left ends at once.
void autoLagSumsInJobs(std::span<const double> centred, std::uint64_t firstLag, std::uint64_t count, std::uint64_t jobs,
                       double* out, const char* jobName);

}  // namespace ZFN_KIB
