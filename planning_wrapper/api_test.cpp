// Entries and executors of the functions of the kernel package TEST.
#include "api.h"
#include "api_views.h"
#include "globals.h"
#include "zfn_zamoxi_wrapper_component.h"

namespace ZFNZAMOXIWrapper {

// The entries trace under this file, which holds them.
constexpr const char* kEntrySourceFile_TEST = __FILE__;

#include "zamoxiExecutors_TEST.inc"

}  // namespace ZFNZAMOXIWrapper
