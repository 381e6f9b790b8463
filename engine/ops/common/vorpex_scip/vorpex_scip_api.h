// The solver interface the back end "scip" is written against: the real
// solver library when the build found one (ZFN_WITH_REAL_SCIP), otherwise the
// compatibility layer scip_compat (CBC with Clp underneath).
#pragma once

#if defined(ZFN_WITH_REAL_SCIP)
#include <scip/scip.h>
#include <scip/scipdefplugins.h>
#include <lpi/lpi.h>
// The memory registration of the engine's solver builds; a stock library has
// none, and then the solver keeps its own allocator.
extern "C" void SCIPSetMemoryCallbacks(void* (*alloc)(size_t), void (*dealloc)(void*), void* (*realloc)(void*, size_t))
    __attribute__((weak));
#define VORPEX_SCIP_NATIVE_NAME L"SCIP "
#define VORPEX_SCIP_DUALS_SURVIVE_PRESOLVE 0
// The library asks for a stop at its nodes and LP events only.
#define VORPEX_SCIP_STOP_CHECK_IN_LPS 0
#define VORPEX_SCIP_ANSWER_NOTES 0
#else
#include "scip_compat/scip_compat.h"
#define VORPEX_SCIP_NATIVE_NAME L"scip_compat "
// The layer solves the original rows, so its duals hold also when the
// presolve parameter is on.
#define VORPEX_SCIP_DUALS_SURVIVE_PRESOLVE 1
// The layer asks a stop check within every LP (SCIPcompatSetStopCheck).
#define VORPEX_SCIP_STOP_CHECK_IN_LPS 1
// The layer says why it gave no answer (SCIPcompatGetAnswerNote).
#define VORPEX_SCIP_ANSWER_NOTES 1
#endif
