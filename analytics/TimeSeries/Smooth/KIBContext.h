// KIBContext: reads the smoothing parameters of one method kind from the
// parameter table and builds the model (owned by the context). Also the
// model factory of the automatic forecast.
//
//   KIBContext ctx{params, n, SmoothKind::Triple, allocator};
//   ExpSmooth* model = ctx.createSmoothFun();   // null: inconsistent constants
#pragma once

#include "Utilities/Kits/Constants.h"

#include <cstdint>
#include <memory>

#include "TimeSeries/Smooth/ExpSmooth.h"
#include "Utilities/ColumnEncoding/SimpleVectorMem.h"

namespace ZFN_KIB {

enum class SmoothKind : std::int32_t { Single = 1, Double = 2, Triple = 3, Brown = 4 };

struct KIBContext {
  const KoltCommonObjects::InternalTable* params = nullptr;
  std::uint64_t observations = 0;  // bounds the season length
  SmoothKind kind = SmoothKind::Single;
  qtk::allocator* allocator = nullptr;
  KibInPtr<ExpSmooth> model;  // in the allocator

  // Builds the model of the kind (ownership stays here); null, with no
  // model stored, when the smoothing constants are inconsistent. A value
  // out of its range raises the parameter-invalid error.
  ExpSmooth* createSmoothFun();
  // ADAPTIVE_METHOD non-zero; DELTA into delta.
  static bool getAdaptiveSmoothingParameter(const KoltCommonObjects::InternalTable* params, double& delta);
};

}  // namespace ZFN_KIB
