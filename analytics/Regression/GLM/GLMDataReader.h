// Reads the parameters and the data of a GLM estimation into the fit record:
// family, link, solver and their settings, the dependent column, missing
// values, the column kinds, the categorical levels, the response (ordinal
// categories coded 0 .. K) and the column-major design matrix with one
// indicator column per non-reference level. It works on the driver's copy of
// the data table, which it cleans in place (dependent column moved, rows with
// missing values removed); the columns it reads and its working lists come
// from the call's allocator.
#pragma once

#include <cstdint>

#include <qtk/containers.h>

#include "Regression/GLM/GLMFitArgs.h"

namespace KoltCommonObjects {
class InternalTable;
class ColumnBase;
}  // namespace KoltCommonObjects

namespace ZFN_KIB {

class GLMDataReader {
public:
  GLMDataReader(KoltCommonObjects::InternalTable* data, const KoltCommonObjects::InternalTable* params,
                qtk::allocator& allocator)
      : m_data(data), m_params(params), m_allocator(allocator), m_sourceRows(allocator) {}

  // cols: one record per data column after the ID, kind -1 on entry.
  void read(qtk::vector<ColInfo>& cols, GLMExcludedColumns& excluded, GLMFitArgs& args, GLMVector& response,
            GLMVector& design);

  // Sorted distinct non-NULL values of a categorical column; fewer than 2
  // empty the levels and set the kind to -1.
  static void readCatCol(const KoltCommonObjects::ColumnBase* column, qtk::vector<qtk::string>& levels,
                         std::int8_t& kind);
  static void readCatCol(const KoltCommonObjects::ColumnBase* column, qtk::vector<std::int32_t>& levels,
                         std::int8_t& kind);

private:
  void readParameters(GLMFitArgs& args);
  void chooseSolver(GLMFitArgs& args);
  void moveDependent(const GLMFitArgs& args);
  void handleMissing(const GLMFitArgs& args);
  void classifyColumns(qtk::vector<ColInfo>& cols, GLMExcludedColumns& excluded, const GLMFitArgs& args);
  void readInput(qtk::vector<ColInfo>& cols, GLMFitArgs& args, GLMVector& response, GLMVector& design);
  void readResponse(qtk::vector<ColInfo>& cols, GLMFitArgs& args, GLMVector& response);
  void readEnetSettings(GLMFitArgs& args);

  KoltCommonObjects::InternalTable* m_data;
  const KoltCommonObjects::InternalTable* m_params;
  qtk::allocator& m_allocator;
  // the caller's row of each row the missing-value handling left, while it
  // removed rows (else empty: the rows are the caller's)
  qtk::vector<double> m_sourceRows;
  int m_handleMissing = 1;
  bool m_hasLambda = false;
  qtk::string m_ordering;
};

}  // namespace ZFN_KIB
