// Area methods of the partition clustering entries: k-means (plain,
// assignment only, with statistics, with model, generic), k-medians and
// k-medoids, and cluster assignment from a model table or a kept model.
#include "ClusterAnalysis/ClusterAssignment/KIBClusterAssignmentDriverPop.h"
#include "ClusterAnalysis/GMM/KIBGMMPredictDriverPop.h"
#include "ClusterAnalysis/Kmeans/KIBKmeansDriverPop.h"
#include "ClusterAnalysis/Kmeans/MassiveKIBKmeansDriverPop.h"
#include "dispatch/KIBKeptModelPath.h"
#include "dispatch/KIBMethodFrame.h"
#include "frame/KIBObj.h"

namespace {

using ZFN_KIB::KmeansDriverFlags;
using ZFN_KIB::KmeansDriverTables;

// Runs the single-run k-means, k-medians and k-medoids entries through one driver, told apart by a
// bundle of table pointers and a set of flags. An entry fills the bundle with kmeansTables, adds
// its extra outputs, sets the flags that go with them and passes both to runKmeansDriver. Pointers
// and flags are set separately, so an entry has to keep the two in step. The grouped entries and
// cluster assignment bypass the bundle and pass bare tables to drivers of their own.
void runKmeansDriver(const KmeansDriverTables& tables, const KmeansDriverFlags& flags) {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBKmeansDriverPop>(tables, flags);
}

// Fills the four fields the partition entries share. The clusterStatistics, statistics and model
// fields are not touched here; an entry that has those outputs assigns them on the returned
// bundle. centres is a pointer, not a reference, so that an entry without that output can pass
// nullptr.
KmeansDriverTables kmeansTables(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                                KIBTableHandle* centres) {
  KmeansDriverTables t;
  t.data = data.get();
  t.params = params.get();
  t.result = result.get();
  // The test keeps a null centres from being dereferenced; the driver then sees a null table in
  // this field.
  t.centres = centres ? centres->get() : nullptr;
  return t;
}

// Shared body of the k-medians and k-medoids entries, which differ only in method and allocator
// name. No statistics or model flag is set, and centres is a reference because these entries
// always have that output.
void runPartitionEntry(ZFN_KIB::ClusterMethod method, const char* allocator, const KIBTableHandle& data,
                       const KIBTableHandle& params, KIBTableHandle& result, KIBTableHandle& centres) {
  KmeansDriverFlags f;
  f.method = method;
  f.allocatorName = allocator;
  runKmeansDriver(kmeansTables(data, params, result, &centres), f);
}

}  // namespace

// No method is named here, so k-means rests on the value a fresh KmeansDriverFlags carries.
// Changing that default would change every caller of runKmeansDriver other than runPartitionEntry.
void CKIB::KMEANS(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                  KIBTableHandle& centres) const {
  runKmeansDriver(kmeansTables(data, params, result, &centres), {});
}

void CKIB::KMEANS__OVERLOAD_2_1(const KIBTableHandle& data, const KIBTableHandle& params,
                                KIBTableHandle& result) const {
  KmeansDriverFlags f;
  // Goes together with the nullptr passed for centres on the next line: the flag announces the
  // missing output, the pointer leaves the field null.
  f.noCentres = true;
  runKmeansDriver(kmeansTables(data, params, result, nullptr), f);
}

void CKIB::KMEANS__OVERLOAD_2_4(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                                KIBTableHandle& centres, KIBTableHandle& clusterStatistics,
                                KIBTableHandle& statistics) const {
  KmeansDriverTables t = kmeansTables(data, params, result, &centres);
  t.clusterStatistics = clusterStatistics.get();
  t.statistics = statistics.get();
  KmeansDriverFlags f;
  // One flag covers both tables set above; clusterStatistics has no flag of its own here.
  f.statistics = true;
  runKmeansDriver(t, f);
}

void CKIB::KMEANS__OVERLOAD_2_5(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                                KIBTableHandle& centres, KIBTableHandle& clusterStatistics, KIBTableHandle& statistics,
                                KIBTableHandle& model) const {
  KmeansDriverTables t = kmeansTables(data, params, result, &centres);
  t.clusterStatistics = clusterStatistics.get();
  t.statistics = statistics.get();
  t.model = model.get();
  KmeansDriverFlags f;
  f.statistics = true;
  // The model output takes its own flag on top of the table pointer, separate from the statistics
  // flag.
  f.model = true;
  runKmeansDriver(t, f);
}

// The fifth output (SELPARAMS) is accepted and never written.
void CKIB::KMEANS_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                      KIBTableHandle& centres, KIBTableHandle& model, KIBTableHandle& statistics,
                      KIBTableHandle& /*selectedParams*/) const {
  // The signature puts model before statistics, the reverse of KMEANS__OVERLOAD_2_5. Assigning by
  // field name keeps that difference from mattering. There is no cluster statistics output, so
  // that field stays unassigned although the statistics flag is set.
  KmeansDriverTables t = kmeansTables(data, params, result, &centres);
  t.statistics = statistics.get();
  t.model = model.get();
  KmeansDriverFlags f;
  f.statistics = true;
  f.model = true;
  runKmeansDriver(t, f);
}

void CKIB::MASSIVE_KMEANS(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                          KIBTableHandle& centres, KIBTableHandle& errors) const {
  ZFN_KIB::kibRunMassive<ZFN_KIB::MassiveKIBKmeansDriverPop>("KIB_MASSIVE_KMEANS", errors.get(), data.get(),
                                                             params.get(), result.get(), centres.get());
}

// The extra outputs are chosen by driver type, not by flags as in the single-run entries. The
// tables go in by position and the output handles share one type, so a swapped pair would still
// compile.
void CKIB::MASSIVE_KMEANS__OVERLOAD_2_6(const KIBTableHandle& data, const KIBTableHandle& params,
                                        KIBTableHandle& result, KIBTableHandle& centres,
                                        KIBTableHandle& clusterStatistics, KIBTableHandle& statistics,
                                        KIBTableHandle& model, KIBTableHandle& errors) const {
  ZFN_KIB::kibRunMassive<ZFN_KIB::MassiveKIBKmeansModelDriverPop>(
      "KIB_MASSIVE_KMEANS__OVERLOAD_2_5", errors.get(), data.get(), params.get(), result.get(), centres.get(),
      clusterStatistics.get(), statistics.get(), model.get());
}

// Same call as KMEDIANS_ANY, so a change to one belongs in the other.
void CKIB::KMEDIANS(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                    KIBTableHandle& centres) const {
  runPartitionEntry(ZFN_KIB::ClusterMethod::KMEDIANS, "KIBKmediansAllocator", data, params, result, centres);
}

void CKIB::KMEDIANS_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                        KIBTableHandle& centres) const {
  runPartitionEntry(ZFN_KIB::ClusterMethod::KMEDIANS, "KIBKmediansAllocator", data, params, result, centres);
}

// Differs from the k-medians entries in the method and the allocator name; KMEDOIDS_ANY repeats
// this call.
void CKIB::KMEDOIDS(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                    KIBTableHandle& centres) const {
  runPartitionEntry(ZFN_KIB::ClusterMethod::KMEDOIDS, "KIBKmedoidAllocator", data, params, result, centres);
}

void CKIB::KMEDOIDS_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                        KIBTableHandle& centres) const {
  runPartitionEntry(ZFN_KIB::ClusterMethod::KMEDOIDS, "KIBKmedoidAllocator", data, params, result, centres);
}

// Goes straight to the model table: no kept model is tried and the column count is not looked at,
// so here a three-column model reaches the assignment driver too.
void CKIB::CLUSTERASSIGNMENT(const KIBTableHandle& data, const KIBTableHandle& model, const KIBTableHandle& params,
                             KIBTableHandle& result) const {
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBClusterAssignmentDriverPop>(data.get(), model.get(), params.get(), result.get());
}

// An empty model table or a STATE_ID takes the kept model (algorithm 4); a
// three-column model table is a Gaussian mixture.
void CKIB::CLUSTERASSIGNMENT_ANY(const KIBTableHandle& data, const KIBTableHandle& model, const KIBTableHandle& params,
                                 KIBTableHandle& result) const {
  // Has to come first: a true return means the kept model has taken the call, and the model table
  // must not be used to answer it again.
  if (ZFN_KIB::kibPredictWithKeptModel(this, 4, {data.get()}, {model.get()}, params.get(), {result.get()})) return;
  // The column count alone picks the driver: 3 columns go to the mixture prediction, while 2 or 4
  // fall through to the assignment driver below.
  if (model->getColumnCount() == 3) {
    ZFN_KIB::kibRunDriverWithAllocator<ZFN_KIB::KIBGMMPredictDriverPop>("KIBGMMPREDICT", data.get(), model.get(),
                                                                        params.get(), result.get());
    return;
  }
  ZFN_KIB::kibRunDriver<ZFN_KIB::KIBClusterAssignmentDriverPop>(data.get(), model.get(), params.get(), result.get());
}

void CKIB::ACCELERATEDKMEANS(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                             KIBTableHandle& centres) const {
  KmeansDriverFlags f;
  // The only difference from KMEANS; the table bundle is built the same way, so a change in
  // kmeansTables reaches both families.
  f.accelerated = true;
  runKmeansDriver(kmeansTables(data, params, result, &centres), f);
}

void CKIB::ACCELERATEDKMEANS__OVERLOAD_2_1(const KIBTableHandle& data, const KIBTableHandle& params,
                                           KIBTableHandle& result) const {
  KmeansDriverFlags f;
  f.accelerated = true;
  // Independent of the accelerated flag: as in KMEANS__OVERLOAD_2_1, it accompanies the null
  // centres pointer.
  f.noCentres = true;
  runKmeansDriver(kmeansTables(data, params, result, nullptr), f);
}

void CKIB::ACCELERATEDKMEANS__OVERLOAD_2_4(const KIBTableHandle& data, const KIBTableHandle& params,
                                           KIBTableHandle& result, KIBTableHandle& centres,
                                           KIBTableHandle& clusterStatistics, KIBTableHandle& statistics) const {
  KmeansDriverTables t = kmeansTables(data, params, result, &centres);
  t.clusterStatistics = clusterStatistics.get();
  t.statistics = statistics.get();
  KmeansDriverFlags f;
  f.accelerated = true;
  f.statistics = true;
  runKmeansDriver(t, f);
}

void CKIB::ACCELERATEDKMEANS__OVERLOAD_2_5(const KIBTableHandle& data, const KIBTableHandle& params,
                                           KIBTableHandle& result, KIBTableHandle& centres,
                                           KIBTableHandle& clusterStatistics, KIBTableHandle& statistics,
                                           KIBTableHandle& model) const {
  KmeansDriverTables t = kmeansTables(data, params, result, &centres);
  t.clusterStatistics = clusterStatistics.get();
  t.statistics = statistics.get();
  t.model = model.get();
  // All three flags combine freely with the bundle: accelerated picks the variant, the other two
  // match the tables assigned above.
  KmeansDriverFlags f;
  f.accelerated = true;
  f.statistics = true;
  f.model = true;
  runKmeansDriver(t, f);
}

void CKIB::ACCELERATEDKMEANS_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                                 KIBTableHandle& centres, KIBTableHandle& model, KIBTableHandle& statistics,
                                 KIBTableHandle& /*selectedParams*/) const {
  // Follows KMEANS_ANY, with model ahead of statistics in the signature and no cluster statistics
  // table to assign.
  KmeansDriverTables t = kmeansTables(data, params, result, &centres);
  t.statistics = statistics.get();
  t.model = model.get();
  KmeansDriverFlags f;
  f.accelerated = true;
  f.statistics = true;
  f.model = true;
  runKmeansDriver(t, f);
}
