// FACTOR_ANALYSIS_ANY: checks the 13 tables, reads the parameters and the
// data (a NULL cell takes its column's mean), fits the factor analysis and
// writes eigenvalues, explained variance, communalities, loadings, rotated
// loadings, structure, rotation matrix, factor correlations, the score model
// and the scores.
#pragma once

#include <cstdint>

#include <qtk/containers.h>

namespace KoltCommonObjects {
class InternalTable;
}
namespace qtk {
class allocator;
}

namespace ZFN_KIB {

class FactorAnalysisWithData;

class KIBFactorAnalysisDriverPop {
public:
  using Table = KoltCommonObjects::InternalTable;
  KIBFactorAnalysisDriverPop(qtk::allocator& alloc, const Table* data, const Table* params, Table* eigenvalues,
                             Table* varianceExplanation, Table* communalities, Table* loadings, Table* rotatedLoadings,
                             Table* structure, Table* rotationMat, Table* factorCor, Table* scoreModel, Table* scores,
                             Table* statistics);
  void execute();

private:
  void verifyTables();
  void getArgs();
  void processInputData(qtk::vector<double>& matrix);
  void verifyTableNumColumnsToDataTable(const Table* table);
  void writeOutputTables(FactorAnalysisWithData& model);

  qtk::allocator& m_alloc;
  int m_factorNumber = 0;
  int m_method = 0;
  int m_rotation = 1;
  int m_score = 1;
  bool m_correlation = true;
  double m_kappa = 4.0;
  const Table* m_data;
  const Table* m_params;
  Table* m_eigenvalues;
  Table* m_varianceExplanation;
  Table* m_communalities;
  Table* m_loadings;
  Table* m_rotatedLoadings;
  Table* m_structure;
  Table* m_rotationMat;
  Table* m_factorCor;
  Table* m_scoreModel;
  Table* m_scores;
  Table* m_statistics;
};

}  // namespace ZFN_KIB
