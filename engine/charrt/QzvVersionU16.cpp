// The version stamp carries the build date and time; this unit is compiled on
// its own (engine/charrt/charrt.cmake) so that no other unit depends on them.
#include "charrt/QzvTraceU16.h"

namespace charrt {

const char version_u16[47] = "@(#) libqzvu16.0001.0025  " __DATE__ " " __TIME__;

}  // namespace charrt
