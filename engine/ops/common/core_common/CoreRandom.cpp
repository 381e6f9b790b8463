#include "core_common/CoreRandom.h"

#include <unistd.h>

#include <ctime>

namespace CORE {

namespace {
constexpr CoreUInt64 kModulus = 2147483647ULL;
constexpr double kScale = 4.656612873077393e-10;  // 2^-31
inline unsigned step(unsigned& r) {
  r = static_cast<unsigned>((16807ULL * r) % kModulus);
  return r;
}
}  // namespace

void CoreSRand(unsigned seed, unsigned& reg) { reg = (seed % kModulus == 0) ? 120579u : seed; }

void CoreRandomize(unsigned& r) {
  const CoreUInt64 sum = static_cast<CoreUInt64>(std::time(nullptr)) + static_cast<CoreUInt64>(::getpid()) +
                         static_cast<CoreUInt64>(getThreadId());
  r = static_cast<unsigned>(sum);
}

CoreInt CoreRand(unsigned& r) { return step(r); }
double CoreRandom(unsigned& r) { return step(r) * kScale; }
CoreInt CoreRandomInt(CoreInt n, unsigned& r) { return static_cast<CoreInt>(step(r)) % n; }
double CoreUniformRandom(double min, double max, unsigned& r) { return min + (max - min) * (step(r) * kScale); }

double CoreNormalRandom(unsigned& r) {
  CoreInt sum = 0;
  for (int i = 0; i < 12; ++i) sum += step(r);
  return static_cast<double>(sum) / 2147483647.0 - 6.0;
}

}  // namespace CORE
