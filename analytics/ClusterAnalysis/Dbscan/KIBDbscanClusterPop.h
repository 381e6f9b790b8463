// DBSCAN over the rows of a data table: a row with more than MINPTS rows
// (itself included) within RADIUS is a core point, core points within RADIUS
// of each other share a cluster, a non-core row within RADIUS of a core point
// joins the cluster of the first such core point by row (border point), every
// other row is noise (-1).
// Neighbourhoods come from the KD-tree kit (or its scan); core detection and
// the joining of neighbourhoods run in host jobs over per-row atomic states
// and a lock-free union-find. MINPTS and RADIUS are given or chosen from the
// data (AUTO_PARAM). On request the DBSCAN cluster model is written, which
// cluster assignment reads back.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <qtk/allocator.h>
#include <qtk/containers.h>
#include <qtk/string.h>

#include "Utilities/KDTree/KDTreeSearch.h"
#include "services/kibDefines.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

// Point states of the clustering phase.
enum class DbscanPointState : std::uint32_t { Untouched = 0, Border = 1, Core = 2 };

class KIBDbscanClusterPop_new {
public:
  // data, parameters, result (ID, CLUSTER_ID); model, statistics and
  // cross-validation parameters may be null (the last two are checked and
  // left empty).
  KIBDbscanClusterPop_new(const KoltCommonObjects::InternalTable* data, const KoltCommonObjects::InternalTable* params,
                          KoltCommonObjects::InternalTable* result, KoltCommonObjects::InternalTable* model = nullptr,
                          KoltCommonObjects::InternalTable* statistics = nullptr,
                          KoltCommonObjects::InternalTable* cvParams = nullptr);
  ~KIBDbscanClusterPop_new();
  KIBDbscanClusterPop_new(const KIBDbscanClusterPop_new&) = delete;
  KIBDbscanClusterPop_new& operator=(const KIBDbscanClusterPop_new&) = delete;

  void execute();

private:
  void checkTableType();
  void readParameters();
  void fillBlocks();
  void buildKDTree();
  void getAutoParameter();
  void cluster();
  void labelRows();
  void writeResult() const;
  void saveModel() const;
  void calNorms();
  std::uint32_t rows() const noexcept { return static_cast<std::uint32_t>(m_records.size()); }
  const double* contOf(std::uint64_t i) const noexcept { return m_cont.data() + i * m_numCont; }
  const std::uint32_t* catOf(std::uint64_t i) const noexcept { return m_cat.data() + i * m_numCat; }

  template <class T>
  using Block = std::vector<T, qtk::stl_allocator<T>>;

  // The call's row blocks, records, search, point states and jobs are
  // accounted to DBSCAN; each phase asks for its memory before it takes it.
  KIBSubAllocator m_sub{"KIBDbscanAllocator"};
  const KoltCommonObjects::InternalTable* m_data;
  const KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_result;
  KoltCommonObjects::InternalTable* m_model;
  KoltCommonObjects::InternalTable* m_statistics;
  KoltCommonObjects::InternalTable* m_cvParams;
  std::string m_dataName;

  int m_threads = 1;
  bool m_useTree = true;
  std::vector<bool> m_catFlags;  // per data column
  double m_catWeight = 0.707;
  bool m_auto = false;
  std::uint32_t m_minPts = 0;
  double m_radius = 0.0;
  int m_distanceMethod = 2;
  double m_minkowskiPower = 0.0;
  bool m_saveModel = true;

  Block<double> m_cont{m_sub.get()};  // rows x continuous count, row-major
  std::uint64_t m_numCont = 0;
  Block<double> m_scales{m_sub.get()};
  Block<std::uint32_t> m_cat{m_sub.get()};  // rows x categorical count, row-major
  std::uint64_t m_numCat = 0;
  // the distinct values of each categorical column in code order, by column
  template <class T>
  using Categories = qtk_adp::map<std::size_t, Block<T>>;
  Categories<std::int32_t> m_intCategories{
      qtk::stl_allocator<std::pair<const std::size_t, Block<std::int32_t>>>(m_sub.get())};
  Categories<qtk::string> m_textCategories{
      qtk::stl_allocator<std::pair<const std::size_t, Block<qtk::string>>>(m_sub.get())};
  Block<KDT::InputPoint<unsigned>> m_records{m_sub.get()};
  KDT::SearchHandle<unsigned> m_search;

  Block<std::atomic<std::uint32_t>> m_states{m_sub.get()};
  Block<std::int32_t> m_labels{m_sub.get()};
};

}  // namespace ZFN_KIB
