// SCALINGRANGE: scales every feature column of a table with one scaler
// (min-max, z-score, decimal), copies the ID column and, per entry, writes a
// JSON scaling model and statistics rows. Columns are dealt to jobs one at a
// time from a shared counter.
#pragma once

#include <string>
#include <span>
#include <vector>

#include <json/json.h>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

struct ScalingSettings {
  bool saveModel = false;
  int threads = 1;
  int scalingMethod = 0;
  int zscoreMethod = 0;
  double newMin = 0.0;
  double newMax = 0.0;
  int divisionByZeroHandler = 1;
};

class KIBScalingRange {
public:
  KIBScalingRange(const KoltCommonObjects::InternalTable* data, const KoltCommonObjects::InternalTable* params,
                  KoltCommonObjects::InternalTable* result, KoltCommonObjects::InternalTable* model = nullptr,
                  KoltCommonObjects::InternalTable* statistics = nullptr,
                  KoltCommonObjects::InternalTable* placeholder = nullptr);
  void execute();

  // The JSON scaling model of the last execute().
  const Json::Value& modelJson() const noexcept { return m_json; }
  int jobCount() const noexcept { return m_jobs; }

private:
  void readParameters();
  void buildModel(std::span<const double> first, std::span<const double> second);

  const KoltCommonObjects::InternalTable* m_pDataTab;
  const KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
  KoltCommonObjects::InternalTable* m_model;
  KoltCommonObjects::InternalTable* m_statistics;
  KoltCommonObjects::InternalTable* m_placeholder;
  ScalingSettings m_settings;
  Json::Value m_json;
  int m_jobs = 0;
};

}  // namespace ZFN_KIB
