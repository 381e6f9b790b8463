// MASSIVE_SINGLESMOOTH, MASSIVE_DOUBLESMOOTH, MASSIVE_TRIPLESMOOTH and
// MASSIVE_BROWNEXPSMOOTH: the smoothing driver once per group (training,
// args -> result, statistic), the method kind fixed by the class.
#pragma once

#include "MassProcessingFunctions/MassiveDriverOf.h"
#include "TimeSeries/Smooth/KIBSmoothDriverPop.h"

namespace ZFN_KIB {

// The smoothing driver of one kind with a statistics table.
template <SmoothKind Kind>
class KIBSmoothDriverOfKind : public KIBSmoothDriverPop {
public:
  KIBSmoothDriverOfKind(KoltCommonObjects::InternalTable* data, KoltCommonObjects::InternalTable* params,
                        KoltCommonObjects::InternalTable* result, KoltCommonObjects::InternalTable* statistics)
      : KIBSmoothDriverPop(true, Kind, data, params, result, statistics) {}
};

template <SmoothKind Kind>
class MassiveKIBExpSmoothingDriverPop : public MassiveDriverOf<KIBSmoothDriverOfKind<Kind>, 2, 2> {
public:
  using MassiveDriverOf<KIBSmoothDriverOfKind<Kind>, 2, 2>::MassiveDriverOf;
};

class MassiveKIBBrownExpSmoothingDriverPop : public MassiveKIBExpSmoothingDriverPop<SmoothKind::Brown> {
public:
  using MassiveKIBExpSmoothingDriverPop::MassiveKIBExpSmoothingDriverPop;
};

}  // namespace ZFN_KIB
