#include "zfnhost/Export.h"

namespace zfnhost {
// Version text of the host layer, for diagnostics.
ZFNHOST_API const char* hostLayerVersion() { return "zfnhost 0.1"; }
}  // namespace zfnhost
