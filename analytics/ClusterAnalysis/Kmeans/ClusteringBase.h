// The data side every partition clustering run shares: thread and
// normalisation parameters, reading and coding the attribute columns of a
// data table (ID first), the two dense row-major blocks (continuous doubles,
// one-hot 0/1 indicators) and their normalisation. The caller's tables are
// only read.
#pragma once

#include <cstdint>
#include <vector>

#include <qtk/allocator.h>
#include <qtk/containers.h>

#include "Utilities/Kits/UninitAllocator.h"

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

class Attri2IntRep;

// A row-major array of an engine whose every cell its jobs write: taken
// uninitialised from the engine's allocator.
template <class T>
using ClusterBlock = std::vector<T, NodeUninitAllocator<T>>;

struct ClusterAttribute {
  std::uint32_t index = 0;  // position among the attribute columns; table column index + 1
  bool categorical = false;
  std::uint32_t distinct = 0;
};

class ClusteringBase {
public:
  // The blocks, the attribute records and the coder set come from `alloc`.
  explicit ClusteringBase(qtk::allocator& alloc) : m_cont(alloc), m_cat(alloc), m_attrs(alloc), m_alloc(&alloc) {}
  ClusteringBase(const ClusteringBase&) = delete;
  ClusteringBase& operator=(const ClusteringBase&) = delete;
  virtual ~ClusteringBase();

  // NORMALIZATION and the thread number (THREAD_RATIO, else THREAD_NUMBER).
  virtual void getArguments(const KoltCommonObjects::InternalTable* params);
  // Checks rows and nulls (NULL_VALUE_ELIMINATE) and codes columns 1..last.
  virtual void getDataFromTable(const KoltCommonObjects::InternalTable* params,
                                const KoltCommonObjects::InternalTable* data);
  // Lays the coded columns out as the two blocks, continuous attributes first.
  void convData();
  void normalizeData();

  // Table column (attribute index + 1) of every continuous / categorical attribute, engine order.
  void getContColIndex(std::vector<std::uint32_t>& out) const;
  void getCatColIndex(std::vector<std::uint32_t>& out) const;
  void calcColMinMax(std::vector<double>& minima, std::vector<double>& maxima) const;

  // Thread number used when the parameters name neither THREAD_RATIO nor THREAD_NUMBER.
  void setDefaultThreads(int t) noexcept { m_defaultThreads = t; }
  int threads() const noexcept { return m_threads; }
  int normalization() const noexcept { return m_normType; }
  std::uint32_t rows() const noexcept { return m_n; }
  std::uint32_t contWidth() const noexcept { return m_d; }
  std::uint32_t catWidth() const noexcept { return m_W; }
  std::uint32_t totalWidth() const noexcept { return m_d + m_W; }
  std::uint32_t catCount() const noexcept { return m_catCount; }
  const double* contBlock() const noexcept { return m_cont.empty() ? nullptr : m_cont.data(); }
  const std::uint32_t* catBlock() const noexcept { return m_cat.empty() ? nullptr : m_cat.data(); }
  const qtk::vector<ClusterAttribute>& attributes() const noexcept { return m_attrs; }
  const Attri2IntRep* coders() const noexcept { return m_rep; }
  qtk::allocator& allocator() const noexcept { return *m_alloc; }

protected:
  // Codes columns [first, last) of `data` into the coder set (replacing it).
  void codeColumns(const KoltCommonObjects::InternalTable* params, const KoltCommonObjects::InternalTable* data,
                   int first, int last, unsigned visitorKind);

private:
  // The normaliser of NORMALIZATION over the continuous block.
  void normalizeBlock();

protected:
  int m_threads = 1;
  int m_defaultThreads = 1;
  int m_normType = 0;
  std::uint32_t m_n = 0, m_d = 0, m_W = 0, m_catCount = 0;
  // Row-major, every cell written by convData (its row jobs take the first touch).
  ClusterBlock<double> m_cont;
  qtk::vector<std::uint32_t> m_cat;
  qtk::vector<ClusterAttribute> m_attrs;
  Attri2IntRep* m_rep = nullptr;
  qtk::allocator* m_alloc;
};

// Reads the thread number as the clustering functions do: THREAD_RATIO in
// [0, 1] gives the integer part of (worker count x ratio), at least 1; any
// other ratio 1; without it THREAD_NUMBER (default 1, 1 ... 512).
int readClusterThreads(const KoltCommonObjects::InternalTable* params, int defaultThreads = 1);

}  // namespace ZFN_KIB
