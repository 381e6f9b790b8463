/*
 * Runs one hierarchical clustering call from the table checks to the written results. An
 * HClustering object carries the state through the steps: parameters, sizes, copied rows, distance
 * array, merge sequence and final assignment. GetDisMatrix and Agglomeration work on raw pointers
 * into its lists, so those lists must keep their size while either runs. The large arrays are
 * given back once the next step no longer reads them, so the order of the steps also limits the
 * memory held.
 */
#include "ClusterAnalysis/HierarchicalAgglomerate/KIBHCAgglomerateDriverPop.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>

#include "ClusterAnalysis/HierarchicalAgglomerate/Agglomeration.h"
#include "ClusterAnalysis/HierarchicalAgglomerate/GetDisMatrix.h"
#include "ClusterAnalysis/HierarchicalAgglomerate/HClustering.h"
#include "services/DataTableView.h"
#include "services/KIBTableTypeVerifier.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

// The distances are zeroed in slices of this many, a poll between two.
constexpr std::uint64_t kZeroSlice = std::uint64_t{1} << 22;

// Reserving the full count first means that no slice reallocates the buffer. A count of 10,000,000
// is filled in slices of 4,194,304, 4,194,304 and 1,611,392; a count of 0, from a single row, runs
// no slice.
template <class Vector>
void zeroPolled(Vector& v, std::uint64_t count) {
  v.clear();
  v.reserve(count);
  for (std::uint64_t at = 0; at < count; at += kZeroSlice) {
    kibPollCancel();
    v.insert(v.end(), std::min(kZeroSlice, count - at), 0.0);
  }
}

// The first n - k merges replayed: cluster numbers 1, 2, ... by the group's
// slot (its smallest row).
HcVector<std::int32_t> hcCutTree(const HClustering& h, std::uint64_t k, qtk::allocator& a) {
  // A union-find forest over the rows, each row starting as its own root. Four rows with merges
  // (0, 2), (1, 3) and k = 2 replay two merges, leave roots 0 and 1 and give the numbers 1, 2, 1,
  // 2.
  HcVector<std::uint64_t> parent(h.n, 0, a);
  for (std::uint64_t r = 0; r < h.n; ++r) parent[r] = r;
  const auto find = [&](std::uint64_t x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  };
  // Written as s + k < n because n - k would wrap around in unsigned arithmetic if k were above n.
  for (std::uint64_t s = 0; s + k < h.n; ++s)
    parent[find(static_cast<std::uint64_t>(h.second[s]))] = find(static_cast<std::uint64_t>(h.first[s]));
  HcVector<std::int32_t> number(h.n, 0, a), out(h.n, 0, a);
  std::int32_t next = 0;
  for (std::uint64_t r = 0; r < h.n; ++r) {
    const std::uint64_t g = find(r);
    // 0 means not numbered yet. Rows are scanned upwards, so a group gets its number at its
    // smallest row, whichever row is its root.
    if (number[g] == 0) number[g] = ++next;
    out[r] = number[g];
  }
  return out;
}

}  // namespace

KIBHCAgglomerateDriverPop::KIBHCAgglomerateDriverPop(const InternalTable* data, const InternalTable* params,
                                                     InternalTable* combineProcess, InternalTable* result)
    : m_data(data), m_params(params), m_combine(combineProcess), m_result(result) {}

void KIBHCAgglomerateDriverPop::execute() {
  KIB_TRACE(TRACE_KIB_HCAGGLMT, 3) << "In KIBHCAgglomerateDriverPop main excute function";
  TableVerifier verifier("[IS][IdS]+");
  verifier.verify(m_data);
  verifier.setRegExp("SIdS");
  verifier.verify(m_params);
  verifier.setRegExp("I[IS][IS]d");
  verifier.verify(m_combine);
  verifier.setRegExp("[IS]I");
  verifier.verify(m_result);
  // Refusing an empty table also guarantees n >= 1 below, so that n - 1 cannot wrap around.
  if (m_data->empty()) KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", m_data->getName());
  // The patterns above accept integer or text IDs in each table on its own; this test is what
  // makes the kinds agree between the tables.
  const int idCode = impl_kib::idTypeCode(m_data->getColumn(0));
  if (impl_kib::idTypeCode(m_result->getColumn(0)) != idCode ||
      impl_kib::idTypeCode(m_combine->getColumn(1)) != idCode ||
      impl_kib::idTypeCode(m_combine->getColumn(2)) != idCode) {
    KIB_TRACE(TRACE_KIB_HCAGGLMT, 1)
        << "the type of ID in the input table must be the same as the type of ID in the result table"
           "                         and the type of Cluser_A and Cluster_B in combine process table!";
    KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "",
              "The type of ID in the input table must be the same as the type of ID in the result table and the "
              "type of Cluser_A and Cluster_B in combine process table");
  }

  // Excluded features leave the view, never the caller's table.
  std::vector<bool> keep(m_data->getColumnCount(), true);
  {
    KibParameters<qtk::string> sp(m_params);
    if (sp.registerParameterVec("EXCLUDED_FEATURE"))
      for (const qtk::string& name : sp.getParameterVec("EXCLUDED_FEATURE"))
        for (std::size_t c = 0; c < m_data->getColumnCount(); ++c) {
          // No break follows a match, so every column of that name is dropped; a name that fits no
          // column has no effect.
          if (m_data->getColumn(c)->getName() != name) continue;
          if (c == 0)
            KIB_RAISE(ERR_KIB_COMM_INTERNAL_ERR, "",
                      "cannot exclude column " + std::string(name) + " since it's an ID column.");
          keep[c] = false;
        }
  }
  std::vector<std::uint64_t> columns;
  for (std::size_t c = 0; c < keep.size(); ++c)
    if (keep[c]) columns.push_back(c);
  const Utility::DataTableAdaptView whole(m_data);
  const Utility::DataTableColSelectView view(&whole, columns);
  const std::uint64_t n = m_data->size64();
  // Only kept columns are tested, so a null in an excluded column does not refuse the call.
  for (const std::uint64_t c : columns) {
    const ColumnBase* col = m_data->getColumn(static_cast<std::size_t>(c));
    if (col->size64() < n || col->hasNulls())
      KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_TABLE, "COL", col->getName(), "TAB", m_data->getName());
  }

  // Declared before h so that it is destroyed after the lists of h that allocate from it.
  KIBSubAllocator sub("KIBClusterAnalysisAllocator");
  HClustering h(sub.get());
  h.getArgs(view, m_params);
  kibPollCancel();
  h.n = n;
  h.q = h.categorical.size();
  // The ID takes one column of the view: six columns with two categorical ones give p = 6 - 1 - 2
  // = 3.
  h.p = view.getNumColumns() - 1 - h.q;
  kibRequireMemory(sub.get(), h.workingBytes(), "hierarchical clustering of " + std::to_string(n) + " rows");
  h.first.assign(n, 0);
  h.second.assign(n, 0);
  h.distance.assign(n, 0.0);
  h.assignment.assign(n, 0);
  h.readData(view, sub.get());
  // Tested ahead of the distances, because a NaN compares false with everything and would leave
  // the order of the merges without meaning.
  for (const double v : h.numeric)
    if (!std::isfinite(v))
      KIB_RAISE(ERR_KIB_CLUSTER_PREPROCESS, "TAB", m_data->getName(), "APPEND",
                "It holds a value that is not a finite number.");
  KIB_TRACE(TRACE_KIB_HCAGGLMT, 3) << "get input data successfully!";
  kibPollCancel();
  h.normalize();
  KIB_TRACE(TRACE_KIB_HCAGGLMT, 3) << "normalize data successfully!";
  kibPollCancel();

  // Four rows have 4 * 3 / 2 = 6 pairs. One of two neighbouring numbers is even, so the halving is
  // exact.
  zeroPolled(h.distances, n * (n - 1) / 2);
  GetDisMatrix dm;
  dm.distances = h.distances.data();
  dm.numeric = h.numeric.data();
  dm.codes = h.codes.data();
  dm.power = static_cast<std::uint32_t>(h.distanceDimension);
  dm.n = h.n;
  dm.p = h.p;
  dm.q = h.q;
  dm.threads = h.threads;
  dm.distanceCode = h.distanceCode;
  dm.categoryWeight = h.categoryWeight;
  dm.allocator = &sub.get();
  dm.getDisMatrix();
  // clear() alone keeps the capacity; shrink_to_fit() asks for the memory back before the merging
  // starts.
  h.numeric.clear();
  h.numeric.shrink_to_fit();
  h.codes.clear();
  h.codes.shrink_to_fit();
  kibPollCancel();
  // the bound on the cluster count is known once the distances are built
  if (static_cast<std::uint64_t>(h.clusterNumber) > n)
    KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", h.clusterNumber, "PARA", "Cluster_Num", "APPEND", "too large");

  Agglomeration agglomeration;
  agglomeration.distances = h.distances.data();
  agglomeration.n = h.n;
  agglomeration.linkage = h.linkage;
  agglomeration.threads = h.threads;
  agglomeration.allocator = &sub.get();
  agglomeration.impAlgorithm(h.first, h.second, h.distance);
  h.distances.clear();
  h.distances.shrink_to_fit();
  kibPollCancel();

  h.assignment = hcCutTree(h, static_cast<std::uint64_t>(h.clusterNumber), sub.get());
  KIB_TRACE(TRACE_KIB_HCAGGLMT, 3) << "get the result successfully!";
  kibPollCancel();

  // The whole merge sequence is written, whatever the cluster number; a single row gives an empty
  // merge table.
  const std::uint64_t merges = n - 1;
  m_combine->resize(merges);
  for (std::uint64_t s = 0; s < merges; ++s) {
    m_combine->getColumn(0)->set(s, static_cast<std::int32_t>(s + 1));
    // first and second hold row positions, so a merged group appears under the ID of the row whose
    // slot it uses.
    m_combine->getColumn(1)->set(s, std::string_view(h.ids[static_cast<std::size_t>(h.first[s])]));
    m_combine->getColumn(2)->set(s, std::string_view(h.ids[static_cast<std::size_t>(h.second[s])]));
    // Rounds half up at four decimals: 1.23456 becomes floor(12345.6 + 0.5) / 10000 = 1.2346.
    m_combine->getColumn(3)->set(s, std::floor(h.distance[s] * 10000.0 + 0.5) / 10000.0);
  }
  KIB_TRACE(TRACE_KIB_HCAGGLMT, 3) << "record combine process successfully!";
  kibPollCancel();
  m_result->resize(n);
  for (std::uint64_t r = 0; r < n; ++r) {
    m_result->getColumn(0)->set(r, std::string_view(h.ids[r]));
    m_result->getColumn(1)->set(r, h.assignment[r]);
  }
  KIB_TRACE(TRACE_KIB_HCAGGLMT, 3) << "save result successfully!";
}

}  // namespace ZFN_KIB
