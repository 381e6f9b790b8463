// PCA projection (PCAPROJECTION, and PCAPROJECTION_ANY with model tables):
// the rows of DATA are centred by the model's means (and with SCALING 1
// divided by its scales) and multiplied by the transposed loadings of the
// first MAX_COMPONENTS components. The model is the LOADINGS and
// SCALING_INFORMATION tables written by PCA; components are taken in the order
// of the number after "Comp" (names of another form after them, in text
// order), variables in the order of their numbers. The kept model
// (PCAProjStateModel) reads the same model once and projects with it.
#pragma once

#include <cstdint>
#include <vector>

#include <qtk/allocator.h>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB {

// What a projection needs of a PCA model; its vectors live in the allocator
// it is made with (the call's or the kept model's "KIB_PCA_PRJ").
struct PCAProjectionModel {
  using Vector = std::vector<double, qtk::stl_allocator<double>>;
  explicit PCAProjectionModel(qtk::allocator& allocator)
      : W(qtk::stl_allocator<double>(allocator)),
        means(qtk::stl_allocator<double>(allocator)),
        scales(qtk::stl_allocator<double>(allocator)) {}

  bool loaded = false;
  bool scaling = false;  // divide by the scales
  std::uint64_t m = 0;   // components projected on
  std::uint64_t p = 0;   // variables
  Vector W;              // m x p: W[j + i m] = weight of variable i + 1 in component j + 1
  Vector means;          // p
  Vector scales;         // p (filled when scaling)
};

class KIBPrinCompProjDriverPop {
public:
  // allocator: the call's "KIB_PCA_PRJ", made by the catalogue method.
  KIBPrinCompProjDriverPop(qtk::allocator& allocator, KoltCommonObjects::InternalTable* data,
                           KoltCommonObjects::InternalTable* params, KoltCommonObjects::InternalTable* loadings,
                           KoltCommonObjects::InternalTable* scalingInfo, KoltCommonObjects::InternalTable* projection)
      : m_allocator(allocator),
        m_data(data),
        m_params(params),
        m_loadings(loadings),
        m_scalingInfo(scalingInfo),
        m_projection(projection) {}

  void execute();

  // The column types of the parameter, LOADINGS ("S[d]+") and
  // SCALING_INFORMATION ("[IS]dd") tables.
  static void checkModelTypes(const KoltCommonObjects::InternalTable* params,
                              const KoltCommonObjects::InternalTable* loadings,
                              const KoltCommonObjects::InternalTable* scalingInfo);
  // The column types of DATA ("[IS][Id]+") and PROJECTION ("[IS][d]+").
  static void checkDataTypes(const KoltCommonObjects::InternalTable* data,
                             const KoltCommonObjects::InternalTable* projection);
  // THREAD_RATIO (ceil(cores * r) for 0 < r <= 1, else 1) or THREAD_NUMBER
  // (default 1, 1 .. 512).
  static std::uint32_t readThreads(const KoltCommonObjects::InternalTable* params);
  // SCALING, MAX_COMPONENTS and RETAINED_VARIANCE, and p.
  static void readSettings(const KoltCommonObjects::InternalTable* params,
                           const KoltCommonObjects::InternalTable* loadings, PCAProjectionModel& model);
  // The row count of SCALING_INFORMATION against p.
  static void checkScalingRows(const PCAProjectionModel& model, const KoltCommonObjects::InternalTable* scalingInfo);
  // NULLs in the identifier and mean columns, and the scale column when scaling.
  static void checkScalingNulls(const KoltCommonObjects::InternalTable* scalingInfo, bool scaling);
  static void checkLoadingNulls(const KoltCommonObjects::InternalTable* loadings);
  // The column counts of DATA and PROJECTION against the model, and their
  // identifier types.
  static void checkData(const PCAProjectionModel& model, const KoltCommonObjects::InternalTable* data,
                        const KoltCommonObjects::InternalTable* projection);
  static void checkDataNulls(const KoltCommonObjects::InternalTable* data);
  // The weights (first m components), means and scales; the loading's work
  // lives in the model's allocator, asked for first.
  static void loadModel(const KoltCommonObjects::InternalTable* loadings,
                        const KoltCommonObjects::InternalTable* scalingInfo, std::uint32_t threads,
                        PCAProjectionModel& model);
  // Projects checked data with a loaded model; the data matrix lives in
  // `allocator`.
  static void project(const PCAProjectionModel& model, const KoltCommonObjects::InternalTable* data,
                      KoltCommonObjects::InternalTable* projection, std::uint32_t threads, qtk::allocator& allocator);

private:
  qtk::allocator& m_allocator;
  KoltCommonObjects::InternalTable* m_data;
  KoltCommonObjects::InternalTable* m_params;
  KoltCommonObjects::InternalTable* m_loadings;
  KoltCommonObjects::InternalTable* m_scalingInfo;
  KoltCommonObjects::InternalTable* m_projection;
};

}  // namespace ZFN_KIB
