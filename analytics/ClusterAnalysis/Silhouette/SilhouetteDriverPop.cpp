/*
 * Scores a clustering that is already given as labels. execute() checks the three tables, reads
 * the parameters and hands the data to a private reader built on ClusteringBase, which turns the
 * attribute columns into rows for the distance code and the label column into dense codes.
 * KIBSilhouette then works on the reader and on a plain pointer to those codes, and its single
 * number goes into the result table. The reader's steps run in a fixed order: arguments, table,
 * conversion, normalization, since each builds on the state left by the one before.
 */
#include "ClusterAnalysis/Silhouette/SilhouetteDriverPop.h"

#include <cmath>
#include <map>
#include <limits>
#include <string>
#include <vector>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>
#include <qtk/string.h>

#include "ClusterAnalysis/Kmeans/ClusteringBase.h"
#include "ClusterAnalysis/Kmeans/KIBSilhouette.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

// Attributes are every column but the last; the last column is the label,
// coded 0 ... K-1 in order of first appearance.
class ReadTransData : public ClusteringBase {
public:
  using ClusteringBase::ClusteringBase;
  // Everything is checked before anything is coded, so the loops below can ignore what get()
  // returns. m_labels and m_K are valid only once this has run.
  void getDataFromTable(const InternalTable* params, const InternalTable* data) override {
    KIB_TRACE(TRACE_KIB_SILHOUETTE, 3) << "Silhouette: begin to get data from table";
    const std::size_t cols = data->getColumnCount();
    const std::uint32_t n = cols ? data->getColumn(0)->size() : 0;
    if (n == 0) {
      const std::string name = data->getName().empty() ? std::string("TrainingTable") : std::string(data->getName());
      KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", name);
    }
    // The label column is checked here too: a NULL label would otherwise be read as 0 or as empty
    // text and form a cluster of its own.
    for (std::size_t c = 0; c < cols; ++c) {
      const ColumnBase* col = data->getColumn(c);
      if (col->size() != n || col->hasNulls()) KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", col->getName());
    }
    codeColumns(params, data, 0, static_cast<int>(cols) - 1, 0u);
    m_n = n;
    KIB_TRACE(TRACE_KIB_SILHOUETTE, 3) << "Silhouette: begin to read class label column";
    const ColumnBase* labels = data->getColumn(cols - 1);
    const bool intLabels = labels->getValueType() == KoltTypes::TYPE_INT;
    // Integer labels are keyed by their decimal text, so one map serves both column types. Labels
    // 7, 3, 7 get the codes 0, 1, 0 and m_K becomes 2.
    std::map<qtk::string, std::uint32_t, std::less<qtk::string>,
             qtk::stl_allocator<std::pair<const qtk::string, std::uint32_t>>>
        codes(allocator());
    m_labels.assign(n, 0u);
    for (std::uint32_t r = 0; r < n; ++r) {
      std::string key;
      if (intLabels) {
        std::int32_t v = 0;
        labels->get(r, v);
        key = std::to_string(v);
      } else {
        labels->get(r, key);
      }
      // The map's size before the insertion is the next free code. For a label already present
      // emplace inserts nothing and returns the old entry, so the offered code is dropped and the
      // codes stay without gaps.
      m_labels[r] = codes
                        .emplace(qtk::string(key.data(), key.size(), qtk::stl_allocator<char>(allocator())),
                                 static_cast<std::uint32_t>(codes.size()))
                        .first->second;
    }
    m_K = static_cast<std::uint32_t>(codes.size());
    KIB_TRACE(TRACE_KIB_SILHOUETTE, 3) << "Silhouette: OK, finished reading class label column";
    KIB_TRACE(TRACE_KIB_SILHOUETTE, 3) << "Silhouette: OK, finished getting data from table";
  }
  // The pointer belongs to the reader and holds until the reader is destroyed or reads another
  // table.
  const std::uint32_t* labels() const noexcept { return m_labels.data(); }
  std::uint32_t clusterCount() const noexcept { return m_K; }

private:
  // the rows' label codes and the labels' map in the reader's allocator
  std::vector<std::uint32_t, qtk::stl_allocator<std::uint32_t>> m_labels{allocator()};
  std::uint32_t m_K = 0;
};

}  // namespace

void SilhouetteDriverPop::execute() {
  KIB_TRACE(TRACE_KIB_SILHOUETTE, 3) << "Silhouette: begin to execute";
  // one value that is not finite makes the silhouette NaN: refused, naming
  // its column and row
  TableVerifier("[dIS]+[IS]").refuseNonFinite().verify(m_data);
  TableVerifier v("SIdS");
  v.verify(m_params);
  // The result table may have two columns, a name and the value, or the value alone; its column
  // count picks the pattern to check and later the column to write.
  const bool named = m_result->getColumnCount() == 2;
  v.setRegExp(named ? "Sd" : "d");
  v.verify(m_result);
  KIB_TRACE(TRACE_KIB_SILHOUETTE, 3) << "Silhouette: begin to get arguments";
  KibParameters<int> ip(m_params);
  KibParameters<double> dp(m_params);
  ip.registerParameter("DISTANCE_LEVEL", 2);
  dp.registerParameter("MINKOWSKI_POWER", 3.0);
  // at least 0; an infinite weight is refused below where a categorical
  // attribute reads it
  dp.registerParameter("CATEGORY_WEIGHTS", 0.707,
                       new rangeChecker<double>(0.0, std::numeric_limits<double>::infinity(), true, true));
  KIB_TRACE(TRACE_KIB_SILHOUETTE, 3) << "Silhouette: OK, finished getting arguments";
  KIB_TRACE(TRACE_KIB_SILHOUETTE, 3) << "Silhouette: begin to prepare data";
  // Declared before the reader so that it is destroyed after it: the reader's vectors give their
  // memory back to this allocator.
  KIBSubAllocator sub("KIBSilhouette");
  ReadTransData reader(sub.get());
  reader.getArguments(m_params);
  reader.getDataFromTable(m_params, m_data);
  reader.convData();
  reader.normalizeData();
  KIB_TRACE(TRACE_KIB_SILHOUETTE, 3) << "Silhouette: OK, finished prepare data";
  // An infinite weight makes every distance between rows of other categories
  // infinite, and every silhouette of such a pair NaN; without a categorical
  // attribute the weight is never read.
  const double categoryWeight = dp["CATEGORY_WEIGHTS"];
  if (reader.catWidth() > 0 && std::isinf(categoryWeight)) kibParametersThrow("[inf]", "CATEGORY_WEIGHTS");
  SilhouetteSetup setup;
  setup.K = reader.clusterCount();
  setup.distanceLevel = ip["DISTANCE_LEVEL"];
  setup.minkowskiPower = dp["MINKOWSKI_POWER"];
  setup.categoryWeight = categoryWeight;
  setup.method = SilhouetteMethod::SLIGHT;
  // Only the pointer to the labels is passed, so the reader has to stay alive until validate() has
  // returned.
  KIBSilhouette sil(reader, reader.labels(), setup);
  const double value = sil.validate();
  ColumnBase* valueCol = m_result->getColumn(named ? 1 : 0);
  if (named) {
    m_result->getColumn(0)->resize(1);
    m_result->getColumn(0)->set(0, std::string("Silhouette"));
  }
  valueCol->resize(1);
  valueCol->set(0, value);
  KIB_TRACE(TRACE_KIB_SILHOUETTE, 3) << "Silhouette: Ok, finished executing";
}

}  // namespace ZFN_KIB
