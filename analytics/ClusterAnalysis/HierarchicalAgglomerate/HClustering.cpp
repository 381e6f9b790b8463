/*
 * Prepares the input of hierarchical clustering. getArgs() reads the parameters and decides which
 * columns are categorical; readData() then splits the table by that set into a numeric matrix and
 * a matrix of category codes; normalize() rescales the numeric one in place. The members n, p and
 * q must be set before workingBytes() and readData(), with p and q matching the categorical set,
 * because they size the buffers.
 */
#include "ClusterAnalysis/HierarchicalAgglomerate/HClustering.h"

#include <cmath>
#include <unordered_map>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>
#include <KoltUtils/BitVector.h>

#include "Utilities/Distance/Distance.h"
#include "Utilities/StatisticKernels/BasicStatFuncParallel.h"
#include "Utilities/Kits/TableProcess.h"
#include "services/DataTableView.h"
#include "services/kibCancel.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"
#include "services/kibPreProcess.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;

namespace {

// Column numbers here count within the view; they are mapped to the table's own numbering before
// the column is fetched.
const ColumnBase* hcColumn(const Utility::DataTableViewBase& v, std::uint64_t c) {
  return v.table()->getColumn(static_cast<std::size_t>(v.tableColIndex(c)));
}

[[noreturn]] void hcRefuseDistance(const char* what) {
  KIB_TRACE(TRACE_KIB_HCAGGLMT, 1) << what << "!";
  KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", std::string(what) + ".");
}

[[noreturn]] void hcInvalidCategoryCol() {
  KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", "CATEGORY_COL", "PARA", "CATEGORY_COL", "APPEND", "");
}

}  // namespace

void HClustering::getArgs(const Utility::DataTableViewBase& data, const KoltCommonObjects::InternalTable* params) {
  kibPollCancel();
  KibParameters<int> ip(params);
  KibParameters<double> dp(params);
  KibParameters<qtk::string> sp(params);
  ip.registerParameter("CLUSTER_NUM", 1, new btChecker<int>(1, true));
  clusterNumber = ip["CLUSTER_NUM"];
  // The range check comes before the cast, so a number outside 1 to 7 never becomes an HCLinkage.
  ip.registerParameter("CLUSTER_METHOD", 5, new rangeChecker<int>(1, 7, true, true));
  linkage = static_cast<HCLinkage>(ip["CLUSTER_METHOD"]);
  ip.registerParameter("DISTANCE_FUNC", 8, new rangeChecker<int>(1, 10, true, true));
  distanceCode = ip["DISTANCE_FUNC"];
  ip.registerParameter("NORMALIZE_TYPE", 0, new rangeChecker<int>(0, 3, true, true));
  normalization = static_cast<HCNormalization>(ip["NORMALIZE_TYPE"]);
  // The power is used as an unsigned 32-bit integer (truncated): values from
  // 2^32 on do not fit it and are refused.
  dp.registerParameter("DISTANCE_DIMENSION", 3.0, new rangeChecker<double>(1.0, 4294967296.0, true, false));
  distanceDimension = dp["DISTANCE_DIMENSION"];
  dp.registerParameter("CATEGORY_WEIGHTS", 1.0, new btChecker<double>(0.0, true));
  categoryWeight = dp["CATEGORY_WEIGHTS"];
  threads = impl_kib::readThreadCount(params, impl_kib::ThreadRatioRule::Ceil, 1, "THREAD_NUM", 1);

  const std::uint64_t columns = data.getNumColumns();
  categorical.clear();
  // Set as soon as CATEGORICAL_VARIABLE supplies a name, even one that matches no column; from
  // then on CATEGORY_COL is ignored.
  bool named = false;
  if (sp.registerParameterVec("CATEGORICAL_VARIABLE"))
    for (const qtk::string& name : sp.getParameterVec("CATEGORICAL_VARIABLE")) {
      named = true;
      // Starts at 1 because column 0 holds the row IDs. A DOUBLE column is passed over even when
      // named, and stays numeric.
      for (std::uint64_t c = 1; c < columns; ++c)
        if (hcColumn(data, c)->getName() == name && hcColumn(data, c)->getValueType() != KoltTypes::TYPE_DOUBLE)
          categorical.insert(c);
    }
  // a CATEGORY_COL row without a value is refused like a position outside
  // the columns
  if (!named) {
    const ColumnBase* names = params->getColumn(0);
    const ColumnBase* values = params->getColumn(1);
    std::string name;
    std::int32_t value = 0;
    for (std::uint64_t r = 0; r < names->size64(); ++r)
      if (names->get(r, name) && name == "CATEGORY_COL" && !values->get(r, value)) hcInvalidCategoryCol();
  }
  if (!named && ip.registerParameterVec("CATEGORY_COL"))
    for (const int position : ip.getParameterVec("CATEGORY_COL")) {
      // Positions count from the ID column as 0, so a view of 5 columns accepts 1 to 4. The sign
      // is tested before the cast to unsigned.
      if (position < 1 || static_cast<std::uint64_t>(position) >= columns) hcInvalidCategoryCol();
      categorical.insert(static_cast<std::uint64_t>(position));
    }
  // Text columns have no numeric reading, so they are categorical whether or not the parameters
  // list them.
  for (std::uint64_t c = 1; c < columns; ++c)
    if (KoltTypes::isTextCode(hcColumn(data, c)->getValueType())) categorical.insert(c);

  // Covers centroid and median as well as Ward: the three linkages accepted only with squared
  // Euclidean distance.
  const bool ward = linkage == HCLinkage::CENTROID || linkage == HCLinkage::MEDIAN || linkage == HCLinkage::WARD;
  if (!categorical.empty()) {
    // Categorical columns require Gower while the three linkages above require squared Euclidean,
    // so the two can't be combined. Purely numeric data may still use Gower with the other
    // linkages.
    if (distanceCode != GOWER) hcRefuseDistance("The distance function must be Gower distance");
    if (ward) hcRefuseDistance("The distance function must be Squared Euclidean distance");
  } else if (ward) {
    if (distanceCode != SQUARED_EUCLIDEAN) hcRefuseDistance("The distance function must be Squared Euclidean distance");
  } else if (distanceCode == kHCRefusedDistance) {
    hcRefuseDistance("The distance function is invalid");
  }
  KIB_TRACE(TRACE_KIB_HCAGGLMT, 3) << "get parameters successfully!";
}

// Estimated memory of a run: 8 bytes per pair, 8 per numeric cell, 4 per category code and 64 per
// row for the work lists. 1000 rows with p = 2 and q = 1 give 3996000 + 16000 + 4000 + 64000 =
// 4080000 bytes. Floating point keeps a huge row count from wrapping around in the product.
long double HClustering::workingBytes() const {
  const long double rows = static_cast<long double>(n);
  return rows * (rows - 1.0L) / 2.0L * 8.0L + rows * static_cast<long double>(p) * 8.0L +
         rows * static_cast<long double>(q) * 4.0L + rows * 64.0L;
}

void HClustering::readData(const Utility::DataTableViewBase& data, qtk::allocator& allocator) {
  const std::uint64_t columns = data.getNumColumns();
  ids.assign(n, qtk::string(ids.get_allocator()));
  const ColumnBase* idColumn = hcColumn(data, 0);
  for (std::uint64_t r = 0; r < n; ++r) idColumn->get(r, ids[r]);
  numeric = decltype(numeric)(n * p, 0.0, qtk::stl_allocator<double>(allocator));
  codes = decltype(codes)(n * q, 0, qtk::stl_allocator<std::int32_t>(allocator));
  // Numeric and categorical columns are numbered separately, each in table order. With column 2 of
  // 1 to 3 categorical, columns 1 and 3 become numeric columns 0 and 1, and column 2 becomes code
  // column 0.
  std::uint64_t nextNumeric = 0, nextCode = 0;
  for (std::uint64_t c = 1; c < columns; ++c) {
    const ColumnBase* col = hcColumn(data, c);
    if (categorical.count(c) == 0) {
      KoltUtils::BitVector nulls;
      if (!col->getNative(0, n, numeric.data() + nextNumeric * n, 8, nulls))
        KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "", "column " + std::string(col->getName()) + " is not numeric.");
      ++nextNumeric;
      continue;
    }
    std::int32_t* out = codes.data() + nextCode * n;
    const int type = col->getValueType();
    if (type == KoltTypes::TYPE_INT) {
      // An integer category serves as its own code.
      for (std::uint64_t r = 0; r < n; ++r) col->get(r, out[r]);
    } else if (KoltTypes::isTextCode(type)) {
      using Code = std::pair<const qtk::string, std::int32_t>;
      // A fresh map for each column, so equal codes in different columns are unrelated.
      std::unordered_map<qtk::string, std::int32_t, std::hash<qtk::string>, std::equal_to<qtk::string>,
                         qtk::stl_allocator<Code>>
          seen(0, std::hash<qtk::string>(), std::equal_to<qtk::string>(), qtk::stl_allocator<Code>(allocator));
      qtk::string v{qtk::stl_allocator<char>(allocator)};
      for (std::uint64_t r = 0; r < n; ++r) {
        col->get(r, v);
        // Codes are given in order of first appearance: "b", "a", "b" becomes 0, 1, 0. The map
        // size is read before the insertion, and emplace() leaves a known value's code as it is.
        out[r] = seen.emplace(v, static_cast<std::int32_t>(seen.size())).first->second;
      }
    } else {
      // Reached by a column that is neither integer nor text, such as a DOUBLE column chosen
      // through CATEGORY_COL.
      hcInvalidCategoryCol();
    }
    ++nextCode;
  }
}

// Works column by column and leaves the category codes alone. It has to run before the distances
// are computed, since it overwrites the values they are built from.
void HClustering::normalize() {
  if (normalization == HCNormalization::NONE || n == 0 || p == 0) return;
  qtk::allocator& a = getGlobalKIBAllocator();
  for (std::uint64_t k = 0; k < p; ++k) {
    double* first = numeric.data() + k * n;
    double* last = first + n;
    if (normalization == HCNormalization::Z_SCORE) {
      double mean = 0.0, variance = 0.0;
      STAT::statParallelMean(first, last, a, 1, mean);
      STAT::statParallelVarianceWithSampleMean(first, last, a, 1, mean, variance);
      const double sd = std::sqrt(variance);
      // A nearly constant column, or one whose deviation is not finite, becomes all zeros instead
      // of being divided by that deviation. It then adds nothing to a difference between rows.
      if (std::fabs(sd) < 1e-7 || !std::isfinite(sd))
        applyFun2Data(first, last, NormalizationBase::FuncZERO{}, a, 1);
      else
        applyFun2Data(first, last, NormalizationBase::FuncZScore{mean, sd}, a, 1);
      continue;
    }
    double lo = 0.0, hi = 0.0;
    STAT::statParallelMinValue(first, last, a, 1, lo);
    STAT::statParallelMaxValue(first, last, a, 1, hi);
    // Same treatment for the range modes, where the width hi - lo is the divisor.
    if (std::fabs(hi - lo) < 1e-7) {
      applyFun2Data(first, last, NormalizationBase::FuncZERO{}, a, 1);
    } else if (normalization == HCNormalization::RANGE_MINUS_ONE_TO_ONE) {
      // The arguments are the old minimum, the new minimum and the scale. For values from 10 to 20
      // the scale is 2 / 10 = 0.2, which spreads them over a width of 2 starting at -1; the other
      // branch uses 0.1 and starts at 0.
      applyFun2Data(first, last, NormalizationBase::FuncTrans2NewRegion{lo, -1.0, 2.0 / (hi - lo)}, a, 1);
    } else {
      applyFun2Data(first, last, NormalizationBase::FuncTrans2NewRegion{lo, 0.0, 1.0 / (hi - lo)}, a, 1);
    }
  }
}

}  // namespace ZFN_KIB
