// Decomposer: finds the seasonal period of an evenly sampled series and
// chooses between an additive and a multiplicative seasonal model by
// classical decomposition, then splits the series into trend, seasonal and
// random parts. Used by the seasonality test, the automatic ARIMA order
// search and the exponential-smoothing functions (identifySeasonality only).
//
//   Decomposer d(values, allocator);
//   d.alpha = 0.2; d.minPeriod = 2; d.maxPeriod = n / 2; d.threadCount = 4;
//   d.identifySeasonality();          // period, seasonalityType, bestAcf
//   d.decompose();                    // trend, seasonal, random
//
// For each candidate period p (minPeriod .. maxPeriod, spread over host jobs)
// the centred moving average of order p is removed (difference: additive,
// quotient: multiplicative) and the autocorrelation of the rest at lag p is
// measured; the best candidate above alpha wins. A job failure fails the
// call (it is never read as "no seasonality").
#pragma once

#include <cstdint>
#include <span>

#include <qtk/containers.h>

namespace ZFN_KIB {

enum class SeasonalityType : std::uint32_t { None = 0, Additive = 1, Multiplicative = 2 };

// Which models identifySeasonality tries.
enum class DecomposeMode : std::int32_t { Both = 0, AdditiveOnly = 1, MultiplicativeOnly = 2 };

// The best model of one job's candidates.
struct SeasonalityCandidate {
  double acf = -2.0;
  std::uint32_t period = 0;
  SeasonalityType type = SeasonalityType::None;
};

class Decomposer {
public:
  // series is read, never written, and must outlive the object.
  Decomposer(std::span<const double> series, qtk::allocator& allocator)
      : series(series), allocator(allocator), trend(allocator), seasonal(allocator), random(allocator) {}

  // Settings (filled by the caller).
  std::span<const double> series;
  double alpha = 0.2;           // smallest autocorrelation accepted as seasonal
  std::uint32_t minPeriod = 2;  // first candidate period
  std::uint32_t maxPeriod = 0;  // last candidate period (callers cap it at n / 2)
  qtk::allocator& allocator;
  DecomposeMode mode = DecomposeMode::Both;
  std::uint32_t threadCount = 1;  // jobs; lowered to the number of candidates
  bool forceSeasonal = false;     // the best candidate stands even below alpha

  // Results of identifySeasonality (period 0 and type None: no seasonality).
  std::uint32_t period = 0;
  SeasonalityType seasonalityType = SeasonalityType::None;
  double bestAcf = -2.0;

  // Results of decompose: trend and random hold one value per
  // observation, seasonal one value per position in the cycle (empty
  // without seasonality).
  qtk::vector<double> trend;
  qtk::vector<double> seasonal;
  qtk::vector<double> random;

  // Sets period, seasonalityType and bestAcf. A series of at most 3 values
  // or minPeriod > maxPeriod leaves them as they are.
  void identifySeasonality();
  // Fills trend, seasonal and random from period and seasonalityType;
  // without seasonality the trend is the least-squares line.
  void decompose();

  // Centred moving average of order period over the series extended by
  // repeating its end values (the 2 x p average for an even p); out gets
  // one value per input value. Needs at least 2 * (period / 2) + 1 values.
  static void calcMovingAverage(std::span<const double> values, std::uint32_t period, qtk::vector<double>& out);
  // sum over j < n - lag of (x[j] - x̄)(x[j + lag] - x̄), x̄ the mean of all
  // n values (not divided by n); 0 when lag >= n.
  static double ACV(const double* data, std::uint64_t n, std::uint64_t lag);
  // Tries the models of one candidate period (average, additive and
  // multiplicative: n values of scratch each) and keeps it in best when its
  // autocorrelation is larger.
  static void bestCandidate(std::span<const double> series, DecomposeMode mode, std::uint64_t period,
                            qtk::vector<double>& average, qtk::vector<double>& additive,
                            qtk::vector<double>& multiplicative, SeasonalityCandidate& best);
};

}  // namespace ZFN_KIB
