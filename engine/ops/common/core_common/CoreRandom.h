// Reproducible pseudo-random numbers over a caller-owned register: the
// Park-Miller minimal standard generator, next = 16807 * current mod (2^31 - 1).
#pragma once

#include "core_common/CoreTypes.h"

namespace CORE {

void CoreSRand(unsigned seed, unsigned& reg);
void CoreRandomize(unsigned& r);
CoreInt CoreRand(unsigned& r);
double CoreRandom(unsigned& r);
CoreInt CoreRandomInt(CoreInt n, unsigned& r);
double CoreUniformRandom(double min, double max, unsigned& r);
double CoreNormalRandom(unsigned& r);

}  // namespace CORE
