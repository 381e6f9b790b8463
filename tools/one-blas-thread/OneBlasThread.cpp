// Linked into the engine's own programs (z3rk-solve, the engine's benchmarks),
// never into a library: the process's BLAS runs on one thread, and the workers
// it started with the process are stopped before main.
//
// The engine loads Debian's reference BLAS and LAPACK, which start no thread
// (engine/CMakeLists.txt), so OpenBLAS is in the process only when it was put
// there before the engine's libraries (LD_PRELOAD). OpenBLAS reads its
// thread count when the library is initialized and starts a worker for each
// further CPU the process may run on; an idle worker spins, yielding, for
// about a tenth of a second before it sleeps. The engine's solves keep the
// BLAS to one thread (their dense factorizations are small), so on two CPUs a
// short process spent most of its life beside a spinning worker. The
// program's own initializers run after every library's: at that point the
// count is set to one and the idle workers are joined (the same stop OpenBLAS
// makes before a fork); a later call on more threads would start them again.
#include <dlfcn.h>

namespace {

[[gnu::constructor, gnu::used]] void useOneBlasThread() {
  using SetThreads = void (*)(int);
  using StopWorkers = int (*)();
  if (auto set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"))) set(1);
  if (auto stop = reinterpret_cast<StopWorkers>(dlsym(RTLD_DEFAULT, "blas_thread_shutdown_"))) stop();
}

}  // namespace
