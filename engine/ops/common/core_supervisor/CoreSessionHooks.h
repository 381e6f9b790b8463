// The wiring of the runtime's layers: the hooks through which the runtime
// below the supervisor (core_common, core_helpers, core_module, core_ctx)
// reaches the session services, the message manager and the supervisor, none
// of which it includes. Installed and removed by GlobalInit and GlobalClear.
#pragma once

namespace CORE {

// Installs the hooks of core_common (current session, allocator callbacks,
// messages, assertions, profile values, optimize time, modules, shared-string
// pool) and the context layer's access to the supervisor's context manager.
void installSessionHooks();
// Puts the runtime below the supervisor back on its fallbacks.
void uninstallSessionHooks();

}  // namespace CORE
