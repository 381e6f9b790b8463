// Native parameters of a back end, read from a profile section as
// (native name, native value) pairs that the back end passes on unchanged.
#pragma once

#include <utility>
#include <vector>

#include "core_common/CoreString.h"

namespace VORPEX {

using NativeSolverParameter = std::pair<CORE::CoreString, CORE::CoreString>;
using NativeSolverParameters = std::vector<NativeSolverParameter>;

// Reads the section of the calling session's profile in its key order. A
// text key "s<name>" gives (<name>, value); a text key whose value holds "="
// gives the trimmed parts around the last "=". Keys of another type and empty
// values are left out with a warning. Writes the count to the run
// information ("nNbVorpexNativeSolverParameters").
NativeSolverParameters readNativeSolverParameters(const CORE::CoreString& section);

}  // namespace VORPEX
