/*
 * Turns the input table into the dense numeric blocks that the clustering engines work on. The
 * steps depend on each other's state: getArguments sets the normalization type and thread count,
 * getDataFromTable checks the table and codes its columns into m_rep, convData expands m_rep into
 * m_cont (continuous values) and m_cat (category indicators), and normalizeData rescales m_cont in
 * place. Both blocks are row-major, with m_d and m_W values per row. m_attrs ties block positions
 * back to table columns, and the index getters and calcColMinMax read the finished state.
 */
#include "ClusterAnalysis/Kmeans/ClusteringBase.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>

#include "Utilities/ColumnEncoding/ColsInfoHandle.h"
#include "Utilities/ColumnEncoding/ConvVisitor.h"
#include "Utilities/StatisticKernels/BasicStatFuncParallel.h"
#include "Utilities/Matrix/HugePages.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibCancel.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

// THREAD_RATIO takes precedence, and THREAD_NUMBER is not read when it is present. With 16 cores,
// a ratio of 0.25 gives 4 threads; a ratio of 0 rounds up to 1, and one outside 0 to 1 also gives
// 1.
int readClusterThreads(const InternalTable* params, int defaultThreads) {
  KibParameters<double> dp(params);
  if (dp.checkItem("THREAD_RATIO")) {
    dp.registerParameter("THREAD_RATIO", 0.0);
    const double r = dp["THREAD_RATIO"];
    if (r >= 0.0 && r <= 1.0) return std::max(1, static_cast<int>(getSysNumsCore() * r));
    return 1;
  }
  KibParameters<int> ip(params);
  ip.registerParameter("THREAD_NUMBER", defaultThreads, new rangeChecker<int>(1, 512, true, true));
  return std::max(1, ip["THREAD_NUMBER"]);
}

ClusteringBase::~ClusteringBase() {
  // The coded columns must go back to the allocator that transform() was given.
  if (m_rep) destroyAttri2IntRep(m_rep, *m_alloc);
}

void ClusteringBase::getArguments(const InternalTable* params) {
  KIB_TRACE(TRACE_KIB_KMEANS, 3) << "Clustering: Begin to get arguments...";
  KibParameters<int> ip(params);
  ip.registerParameter("NORMALIZATION", 0);
  m_normType = ip["NORMALIZATION"];
  m_threads = readClusterThreads(params, m_defaultThreads);
  KIB_TRACE(TRACE_KIB_KMEANS, 3) << "Clustering: Ok, finished getting arguments!";
}

// Codes table columns [first, last) into m_rep, replacing an earlier result. The mask is relative
// to first, so mask[0] stands for column first. A requested column that is not an integer column
// in this range is ignored without an error.
void ClusteringBase::codeColumns(const InternalTable* params, const InternalTable* data, int first, int last,
                                 unsigned visitorKind) {
  // Integer columns named in CATEGORICAL_VARIABLE (or, without it, at the
  // positions of CATEGORY_COL) are categorical; text columns always are.
  const int count = std::max(0, last - first);
  std::vector<bool> mask(static_cast<std::size_t>(count), false);
  KibParameters<qtk::string> sp(params);
  KibParameters<int> ip(params);
  auto isInt = [&](int col) { return data->getColumn(col)->getValueType() == KoltTypes::TYPE_INT; };
  if (sp.getArgValues("CATEGORICAL_VARIABLE")) {
    for (const qtk::string& name : sp.getParameterVec("CATEGORICAL_VARIABLE"))
      for (int c = first; c < last; ++c)
        if (isInt(c) && data->getColumn(c)->getName() == name) mask[static_cast<std::size_t>(c - first)] = true;
  } else if (ip.getArgValues("CATEGORY_COL")) {
    // The positions count from 0 over the whole table, and position 0 is never accepted. The range
    // test comes before isInt so that getColumn is not called with a position outside the range.
    for (int p : ip.getParameterVec("CATEGORY_COL"))
      if (p >= first && p < last && p > 0 && isInt(p)) mask[static_cast<std::size_t>(p - first)] = true;
  }
  CategoryColsHandle handle(*m_alloc);
  handle.fetchColsInfo(first, last, data, mask);
  if (m_rep) destroyAttri2IntRep(m_rep, *m_alloc);
  // Cleared before transform() runs: if that throws, the destructor would otherwise release the
  // old columns a second time.
  m_rep = nullptr;
  m_rep = transform(first, last, m_threads, &handle, *m_alloc, data, visitorKind);
  if (!m_rep) {
    KIB_TRACE(TRACE_KIB_KMEANS, 1) << "the auto_ptr is invalid";
    KIB_RAISE(ERR_KIB_MEMORY_ERROR, "VAL", "m_pAttri2IntRep");
  }
}

// Column 0 sets the row count but is not coded as an attribute. The checks cover it too: each
// column must have the same length and, unless NULL_VALUE_ELIMINATE is 1, hold no nulls. m_n is
// set only after the coding has succeeded.
void ClusteringBase::getDataFromTable(const InternalTable* params, const InternalTable* data) {
  KIB_TRACE(TRACE_KIB_KMEANS, 3) << "Clustering: Begin to get the data from internal table.";
  const std::uint32_t n = data->getColumnCount() ? data->getColumn(0)->size() : 0;
  if (n == 0) {
    const std::string name = data->getName().empty() ? std::string("TrainingTable") : std::string(data->getName());
    KIB_RAISE(ERR_KIB_COMM_TABLE_EMPTY, "TAB", name);
  }
  KibParameters<int> ip(params);
  ip.registerParameter("NULL_VALUE_ELIMINATE", 0, new rangeChecker<int>(0, 2, true, true));
  const int nve = ip["NULL_VALUE_ELIMINATE"];
  for (std::size_t c = 0; c < data->getColumnCount(); ++c) {
    const ColumnBase* col = data->getColumn(c);
    if (col->size() != n) KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", col->getName());
    if (nve != 1 && col->hasNulls()) KIB_RAISE(ERR_KIB_COMM_NULL_VALUES_IN_COL, "COL", col->getName());
  }
  // Starting at column 1 means that entry i of m_rep is table column i + 1, which the column index
  // getters rely on.
  codeColumns(params, data, 1, static_cast<int>(data->getColumnCount()), nve == 1 ? 401u : 0u);
  m_n = n;
  KIB_TRACE(TRACE_KIB_KMEANS, 3) << "Clustering: Ok, finished duplicating the transaction data!";
}

// Needs m_rep and m_n from getDataFromTable. It rebuilds the attribute list, counts and blocks
// from m_rep, so the values in m_cont are unnormalized again afterwards.
void ClusteringBase::convData() {
  KIB_TRACE(TRACE_KIB_KMEANS, 3) << "Begin to convert data format";
  m_attrs.clear();
  const std::size_t count = m_rep ? m_rep->size() : 0;
  for (std::size_t i = 0; i < count; ++i) {
    const _Attri2IntBase* c = (*m_rep)[i];
    const SimpleAttributeType t = c->getAttributeType();
    const bool cat = t == DISCRETE_INT || t == DISCRETE_STRING;
    m_attrs.push_back({static_cast<std::uint32_t>(i), cat, cat ? c->getNumDistinct() : 0u});
  }
  // Continuous attributes first: the first categorical entry from the front
  // is exchanged with the last continuous entry from the back.
  if (!m_attrs.empty()) {
    // The exchange does not keep table order: categorical A, continuous B, continuous C becomes C,
    // B, A. Code that maps a block position to a column must therefore go through
    // ClusterAttribute::index.
    std::size_t i = 0, j = m_attrs.size() - 1;
    while (true) {
      while (i < m_attrs.size() && !m_attrs[i].categorical) ++i;
      while (j > 0 && m_attrs[j].categorical) --j;
      // The last test covers a list with only categorical entries, where j stops at 0 without
      // having found a continuous one.
      if (i >= m_attrs.size() || i >= j || m_attrs[j].categorical) break;
      std::swap(m_attrs[i], m_attrs[j]);
    }
  }
  m_d = 0;
  m_W = 0;
  m_catCount = 0;
  // m_W is the sum of the distinct counts, not the number of category columns. Two continuous
  // columns and category columns with 3 and 2 distinct values give m_d = 2 and m_W = 5, so the
  // memory request below is 16 + 20 + 12 = 48 bytes per row.
  for (const ClusterAttribute& a : m_attrs) {
    if (a.categorical) {
      ++m_catCount;
      m_W += a.distinct;
    } else {
      ++m_d;
    }
  }
  // The rows' continuous values and category codes (a code slot for each
  // distinct value of a category column), and each row's assignment and
  // distance to its centre: asked for before they are taken.
  kibRequireMemory(*m_alloc,
                   static_cast<long double>(m_n) *
                       (8.0L * static_cast<long double>(m_d) + 4.0L * static_cast<long double>(m_W) + 12.0L),
                   "the attributes of " + std::to_string(m_n) + " rows (" + std::to_string(m_d) +
                       " continuous columns and " + std::to_string(m_W) + " category codes)");
  // The row block on 2 MB pages: its first touch in the jobs below and its
  // release at the end take one page per 2 MB instead of one per 4 KB.
  m_cont.resize(static_cast<std::size_t>(m_n) * m_d);
  adviseHugePages(m_cont.data(), m_cont.size() * sizeof(double));
  // The zeros matter, since the category loop below writes only the ones.
  m_cat.assign(static_cast<std::size_t>(m_n) * m_W, 0u);
  std::uint32_t contPos = 0;
  // Continuous values kept as doubles by their coder are laid out in row
  // blocks (each block's rows stay in cache while every column is written
  // into them); the others column by column after them.
  std::vector<std::pair<const double*, std::uint32_t>> direct;
  std::vector<std::pair<_Attri2IntBase*, std::uint32_t>> native;
  for (const ClusterAttribute& a : m_attrs) {
    if (a.categorical) continue;
    _Attri2IntBase* c = (*m_rep)[a.index];
    // A column is copied directly only if its array covers all m_n rows; otherwise getNativeValue
    // has to deliver it.
    SimpleVectorMemHandle<double> mem = c->getMem(0.0);
    if (mem && mem->size() >= m_n)
      direct.emplace_back(mem->data(), contPos);  // the coder keeps the array
    else
      native.emplace_back(c, contPos);
    // Positions follow m_attrs, so column k of m_cont is entry k of getContColIndex.
    ++contPos;
  }
  if (m_d) {
    KIB_TRACE(TRACE_KIB_KMEANS, 3) << "Begin to convert cont data";
  }
  if (m_n && m_d) {
    const std::uint64_t d = m_d;
    const bool whole = native.empty();
    double* out = m_cont.data();
    for (std::uint64_t r0 = 0; r0 < m_n; r0 += 512) {
      const std::uint64_t r1 = std::min<std::uint64_t>(m_n, r0 + 512);
      // When all columns are direct, the copies below write each cell and the fill would be
      // wasted. Otherwise the native columns' cells start at 0.0 before getNativeValue runs, which
      // is why that call must come after this loop.
      if (!whole) std::fill(out + r0 * d, out + r1 * d, 0.0);
      for (const auto& [src, pos] : direct)
        for (std::uint64_t r = r0; r < r1; ++r) out[r * d + pos] = src[r];
    }
  }
  for (const auto& [c, pos] : native) c->getNativeValue(m_cont.data() + pos, m_n, static_cast<int>(m_d));
  if (m_catCount) {
    KIB_TRACE(TRACE_KIB_KMEANS, 3) << "Begin to convert dis data";
  }
  std::uint32_t catPos = 0;
  for (const ClusterAttribute& a : m_attrs) {
    if (!a.categorical) continue;
    _Attri2IntBase* c = (*m_rep)[a.index];
    // Each category column owns a.distinct adjacent slots starting at catPos. With 3 and 2
    // distinct values, a row with codes 2 and 0 becomes 0 0 1 1 0. A code outside the distinct
    // range leaves all slots of that column at 0.
    for (std::uint32_t r = 0; r < m_n; ++r) {
      const unsigned code = c->get(r);
      if (code < a.distinct) m_cat[static_cast<std::size_t>(r) * m_W + catPos + code] = 1u;
    }
    catPos += a.distinct;
  }
  KIB_TRACE(TRACE_KIB_KMEANS, 3) << "finished converting";
}

void ClusteringBase::normalizeData() {
  KIB_TRACE(TRACE_KIB_KMEANS, 3) << "Clustering: Begin to normalize the transaction data...";
  normalizeBlock();
  KIB_TRACE(TRACE_KIB_KMEANS, 3) << "Clustering: OK, finished the normalization !";
}

// Type 1 scales each row by the sum of its absolute values, type 2 maps each continuous column to
// 0 to 1, and other types leave the data as it is. m_cat is never changed.
void ClusteringBase::normalizeBlock() {
  if (m_normType == 1) {
    if (m_catCount > 0)
      KIB_RAISE(ERR_KIB_CLUSTER_PREPROCESS, "TAB", "TrainingTable", "APPEND",
                "can not use normalize type:\t1 when the data has category attribute.\n");
    KIB_TRACE(TRACE_KIB_KMEANS, 3) << "Clustering: implement the EveryPointDivideSum normalization !";
    // Every row is divided on its own: one job below 1001 rows per thread
    // or with one thread, else one job per thread of n / threads rows, the
    // remainder rows going to the last one.
    const std::uint64_t threads = static_cast<std::uint64_t>(std::max(1, m_threads));
    const std::uint64_t per = m_n / threads;
    // With 4 threads, 10003 rows give per = 2500 and four jobs, the last taking rows 7500 to
    // 10002. With 4000 rows, per is 1000 and a single job takes them all.
    const std::uint64_t jobs = per < 1001 || threads == 1 ? 1 : threads;
    if (m_d == 0) return;
    const std::uint64_t d = m_d;
    auto rowsOf = [&](std::uint64_t job) {
      return std::pair<std::uint64_t, std::uint64_t>{job * per, job + 1 == jobs ? m_n : (job + 1) * per};
    };
    // The jobs show their element range of the block and the row width.
    const RangeJobTexts texts{"EveryPointDivideSum::PointDivideSumJob",
                              [&](std::ostream& os, std::uint64_t job, std::uint64_t, std::uint64_t) {
                                const auto [r0, r1] = rowsOf(job);
                                os << "start: " << r0 * d << " end: " << r1 * d << " Dimension: " << d;
                              }};
    // The jobs cover disjoint rows, so they write to m_cont without locking. Cancellation is
    // polled once per job, not per row.
    runRanges(jobs, jobs, texts, [&](std::uint64_t j0, std::uint64_t j1, std::uint64_t) {
      for (std::uint64_t job = j0; job < j1; ++job) {
        kibPollCancel();
        const auto [r0, r1] = rowsOf(job);
        for (std::uint64_t r = r0; r < r1; ++r) {
          double* row = m_cont.data() + r * d;
          double s = 0.0;
          for (std::uint32_t k = 0; k < m_d; ++k) s += std::fabs(row[k]);
          // A row whose absolute sum is almost zero stays unchanged, which avoids dividing by
          // zero.
          if (s >= 1e-7)
            for (std::uint32_t k = 0; k < m_d; ++k) row[k] /= s;
        }
      }
    });
    return;
  }
  if (m_normType == 2) {
    KIB_TRACE(TRACE_KIB_KMEANS, 3) << "Clustering: implement the Zip2ZeroOne normalization !";
    for (std::uint32_t k = 0; k < m_d; ++k) {
      double lo = 0.0, hi = 0.0;
      // The scan starts at row 0 of column k and steps by m_d, so it sees that column alone.
      const double* first = m_cont.data() + k;
      const double* last = m_cont.data() + m_cont.size();
      if (!STAT::statParallelMinValue(first, last, *m_alloc, m_d, lo) ||
          !STAT::statParallelMaxValue(first, last, *m_alloc, m_d, hi)) {
        KIB_TRACE(TRACE_KIB_KMEANS, 1) << "normalize the data fail...";
        KIB_RAISE(ERR_KIB_FUNCTION_ERROR, "MSG", "normalize data fail.");
      }
      const double range = hi - lo;
      // A scale of 0.0 marks a nearly constant column, whose values all become 0.0. Otherwise,
      // with lo = 10 and hi = 30, the value 15 becomes 0.25.
      const double scale = std::fabs(range) < 1e-7 ? 0.0 : 1.0 / range;
      for (std::uint32_t r = 0; r < m_n; ++r) {
        double& x = m_cont[static_cast<std::size_t>(r) * m_d + k];
        x = scale == 0.0 ? 0.0 : (x - lo) * scale;
      }
    }
    return;
  }
  KIB_TRACE(TRACE_KIB_KMEANS, 3) << "Normalization nothing to do !";
}

// Returns table column positions in block order, which may differ from table order after the
// exchange in convData.
void ClusteringBase::getContColIndex(std::vector<std::uint32_t>& out) const {
  out.clear();
  for (const ClusterAttribute& a : m_attrs)
    if (!a.categorical) out.push_back(a.index + 1);
}

void ClusteringBase::getCatColIndex(std::vector<std::uint32_t>& out) const {
  out.clear();
  for (const ClusterAttribute& a : m_attrs)
    if (a.categorical) out.push_back(a.index + 1);
}

// Works on the current contents of m_cont, so after normalizeData the limits are those of the
// scaled values. Without rows both vectors hold m_d zeros.
void ClusteringBase::calcColMinMax(std::vector<double>& minima, std::vector<double>& maxima) const {
  minima.assign(m_d, 0.0);
  maxima.assign(m_d, 0.0);
  if (m_n == 0) return;
  for (std::uint32_t k = 0; k < m_d; ++k) {
    // Row 0 seeds both limits, so a column with only negative values does not get a maximum of 0.
    minima[k] = maxima[k] = m_cont[k];
    for (std::uint32_t r = 1; r < m_n; ++r) {
      const double v = m_cont[static_cast<std::size_t>(r) * m_d + k];
      if (v < minima[k])
        minima[k] = v;
      else if (v > maxima[k])
        maxima[k] = v;
    }
  }
}

}  // namespace ZFN_KIB
