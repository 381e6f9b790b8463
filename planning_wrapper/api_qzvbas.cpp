// Entries and executors of the functions of the kernel package QZVBAS.
#include "api.h"
#include "api_views.h"
#include "globals.h"
#include "zfn_zamoxi_wrapper_component.h"

namespace ZFNZAMOXIWrapper {

// The entries trace under this file, which holds them.
constexpr const char* kEntrySourceFile_QZVBAS = __FILE__;

#include "zamoxiExecutors_QZVBAS.inc"

}  // namespace ZFNZAMOXIWrapper
