// The training set of a multiple linear regression: the design matrix (the
// intercept column of ones first when fitted, the numeric columns, then one
// indicator column per non-reference level of each categorical column) and
// the response, read from the driver's table without changing it.
//
// Include Utilities/EigenCommon/EigenCommon.h first (this header needs Eigen).
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <qtk/containers.h>

#include "Regression/LinearRegression/MLRArgument.h"
#include "Utilities/Matrix/DSMatrix.h"

namespace KoltCommonObjects {
class InternalTable;
}
namespace ZFN_KIB::Utility {
class DataTableViewBase;
}

namespace ZFN_KIB::MLR {

// Where the columns of the driver's table are: the features (in table
// order) and the response; categorical names the features coded as levels.
struct MLRColumnLayout {
  std::vector<std::size_t> features;
  std::size_t response = 0;
  std::set<std::size_t> categorical;
};

// How a training view was coded, for coding later rows into the same
// columns: the kept numeric and categorical view columns, per kept
// categorical column the levels that got an indicator column (in column
// order), and the number of indicator columns.
struct MLRCodingRecord {
  std::vector<std::uint32_t> numericColumns;
  std::vector<std::uint32_t> categoricalColumns;
  std::vector<std::vector<std::string>> levelNames;
  std::uint32_t categoricalColumnCount = 0;
};

// The design (its dense block and its indicator columns) and the response
// are held by the allocator the training data is made over.
class MLRTrainData {
public:
  explicit MLRTrainData(qtk::allocator& allocator)
      : X(allocator), response(qtk::stl_allocator<double>(allocator)), m_allocator(allocator) {}

  // Fills X and y; appends the coefficient names (numeric features first,
  // then column + "__KIB_DELIMIT__" + level for every level of every
  // categorical column in ascending byte order, the reference level
  // flagged dropped); writes argument.variableNum. Raises LOGIC_ERROR for a
  // constant column (unless IGNORE_CONST_COL) or a one-level categorical
  // column, CLASSIFY_SHORT_DATA when there are fewer rows than coefficients.
  void load(const KoltCommonObjects::InternalTable* table, const MLRColumnLayout& layout, MLR_ARGUMENT& argument,
            MLRFeatureNames& featureNames);
  // The same on a view whose column 0 is the response and whose further
  // columns are the features (categorical[c] set for a categorical view
  // column c); the rows are the view's (the whole table or a fold's
  // training rows). The messages of a fold say "In cross validation, ",
  // those of the normal training "In normal training, "; the short-data
  // check is the normal training's only. `coding` is rewritten.
  void load(const Utility::DataTableViewBase& view, const std::vector<bool>& categorical, MLR_ARGUMENT& argument,
            bool isCrossValidation, MLRFeatureNames& featureNames, MLRCodingRecord& coding);

  dense_sparse_matrix::DSMatrix X;
  qtk::vector<double> response;
  Eigen::Map<Eigen::VectorXd> y() { return {response.data(), static_cast<Eigen::Index>(response.size())}; }
  Eigen::Map<const Eigen::VectorXd> y() const { return {response.data(), static_cast<Eigen::Index>(response.size())}; }
  // Elastic net with an intercept: the dense columns after the intercept are
  // standardised (mean, sample standard deviation) and y is centred; the
  // intercept column has mean 1 and scale 0.
  std::vector<double> columnMeans, columnScales;
  double responseMean = 0.0;
  // After a stepwise selection: the design columns kept (0 the intercept),
  // in the order of the reduced dense part; empty without selection.
  std::vector<std::uint64_t> selectedColumns;

  // The column means and scales; for the elastic net with an intercept the
  // dense columns after the intercept are standardised and y centred (load
  // ends with it). knownScales[j], where given, is the sample standard
  // deviation of dense column j (the intercept's entry is not read);
  // knownMeans[j], where given, its mean, the column then standardised
  // already where it would be here (mlrStandardizeColumn).
  void standardize(const MLR_ARGUMENT& argument, const std::vector<double>& knownScales = {},
                   const std::vector<double>& knownMeans = {});
  // Undoes the standardisation (x = x * scale + mean, y += responseMean).
  void restore();
  qtk::allocator& allocator() const { return m_allocator; }

private:
  // The loading works in it (level row lists, indicator entries, column
  // copies) and asks it for the design first.
  qtk::allocator& m_allocator;
};

// The design X reduced to the listed columns (dense ones first, as in X),
// asked for from `allocator` before it is sized: its dense cells, and for
// its indicator columns each entry's value, row and triplet and the column
// starts.
std::unique_ptr<dense_sparse_matrix::DSMatrix> mlrSelectColumns(const dense_sparse_matrix::DSMatrix& X,
                                                                std::span<const std::uint64_t> columns,
                                                                qtk::allocator& allocator);

}  // namespace ZFN_KIB::MLR
