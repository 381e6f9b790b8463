// What the wrapper knows of the closed planning kernel: the three packages'
// interfaces (slot order fixed by the kernel) and their factory types.
#pragma once

#include "Quvex/Quvex.h"
#include "ZamoxiMorvane/ItabWrapperInterfaces.h"

#include "zamoxiKernelInterfaces.inc"
