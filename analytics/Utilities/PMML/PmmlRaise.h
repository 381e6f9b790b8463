// Raising the library's errors from the PMML sources with their source
// location (the path below the library's root, without extension).
#pragma once

#include "services/kibDefines.h"

#define PMML_RAISE(LOCATION, NAME, ...) \
  ::ZFN_KIB::impl_kib::raise(LOCATION, __LINE__, ZFN_KIB__##NAME(), true __VA_OPT__(, ) __VA_ARGS__)
