// Grubbs' outlier test (GRUBBSTEST, GRUBBSTEST_ANY): METHOD 1 two-sided, 2
// the smallest value, 3 the largest, 4 repeated two-sided. Each outlier found
// gives one OUTLIER row and five STATISTICS rows (MEAN,
// STANDARD_SAMPLE_VARIANCE, T, G, U): numbered 0, 1, ... in GRUBBSTEST, keyed
// by the data's ID (of its own type) in GRUBBSTEST_ANY.
#pragma once

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

struct GrubbsTesterModel;

class GrubbsTestDriver {
public:
  GrubbsTestDriver(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
                   KoltCommonObjects::InternalTable* outliers, KoltCommonObjects::InternalTable* statistics,
                   bool anyLayout)
      : m_data(data), m_params(params), m_outliers(outliers), m_statistics(statistics), m_any(anyLayout) {}

  void execute();

private:
  void saveGrubbsTesterModel(int index, const GrubbsTesterModel& model);

  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_outliers;
  KoltCommonObjects::InternalTable* m_statistics;
  bool m_any;
};

}  // namespace ZFN_KIB
