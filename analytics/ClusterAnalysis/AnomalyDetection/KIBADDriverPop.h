// Anomaly detection by k-means: the data are clustered (K given, or chosen
// by a G-means search), every row is scored by its distance to its own
// centre (OUTLIER_DEFINE 1) or its summed distance to all centres, and the
// rows with the largest scores are reported. The 5-table form also writes
// the score rows and the centres. The caller's data table is only read.
#pragma once

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class KIBADDriverPop {
public:
  // `statistics` and `centres` may be null (the 3-table form).
  KIBADDriverPop(const KoltCommonObjects::InternalTable* data, const KoltCommonObjects::InternalTable* params,
                 KoltCommonObjects::InternalTable* outliers, KoltCommonObjects::InternalTable* statistics,
                 KoltCommonObjects::InternalTable* centres)
      : m_data(data), m_params(params), m_outliers(outliers), m_statistics(statistics), m_centres(centres) {}
  void execute();

private:
  const KoltCommonObjects::InternalTable* m_data;
  const KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_outliers;
  KoltCommonObjects::InternalTable* m_statistics;
  KoltCommonObjects::InternalTable* m_centres;
};

}  // namespace ZFN_KIB
