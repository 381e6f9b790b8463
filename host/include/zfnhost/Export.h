// Visibility of the host layer's symbols. Every class or function of the host
// layer that a plug-in names is declared with ZFNHOST_API, so that type
// information (exceptions caught across libraries, dynamic_cast) exists once,
// in libzfnhost.so, and is shared by all loaded plug-ins.
#pragma once

#define ZFNHOST_API __attribute__((visibility("default")))

// Plain C exports of a plug-in (protocol entry points, wrappers, error and
// trace-topic exports).
#define ZFN_EXPORT extern "C" __attribute__((visibility("default")))
