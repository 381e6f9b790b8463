// Function objects of the planning and time-series functions.
#pragma once

#include <string>
#include <vector>

#include "access/doqHost.h"

namespace businessFunctions {

struct DOQMovingMedian {
  const Col *value, *length, *offset, *exclude;
  Tab* output;
  void execute();
  static double CalcMedian(const std::vector<double>& values, const std::vector<double>& exclude, long start,
                           long end, bool useExclude, const std::string& excludeName);
};

struct DOQLinearAverage {
  const Col* sales;
  Tab* output;
  void execute();
};

struct DOQTime {
  const Col *timeScale, *startDate, *switchOver, *timeInformation;
  Tab* output;
  void execute();
};

}  // namespace businessFunctions

namespace businessFunctions {
struct DOQForecast {
  const Col *period, *budget, *actual, *afFlag, *periodsNum, *override_, *days, *periodsFlag;
  Tab* result;
  int method;
  int indicator;
  void execute();
};
}  // namespace businessFunctions

namespace businessFunctions {
struct DOQForecastMix {
  const Col *actual, *periods, *switchOver, *switchOverDate, *forecast;
  Tab* output;
  void execute();
};
struct DOQOutlook {
  const Col *plan, *actual, *method, *switchOver, *switchOverDate;
  Tab* output;
  void execute();
};
struct DOQGrow {
  const Col *values, *growPeriods, *growRate, *growType, *switchOverType, *switchOverDate;
  Tab* output;
  void execute();
};
struct DOQForecastAgents {
  const Col *method, *sla, *st, *srph, *aht;
  Tab* output;
  void execute();
};
struct DOQForecastSensitivity {
  const Col *agents, *srph, *aht, *st, *cqt, *cql;
  Tab* output;
  void execute();
  static double execute_loss(double n, double A);
};
}  // namespace businessFunctions

namespace businessFunctions {
class DOQDriver {
 public:
  DOQDriver(const Tab* h, const Tab* t, const Tab* s, const Tab* sd, const Tab* d, Tab* r)
      : history(h), time(t), switchOver(s), switchOverDate(sd), drivers(d), result(r) {}
  virtual ~DOQDriver() = default;
  void execute();
  const Tab *history, *time, *switchOver, *switchOverDate, *drivers;
  Tab* result;
};
struct DOQVolumeDriver {
  const Col *salary, *percent, *bandwidth;
  Tab* output;
  void execute();
};
}  // namespace businessFunctions

namespace businessFunctions {
struct DOQMovingAverageAndSum {
  const Tab *original, *averageStyle, *averageMethod, *prime, *averagePeriods, *weightings;
  Tab* output;
  void execute();
};
struct DOQTimeSum {
  int startMonth = -1, monthLength = 0, yearBase = -1, firstYear = 0, yearLength = 0;
  const Tab *data, *numPeriods, *methods, *days, *config;
  Tab* result;
  void execute();
};
}  // namespace businessFunctions
