// Decomposition routines of the seasonal functions (shared by SEASONALSIMPLE
// and SEASONALCOMPLEX) and the function objects of the three seasonal
// functions.
#pragma once

#include "frame/doqAllocators.h"
#include <vector>

#include "access/doqHost.h"

namespace businessFunctions {

struct DOQSeasonalSimple {
  const Col *method, *flag, *original, *periodNumber, *forecastPeriods;
  Tab* output;
  void execute();

  static void MedialAverage(const DOQVector<double>& y, long n, long p, DOQVector<double>& index);
  static void MovingAverage(const DOQVector<double>& y, long n, long p, DOQVector<double>& index);
  static void AverageYear(const DOQVector<double>& y, long n, long p, DOQVector<double>& index);
  static void TypicalYear(const DOQVector<double>& y, long n, long p, bool multiplicative, DOQVector<double>& index);
  static void AdjustOriginal(DOQVector<double>& y, long n, const DOQVector<double>& index, long p, bool multiplicative);
  static void Trend(int method, const DOQVector<double>& y, long n, long f, DOQVector<double>& trend,
                    bool wholeHorizon);
  static void AdjustTrend(DOQVector<double>& trend, long n, long f, const DOQVector<double>& index, long p,
                          bool multiplicative, bool wholeHorizon);
};

struct DOQSeasonalComplex {
  const Col *original, *workingDays, *cycle, *override_, *overrideValue, *config;
  Tab* output;
  void execute();
};

struct DOQSeasonalSimulation {
  const Col *method, *periods, *param;
  Tab* output;
  void execute();
};

// Starts the generator of the normal draws (method 5) again from the clock.
void resetSimulationSeed();

}  // namespace businessFunctions
