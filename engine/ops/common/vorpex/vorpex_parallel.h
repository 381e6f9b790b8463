// Solving a model in its independent components, side by side on the
// session's thread pool.
#pragma once

#include <cstdint>
#include <vector>

#include "vorpex/vorpex_components.h"
#include "vorpex/vorpex_helpers.h"
#include "vorpex/vorpex_solver.h"

namespace VORPEX {

// Solves the model component by component (each with a pipeline of its own,
// without a second split) and writes the values back into the model.
// Throws CORE::CoreException "no solver available" when no back end can be
// created. Each component's back end gets `stop` as its stop callback (asked
// from the tasks' threads), so a stop ends every component's solve.
VorpexSolverResult SolveComponentsInParallel(VorpexModel& model, const VorpexSolverParameters& parameters,
                                             VorpexStopCallback* stop = nullptr);

// The back end named by the profile key "sSolver" of section "vorpex" (the
// default one when the key is absent or empty), or null.
VorpexSolver* CreateSolverFromProfile();

// Planning and merging steps, reachable for tests.
using ThreadDistribution = std::vector<uint64_t>;
void allocateOneThreadPerComponent(const ComponentVector& components, uint64_t n, ComponentVector& newComponents,
                                   ThreadDistribution& threadDistribution);
ThreadDistribution distributeThreadsByComponentSizes(const std::vector<uint64_t>& sizes, uint64_t n);
void planComponents(const ComponentVector& components, uint64_t threads, bool oneThreadPerComponent,
                    ComponentVector& newComponents, ThreadDistribution& threadDistribution);
VorpexSolverResult mergeResults(const std::vector<VorpexSolverResult>& results, const COREHelpers::Timer& timer);

}  // namespace VORPEX
