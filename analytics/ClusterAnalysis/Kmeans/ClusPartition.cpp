/*
 * Holds the shared engine of k-means, k-medoids and k-medians: it reads the settings, alternates
 * assignment passes with centre updates and writes the clusters out. A centre is one vector of D
 * values, the continuous ones first and then one block of category indicators per categorical
 * attribute. classification fills m_assign and m_dist from m_centres, and updateCenters computes
 * new centres from m_assign, so the two must alternate. Parameters come before the data, and both
 * before calculateClusters; the save methods read what its last pass left behind.
 */
#include "ClusterAnalysis/Kmeans/ClusPartition.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>

#include <KoltCommonObjects/ColumnBase.h>
#include <KoltCommonObjects/InternalTable.h>

#include "ClusterAnalysis/Kmeans/DistanceMeasurer.h"
#include "ClusterAnalysis/Kmeans/EuclideanNearest.h"
#include "ClusterAnalysis/Kmeans/InitCenters.h"
#include "Utilities/ColumnEncoding/ConvVisitor.h"
#include "Utilities/StatisticKernels/BasicStatFuncParallel.h"
#include "Utilities/Matrix/ParallelRanges.h"
#include "services/kibCommonFunction.h"
#include "services/kibDefines.h"
#include "services/kibParameters.h"
#include "services/kibCancel.h"
#include "services/kibRunItems.h"

namespace ZFN_KIB {

using KoltCommonObjects::ColumnBase;
using KoltCommonObjects::InternalTable;

namespace {

constexpr double kClusBigDouble = std::numeric_limits<double>::max();

// The row blocks of the assignment pass and the centre update: blocks of
// max(1000, n / threads) rows from row 0 on, the last one shorter.
struct ClusBlocks {
  std::uint64_t n, size, count;
  // 10,500 rows on 4 threads make 4 blocks of 2,625; with 10,501 rows a fifth block holds the last
  // row, so there can be more blocks than threads. No rows still give one block, which is empty,
  // so a caller that sizes its buffers by count has at least one slot.
  ClusBlocks(std::uint32_t rows, int threads)
      : n(rows),
        size(std::max<std::uint64_t>(1000, rows / static_cast<std::uint64_t>(std::max(1, threads)))),
        count(std::max<std::uint64_t>(1, (n + size - 1) / size)) {}
  // f(begin, end, block) for every block, one host job each; the jobs show
  // `details` (none without) and are made in `jobAllocator` when given.
  template <class F>
  void run(const char* method, const char* details, F&& f, qtk::allocator* jobAllocator = nullptr) const {
    const RangeJobTexts texts{method, details ? fixedDetails(details) : RangeDetails{}, nullptr, jobAllocator};
    // Both the item count and the job count are the number of blocks. The inner loop turns block
    // numbers back into row ranges, the last one cut at n.
    runRanges(count, count, texts, [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
      for (std::uint64_t i = b; i < e; ++i) f(i * size, std::min(n, (i + 1) * size), i);
    });
  }
};

}  // namespace

// Both columns are resized even for n = 0, so earlier contents do not remain. If either bulk copy
// reports false, the loop at the end writes both columns again from row 0, so a copy that
// succeeded for one column alone does no harm.
void writeClusterColumns(const std::uint32_t* assign, const double* dist, std::uint64_t n, ColumnBase* cluster,
                         ColumnBase* distance) {
  cluster->resize(n);
  distance->resize(n);
  if (n == 0) return;
  // Written on the caller's thread. Plain integer and double columns take the
  // rows as one copy, others cell by cell as set() converts them.
  const bool whole =
      cluster->getValueType() == KoltTypes::TYPE_INT && distance->getValueType() == KoltTypes::TYPE_DOUBLE;
  // the cluster numbers are below 2^31: as int32 the same bits
  if (whole && cluster->setNative(0, n, assign, sizeof(std::int32_t)) &&
      distance->setNative(0, n, dist, sizeof(double)))
    return;
  for (std::uint64_t r = 0; r < n; ++r) {
    cluster->set(r, static_cast<std::int32_t>(assign[r]));
    distance->set(r, dist[r]);
  }
}

void ClusPartition::getArguments(const InternalTable* params) {
  kibPollCancel();
  KIB_TRACE(TRACE_KIB_KMEANS, 3) << "PartitionClustering: Begin to get arguments";
  ClusteringBase::getArguments(params);
  KibParameters<int> ip(params);
  KibParameters<double> dp(params);
  // With a group override in force, GROUP_NUMBER is neither registered nor read, so a call may
  // then leave it out. Without one it has no default.
  if (m_groupOverride <= 0) ip.registerParameter("GROUP_NUMBER", new btChecker<int>(1, false));
  ip.registerParameter("MAX_ITERATION", 100, new btChecker<int>(0, false));
  ip.registerParameter("INIT_TYPE", 4);
  ip.registerParameter("DISTANCE_LEVEL", 2);
  m_ctrl.groupNumber = m_groupOverride > 0 ? m_groupOverride : ip["GROUP_NUMBER"];
  m_ctrl.maxIteration = ip["MAX_ITERATION"];
  m_ctrl.initType = ip["INIT_TYPE"];
  m_ctrl.distanceLevel = ip["DISTANCE_LEVEL"];
  // at least 0 and finite: an infinite threshold would end the iteration
  // after one pass, an infinite weight make every distance infinite
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  dp.registerParameter("EXIT_THRESHOLD", 1e-6, new rangeChecker<double>(0.0, kInfinity, true, false));
  // Registered without a range check because its value matters for distance level 3 alone. The
  // test below is written as !(power > 0), which refuses NaN as well as 0 and negative values.
  dp.registerParameter("MINKOWSKI_POWER", 3.0);
  dp.registerParameter("CATEGORY_WEIGHTS", 0.707, new rangeChecker<double>(0.0, kInfinity, true, false));
  m_ctrl.exitThreshold = dp["EXIT_THRESHOLD"];
  m_ctrl.minkowskiPower = dp["MINKOWSKI_POWER"];
  m_ctrl.categoryWeight = dp["CATEGORY_WEIGHTS"];
  // A Minkowski power of 0 or below is no distance (1 / p is undefined or the
  // sum diverges): refused.
  if (m_ctrl.distanceLevel == 3 && !(m_ctrl.minkowskiPower > 0.0))
    KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", m_ctrl.minkowskiPower, "PARA", "MINKOWSKI_POWER", "APPEND",
              "It must be greater than 0");
  KIB_TRACE(TRACE_KIB_KMEANS, 3) << "PartitionClustering: Finished getting arguments";
}

// The inner call is virtual, so a derived engine can change the settings before they are recorded:
// AcceleratedClustering turns level 6 into 2, and 2 is what goes into control. Recording them
// first would store a distance the run did not use.
void ClusPartition::getArguments(Json::Value& control, const InternalTable* params) {
  getArguments(params);
  control["DISTANCE_LEVEL"] = m_ctrl.distanceLevel;
  control["MINKOWSKI_POWER"] = m_ctrl.minkowskiPower;
  control["CATEGORY_WEIGHTS"] = m_ctrl.categoryWeight;
  control["NORMALIZATION"] = m_normType;
}

void ClusPartition::getDataFromTable(const InternalTable* params, const InternalTable* data) {
  kibPollCancel();
  ClusteringBase::getDataFromTable(params, data);
  // The base call above must come first, as it provides m_n, and the group number must already
  // have been read by getArguments. As many groups as rows are still accepted.
  if (static_cast<std::uint32_t>(m_ctrl.groupNumber) > m_n)
    KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", m_ctrl.groupNumber, "PARA", "GROUP_NUMBER", "APPEND",
              "It must less than or equal to the number of training records");
}

// Both arguments are full centre vectors of D values. withClusterDistance chooses the distance
// form for the level and hands it to the lambda, whose result is passed back.
double ClusPartition::centreDistance(const double* x, const double* y) const {
  return withClusterDistance(m_ctrl.distanceLevel, m_d, m_W, m_ctrl.categoryWeight, m_ctrl.minkowskiPower,
                             [&](const auto& m) { return m(x, y); });
}

// One assignment pass: each row gets its nearest centre in m_assign and the distance to it in
// m_dist. Both lists must already have m_n entries, because the jobs write by row index and do not
// grow them. Blocks do not overlap, so the writes need no lock.
void ClusPartition::classification() {
  ++m_passes;
  const std::uint32_t K = static_cast<std::uint32_t>(m_ctrl.groupNumber);
  const std::size_t D = totalWidth();
  const ClusBlocks blocks(m_n, m_threads);
  // The assignment jobs name their distance form: Minkowski or another, with
  // or without a categorical part.
  const bool minkowski = clusterDistanceCode(m_ctrl.distanceLevel) == MINKOWSKI;
  const char* details = minkowski ? (m_W ? "ClassificationJob with MINKOWSKI distance and true_type."
                                         : "ClassificationJob with MINKOWSKI distance and false_type.")
                                  : (m_W ? "ClassificationJob with true_type." : "ClassificationJob with false_type.");
  // Purely continuous Euclidean data takes a separate route, in which one EuclideanNearest, built
  // from the current centres, serves all blocks. It must be rebuilt on each pass, since the
  // centres move in between.
  if (clusterDistanceCode(m_ctrl.distanceLevel) == EUCLIDEAN && m_W == 0 && m_d > 0) {
    const EuclideanNearest nearest(m_centres.data(), K, m_d, static_cast<std::uint32_t>(D));
    blocks.run(
        "ClassificationJob", details,
        [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
          // Slices of 1,024 rows let a cancel request take effect inside a long block without a
          // poll for every row.
          for (std::uint64_t r = b; r < e; r += 1024) {
            kibPollCancel();
            const std::uint64_t to = std::min<std::uint64_t>(e, r + 1024);
            nearest.assign(m_cont.data(), r, to, m_assign.data(), m_dist.data());
          }
        },
        m_alloc);
    return;
  }
  // The distance form is chosen once, outside the row loops, so the inner loop calls a fixed type
  // and does not test the level again for every pair.
  withClusterDistance(m_ctrl.distanceLevel, m_d, m_W, m_ctrl.categoryWeight, m_ctrl.minkowskiPower,
                      [&](const auto& dist) {
                        blocks.run(
                            "ClassificationJob", details,
                            [&](std::uint64_t b, std::uint64_t e, std::uint64_t) {
                              for (std::uint64_t r = b; r < e; ++r) {
                                kibPollCancel();
                                const double* xc = m_d ? m_cont.data() + r * m_d : nullptr;
                                const std::uint32_t* xo = m_W ? m_cat.data() + r * m_W : nullptr;
                                std::uint32_t best = 0;
                                double bestD = dist(xc, xo, m_centres.data());
                                // Centre 0 is the starting best, so the search begins at 1. The
                                // strict comparison leaves ties with the lowest number: distances
                                // 3, 1, 1 give cluster 1.
                                for (std::uint32_t j = 1; j < K; ++j) {
                                  const double v = dist(xc, xo, m_centres.data() + j * D);
                                  if (v < bestD) {
                                    bestD = v;
                                    best = j;
                                  }
                                }
                                m_assign[r] = best;
                                m_dist[r] = bestD;
                              }
                            },
                            m_alloc);
                      });
}

// The sum of the row distances of the last pass, which calculateClusters compares from pass to
// pass. Without rows it is 0.
double ClusPartition::calcTotalDistance() const {
  double s = 0.0;
  if (!m_dist.empty()) STAT::statParallelSumNoCheck(m_dist.data(), m_dist.data() + m_dist.size(), *m_alloc, 1, s);
  return s;
}

void ClusPartition::chooseInitCenters() { chooseClusterInitCenters(*this, m_ctrl, m_centres); }

void CentreSums::reset(std::uint64_t jobs, std::uint32_t K, std::size_t D) {
  m_jobs = jobs;
  m_K = K;
  m_D = D;
  // Each job's sums and sizes on cache lines of their own: blocks of whole
  // lines from the first line boundary of each buffer (a node's block is
  // aligned to 16 bytes only).
  m_stride = (static_cast<std::size_t>(K) * D + 7) / 8 * 8;
  m_sizeStride = (static_cast<std::size_t>(K) + 7) / 8 * 8;
  m_sums.assign(jobs * m_stride + 8, 0.0);
  m_sizes.assign(jobs * m_sizeStride + 8, 0);
  // Gives the number of 8-byte values to skip: an address 16 bytes past a boundary gives 48 / 8 =
  // 6. It must run after both assign calls, since they may move the buffers.
  const auto lineStart = [](const void* p) { return (64 - reinterpret_cast<std::uintptr_t>(p) % 64) % 64 / 8; };
  m_sumsFirst = lineStart(m_sums.data());
  m_sizesFirst = lineStart(m_sizes.data());
}

// Adds the rows [begin, end) to the block of sums and sizes that belongs to job. Two threads must
// not use the same job number at once, as nothing here is locked. reset must have been called with
// more jobs than the highest number used, and assign[r] must be below K.
void CentreSums::add(const ClusteringBase& data, const std::uint32_t* assign, std::uint64_t begin, std::uint64_t end,
                     std::uint64_t job) {
  const std::uint32_t d = data.contWidth(), W = data.catWidth();
  const double* cont = data.contBlock();
  const std::uint32_t* cat = data.catBlock();
  double* sums = m_sums.data() + m_sumsFirst + job * m_stride;
  std::uint64_t* sizes = m_sizes.data() + m_sizesFirst + job * m_sizeStride;
  // Two values at a time (each sum still adds its rows one by one, in row order).
  using V2 = double __attribute__((vector_size(16)));
  for (std::uint64_t r = begin; r < end; ++r) {
    double* s = sums + assign[r] * m_D;
    ++sizes[assign[r]];
    const double* x = cont + r * d;
    std::uint32_t k = 0;
    // Takes the continuous values in pairs; memcpy is used because neither address need be aligned
    // to 16 bytes. With d = 5 the pairs cover 0 to 3 and the loop after it adds value 4.
    for (; k + 2 <= d; k += 2) {
      V2 a, b;
      std::memcpy(&a, s + k, sizeof a);
      std::memcpy(&b, x + k, sizeof b);
      a += b;
      std::memcpy(s + k, &a, sizeof a);
    }
    for (; k < d; ++k) s[k] += x[k];
    // Category indicators are summed like numbers, so after the division a centre holds the share
    // of each category among its rows.
    for (std::uint32_t k = 0; k < W; ++k) s[d + k] += static_cast<double>(cat[r * W + k]);
  }
}

void CentreSums::writeMeans(std::span<double> centres) const {
  const std::uint32_t K = m_K;
  const std::size_t D = m_D;
  std::vector<std::uint64_t, qtk::stl_allocator<std::uint64_t>> sizes(K, 0, m_sizes.get_allocator());
  // The sizes are totalled over all jobs before the sums are touched, because each job's part is
  // divided by the full cluster size.
  for (std::uint64_t job = 0; job < m_jobs; ++job)
    for (std::uint32_t j = 0; j < K; ++j) sizes[j] += m_sizes[m_sizesFirst + job * m_sizeStride + j];
  for (std::uint32_t j = 0; j < K; ++j) {
    if (sizes[j] == 0) continue;  // an empty cluster keeps its centre
    double* z = centres.data() + j * D;
    std::fill(z, z + D, 0.0);
    for (std::uint64_t job = 0; job < m_jobs; ++job) {
      const double* p = m_sums.data() + m_sumsFirst + job * m_stride;
      // Each job's part is divided before it is added: sums of 6 and 9 for a cluster of 5 rows
      // give 1.2 + 1.8 = 3. Adding first and dividing once could change the last bits of a centre.
      for (std::size_t k = 0; k < D; ++k) z[k] += p[j * D + k] / static_cast<double>(sizes[j]);
    }
  }
}

// Each block adds to its own slot of CentreSums, which is why reset gets the block count.
// writeMeans must wait until run has returned, as it reads the slots of all jobs.
void kmeansUpdateCenters(const ClusteringBase& data, const std::uint32_t* assign, std::uint32_t K,
                         std::span<double> centres) {
  const ClusBlocks blocks(data.rows(), data.threads());
  CentreSums sums(data.allocator());
  sums.reset(blocks.count, K, data.totalWidth());
  blocks.run("CalcNewCenterJob", nullptr, [&](std::uint64_t b, std::uint64_t e, std::uint64_t job) {
    for (std::uint64_t r = b; r < e; r += 1024) {
      kibPollCancel();
      sums.add(data, assign, r, std::min<std::uint64_t>(e, r + 1024), job);
    }
  });
  sums.writeMeans(centres);
}

// Computes new centres from the current m_assign by the rule of m_method: means, the best member
// row, or medians with most frequent categories. All three branches write into the existing
// m_centres, and a cluster without rows keeps its old centre.
void ClusPartition::updateCenters() {
  ++m_updates;
  const std::uint32_t K = static_cast<std::uint32_t>(m_ctrl.groupNumber);
  const std::size_t D = totalWidth();
  if (m_method == ClusterMethod::KMEANS) {
    kmeansUpdateCenters(*this, m_assign.data(), K, m_centres);
    return;
  }
  if (m_method == ClusterMethod::KMEDOIDS) {
    // One ascending list of row numbers per cluster. The lists are complete before the jobs start,
    // and the jobs only read them.
    qtk::vector<qtk::vector<std::uint32_t>> members(K, qtk::vector<std::uint32_t>(*m_alloc), *m_alloc);
    for (std::uint32_t r = 0; r < m_n; ++r) members[m_assign[r]].push_back(r);
    // Per cluster the member with the least summed distance to all members;
    // equal costs go to the lowest row; an empty cluster keeps its centre.
    const double* cont = m_cont.data();
    const std::uint32_t* cat = m_cat.data();
    const std::uint32_t d = m_d, W = m_W;
    auto rowC = [&](std::uint32_t r) { return d ? cont + static_cast<std::size_t>(r) * d : nullptr; };
    auto rowO = [&](std::uint32_t r) { return W ? cat + static_cast<std::size_t>(r) * W : nullptr; };
    // min(threads, n / 1000) cost jobs (at least one) take the rows in
    // chunks of 1000 from one counter; each row's cost goes to its own slot,
    // so the choice below does not depend on which job took which chunk.
    const std::uint64_t n = m_n;
    qtk::vector<double> cost(n, 0.0, *m_alloc);
    // 2,500 rows on 8 threads give min(8, 2) = 2 jobs, which share the chunks starting at 0, 1000
    // and 2000, the last with 500 rows. Below 1,000 rows the quotient is 0 and one job remains.
    const std::uint64_t jobs = std::max<std::uint64_t>(
        1, std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(1, m_threads)), n / 1000));
    withClusterDistance(m_ctrl.distanceLevel, d, W, m_ctrl.categoryWeight, m_ctrl.minkowskiPower,
                        [&](const auto& dist) {
                          constexpr std::uint64_t kChunk = 1000;
                          std::atomic<std::uint64_t> next{0};
                          runRanges(jobs, jobs, RangeJobTexts{"KmedoidsBinaryJob", {}, nullptr, m_alloc},
                                    [&](std::uint64_t, std::uint64_t, std::uint64_t) {
                                      // fetch_add hands each chunk to exactly one job; a job stops
                                      // when its claimed start is at or past n.
                                      for (std::uint64_t o = next.fetch_add(kChunk); o < n; o = next.fetch_add(kChunk))
                                        for (std::uint64_t i = o, e = std::min(n, o + kChunk); i < e; ++i) {
                                          kibPollCancel();
                                          const auto r = static_cast<std::uint32_t>(i);
                                          double c = 0.0;
                                          // A row is measured against every other member of its
                                          // cluster, so the work grows with the square of the
                                          // cluster size.
                                          for (std::uint32_t m : members[m_assign[r]])
                                            if (m != r) c += dist(rowC(r), rowO(r), rowC(m), rowO(m));
                                          cost[r] = c;
                                        }
                                    });
                        });
    for (std::uint32_t j = 0; j < K; ++j) {
      const qtk::vector<std::uint32_t>& mem = members[j];
      if (mem.empty()) continue;  // an empty cluster keeps its centre
      // Members are in row order: the first strictly smallest cost is the lowest row.
      std::uint32_t r = mem[0];
      for (std::uint32_t m : mem)
        if (cost[m] < cost[r]) r = m;
      double* z = m_centres.data() + j * D;
      // The centre becomes a copy of the chosen row, its category indicators turned into doubles,
      // and so keeps pointing at real data.
      for (std::uint32_t k = 0; k < d; ++k) z[k] = rowC(r)[k];
      for (std::uint32_t k = 0; k < W; ++k) z[d + k] = rowO(r)[k];
    }
    return;
  }
  // k-medians: per continuous attribute the median, per categorical
  // attribute the most frequent category (the lowest code on ties). The rows
  // are grouped by cluster in row order (cluster q's rows at [start[q],
  // start[q + 1]) of m_clusterRows) and the continuous values with them
  // (cluster q from start[q] times d, attribute i at [i * size(q), (i + 1) *
  // size(q)), rows in row order), on the calling thread by row blocks: each
  // block counts its rows per cluster, then writes them and their values from
  // the offsets of the blocks before it. Every (cluster, attribute) median is
  // then one task of the shared counter of max(1, threads) jobs, so each is
  // computed by one job alone and the split never changes a bit.
  const std::uint32_t jobs = static_cast<std::uint32_t>(std::max(1, m_threads));
  const std::size_t n = m_n, d = m_d;
  // 100,000 rows with 4 jobs give blocks of 100,000 / 16 = 6,250 rows, 16 in all. Small inputs use
  // blocks of 4,096 rows.
  const std::size_t blockRows = std::max<std::size_t>(4096, n / (4 * static_cast<std::size_t>(jobs)));
  const std::size_t blocks = std::max<std::size_t>(1, (n + blockRows - 1) / blockRows);
  qtk::vector<std::size_t> at(blocks * K, 0, *m_alloc);
  for (std::size_t item = 0; item < blocks; ++item) {
    kibPollCancel();
    std::size_t* count = at.data() + item * K;
    for (std::size_t r = item * blockRows, e = std::min(n, r + blockRows); r < e; ++r) ++count[m_assign[r]];
  }
  qtk::vector<std::size_t> start(K + 1, 0, *m_alloc);
  // Turns the counts in at into write positions, cluster by cluster and block by block within a
  // cluster. If two blocks hold 3 and 2 rows of cluster 0 and 1 and 4 of cluster 1, their
  // positions are 0 and 3, then 5 and 6, and start becomes 0, 5, 10.
  for (std::uint32_t j = 0; j < K; ++j) {
    std::size_t w = start[j];
    for (std::size_t blk = 0; blk < blocks; ++blk) {
      const std::size_t c = at[blk * K + j];
      at[blk * K + j] = w;
      w += c;
    }
    start[j + 1] = w;
  }
  m_clusterRows.resize(n);
  m_groupedValues.resize(n * d);
  for (std::size_t item = 0; item < blocks; ++item) {
    kibPollCancel();
    // next points into at, so each row placed moves the position of its cluster on by one. The
    // block boundaries must be the same as in the counting loop, or rows would overwrite each
    // other.
    std::size_t* next = at.data() + item * K;
    for (std::size_t r = item * blockRows, e = std::min(n, r + blockRows); r < e; ++r) {
      const std::uint32_t q = m_assign[r];
      const std::size_t p = next[q]++, s = start[q + 1] - start[q];
      m_clusterRows[p] = static_cast<std::uint32_t>(r);
      // Values are stored attribute by attribute inside a cluster. With start 5, size 3 and d = 2
      // the cluster owns places 10 to 15; its second row, p = 6, writes to 11 and 14.
      double* out = m_groupedValues.data() + start[q] * d + (p - start[q]);
      const double* x = m_cont.data() + r * d;
      for (std::size_t i = 0; i < d; ++i) out[i * s] = x[i];
    }
  }
  auto size = [&](std::uint32_t j) { return start[j + 1] - start[j]; };
  // attribute has two meanings: for a continuous task it is the position among the continuous
  // values, for a categorical one the index into m_attrs. offset is the first indicator of the
  // attribute within the categorical part and stays 0 for continuous tasks.
  struct MedianTask {
    std::uint32_t cluster, attribute, offset;
    bool categorical;
  };
  qtk::vector<MedianTask> tasks(*m_alloc);
  // Empty clusters get no task, which is how they keep their centre here and also why the median
  // below has at least one value.
  for (std::uint32_t j = 0; j < K; ++j)
    if (size(j) != 0)
      for (std::uint32_t k = 0; k < m_d; ++k) tasks.push_back({j, k, 0, false});
  std::uint32_t off = 0;
  for (std::uint32_t a = 0; a < m_attrs.size(); ++a) {
    if (!m_attrs[a].categorical) continue;
    for (std::uint32_t j = 0; j < K; ++j)
      if (size(j) != 0) tasks.push_back({j, a, off, true});
    // Advances past the whole indicator block, so off has to follow the categorical attributes in
    // the order in which m_cat lays them out.
    off += m_attrs[a].distinct;
  }
  runClaimedItems(
      tasks.size(), jobs,
      RangeJobTexts{"KmediansNewCenterJob", fixedDetails("this job come from ZFN-KIB-Kmedians."), nullptr, m_alloc},
      [&](std::uint64_t item, std::uint64_t) {
        const MedianTask& task = tasks[item];
        const std::size_t s = size(task.cluster);
        double* z = m_centres.data() + task.cluster * D;
        if (!task.categorical) {
          // nth_element puts the upper middle value at h with nothing larger before it, so for an
          // even size the lower middle is the largest of the first h. For 1, 3, 7, 9 that is 7 and
          // 3, giving 5. It reorders this task's own stretch of m_groupedValues, which the next
          // update fills afresh.
          const std::size_t h = s / 2;
          const auto b =
              m_groupedValues.begin() + static_cast<std::ptrdiff_t>(start[task.cluster] * d + task.attribute * s);
          std::nth_element(b, b + static_cast<std::ptrdiff_t>(h), b + static_cast<std::ptrdiff_t>(s));
          double med = b[static_cast<std::ptrdiff_t>(h)];
          if (s % 2 == 0) med = 0.5 * (med + *std::max_element(b, b + static_cast<std::ptrdiff_t>(h)));
          z[task.attribute] = med;
          return;
        }
        const std::uint32_t distinct = m_attrs[task.attribute].distinct;
        qtk::vector<std::uint32_t> counts(distinct, 0, *m_alloc);
        for (std::size_t t = start[task.cluster]; t < start[task.cluster + 1]; ++t) {
          const std::size_t r = m_clusterRows[t];
          // Each row adds 1 at its own category and 0 elsewhere, so counts ends as the number of
          // rows per category.
          for (std::uint32_t c = 0; c < distinct; ++c) counts[c] += m_cat[r * m_W + task.offset + c];
        }
        std::uint32_t best = 0;
        for (std::uint32_t c = 1; c < distinct; ++c)
          if (counts[c] > counts[best]) best = c;
        // The centre gets 1 at the winning category and 0 at the others, unlike the shares that
        // k-means stores in the same places.
        for (std::uint32_t c = 0; c < distinct; ++c) z[m_d + task.offset + c] = c == best ? 1.0 : 0.0;
      });
}

// The first assignment to the starting centres counts as iteration 1, so MAX_ITERATION 1 makes no
// centre update and the loop starts at 2. With MAX_ITERATION 0 the counter never equals the limit,
// and the total distance alone decides when to stop.
void ClusPartition::calculateClusters() {
  kibPollCancel();
  if (m_ctrl.distanceLevel == 5 && m_d != 0)
    KIB_RAISE(ERR_KIB_COMM_PARAMETER_INVALID, "VAL", 5, "PARA", "DISTANCE_LEVEL", "APPEND",
              "Jaccard distance only support category input");
  KIB_TRACE(TRACE_KIB_KMEANS, 3) << "PartitionClustering: Begin to calculate the clusters";
  chooseInitCenters();
  m_assign.resize(m_n);
  m_dist.resize(m_n);
  m_passes = m_updates = 0;
  classification();
  double prev = calcTotalDistance();
  const int M = m_ctrl.maxIteration;
  const double T = m_ctrl.exitThreshold;
  double r = kClusBigDouble;
  bool limit = M == 1;
  if (!limit && T < kClusBigDouble) {
    for (int i = 2;; ++i) {
      updateCenters();
      classification();
      const double s = calcTotalDistance();
      // The relative change of the total: from 200 to 199 it is |0.995 - 1| = 0.005, far above the
      // default threshold of 1e-6, so the loop goes on.
      r = std::fabs(s / prev - 1.0);
      // A total this close to zero leaves nothing to improve and would make the next quotient
      // meaningless, so it ends the loop whatever r is.
      if (std::fabs(s) < 1e-7) {
        limit = i == M;
        break;
      }
      if (i == M) {
        limit = true;
        break;
      }
      // NaN must be tested by itself, because r <= T is false for it and the loop would otherwise
      // continue.
      if (r <= T || std::isnan(r)) break;
      prev = s;
    }
  }
  if (limit && !(r < T)) {
    KIB_TRACE(TRACE_KIB_KMEANS, 3) << "Reach to the max iterator times, and error is:\t" << r;
  }
  KIB_TRACE(TRACE_KIB_KMEANS, 3) << "PartitionClustering: Finished calculating the clusters";
}

// Fills columns 1 and 2 of result and, if centres is given, one row per cluster there. A single
// offset o walks the centre vector, so m_attrs has to list its attributes in the vector's order,
// continuous before categorical.
void ClusPartition::writeCentres(InternalTable* result, InternalTable* centres) const {
  kibPollCancel();
  writeClusterColumns(m_assign.data(), m_dist.data(), m_n, result->getColumn(1), result->getColumn(2));
  if (!centres) return;
  const std::uint32_t K = static_cast<std::uint32_t>(m_ctrl.groupNumber);
  const std::size_t D = totalWidth();
  for (std::size_t c = 0; c < centres->getColumnCount(); ++c) centres->getColumn(c)->resize(K);
  std::uint32_t o = 0;
  for (const ClusterAttribute& a : m_attrs) {
    ColumnBase* col = centres->getColumn(a.index + 1);
    if (!a.categorical) {
      for (std::uint32_t j = 0; j < K; ++j) col->set(j, m_centres[j * D + o]);
      ++o;
      continue;
    }
    for (std::uint32_t j = 0; j < K; ++j) {
      const double* v = m_centres.data() + j * D + o;
      // A categorical centre is shown as its strongest category, the lowest code on ties: shares
      // of 0.2, 0.5 and 0.3 give code 1, which the dictionary turns back into text.
      std::uint32_t best = 0;
      for (std::uint32_t c = 1; c < a.distinct; ++c)
        if (v[c] > v[best]) best = c;
      qtk::string text;
      (*m_rep)[a.index]->getAttriFromInt(best, text);
      // The dictionary returns text, so an integer column needs it converted back to a number
      // first.
      if (col->getValueType() == KoltTypes::TYPE_INT) {
        int iv = 0;
        convert(text, iv);
        col->set(j, static_cast<std::int32_t>(iv));
      } else {
        col->set(j, std::string_view(text.data(), text.size()));
      }
    }
    o += a.distinct;
  }
  // Cluster numbers start at 0 and match the values written to result.
  for (std::uint32_t j = 0; j < K; ++j) centres->getColumn(0)->set(j, static_cast<std::int32_t>(j));
}

void ClusPartition::saveResults(InternalTable* result, InternalTable* centres) const { writeCentres(result, centres); }

// The centre coordinates are read back from the centres table, so here it must be given, and
// writeCentres has to run first to fill it.
void ClusPartition::saveResults(Json::Value& category, Json::Value& cluster, InternalTable* result,
                                InternalTable* centres, const InternalTable* data) const {
  writeCentres(result, centres);
  const std::uint32_t K = static_cast<std::uint32_t>(m_ctrl.groupNumber);
  const std::size_t D = totalWidth();
  // Categorical attributes: their dictionaries in engine order, their centre
  // blocks by ascending column.
  std::map<std::uint32_t, std::uint32_t> catOffset;  // column -> offset in the one-hot part
  std::uint32_t off = 0;
  for (const ClusterAttribute& a : m_attrs) {
    if (!a.categorical) continue;
    const ColumnBase* col = data->getColumn(a.index + 1);
    std::map<std::string, unsigned> ranks;
    unsigned next = 0;
    std::string text;
    for (std::uint32_t r = 0; r < m_n; ++r) {
      if (col->getValueType() == KoltTypes::TYPE_INT) {
        std::int32_t v = 0;
        col->get(r, v);
        text = std::to_string(v);
      } else {
        text.clear();
        col->get(r, text);
      }
      // A text seen before leaves the map and next unchanged, so ranks count first appearances.
      // The values b, a, b give b = 0 and a = 1; the map iterates by text, so the names come out
      // as a, b and the orders as 1, 0.
      if (ranks.emplace(text, next).second) ++next;
    }
    Json::Value obj(Json::objectValue);
    obj["CategoryCol"] = a.index + 1;
    Json::Value& names = obj["CategoryName"];
    Json::Value& orders = obj["CategoryOrder"];
    names = Json::Value(Json::arrayValue);
    orders = Json::Value(Json::arrayValue);
    for (const auto& [name, rank] : ranks) {
      names.append(name);
      orders.append(rank);
    }
    category.append(obj);
    // Keyed by table column, so the later loop runs by ascending column while the stored offset
    // still finds the block in engine order.
    catOffset[a.index + 1] = off;
    off += a.distinct;
  }
  std::map<std::uint32_t, std::uint32_t> catWidthOf;
  for (const ClusterAttribute& a : m_attrs)
    if (a.categorical) catWidthOf[a.index + 1] = a.distinct;
  for (std::uint32_t j = 0; j < K; ++j) {
    Json::Value obj(Json::objectValue);
    obj["ClusterID"] = j;
    Json::Value& coor = obj["CenterCoor"];
    coor = Json::Value(Json::arrayValue);
    // Starts at 1 because column 0 holds the cluster number. Text categories are appended as text,
    // other columns as doubles.
    for (std::size_t c = 1; c < centres->getColumnCount(); ++c) {
      const ColumnBase* col = centres->getColumn(c);
      if (col->getValueType() == KoltTypes::TYPE_STRING) {
        std::string s;
        col->get(j, s);
        coor.append(s);
      } else {
        double v = 0.0;
        col->get(j, v);
        coor.append(v);
      }
    }
    // Adds the full indicator values beside the single category shown in CenterCoor, so the shares
    // behind that choice are kept. Without categorical attributes the key is left out.
    if (!catOffset.empty()) {
      Json::Value& cat = obj["CenterCatCoor"];
      cat = Json::Value(Json::arrayValue);
      for (const auto& [column, o] : catOffset)
        for (std::uint32_t c = 0; c < catWidthOf[column]; ++c) cat.append(m_centres[j * D + m_d + o + c]);
    }
    cluster.append(obj);
  }
}

}  // namespace ZFN_KIB
