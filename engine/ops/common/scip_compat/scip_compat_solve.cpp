// SCIPsolve of the layer: the root LP with Clp, then CBC's branch and bound
// for problems with integer variables. Node and LP events reach the event
// handlers through a CbcEventHandler; an interrupt stops CBC at its next node.
// Every LP of the solve is watched by a ClpEventHandler (LpWatch), which ends
// it at the time limit or on a stop within its iterations.
#include <CbcEventHandler.hpp>
#include <CbcModel.hpp>
#include <CbcTree.hpp>
#include <ClpEventHandler.hpp>
#include <ClpSolve.hpp>
#include <CoinMessageHandler.hpp>
#include <CoinPackedMatrix.hpp>
#include <OsiClpSolverInterface.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <ctime>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "scip_compat/scip_compat_internal.h"

using namespace scip_compat;

namespace {

double wallNow() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }
double cpuNow() { return double(std::clock()) / CLOCKS_PER_SEC; }

struct Clock {
  bool wall;
  double start;
  double elapsed() const { return (wall ? wallNow() : cpuNow()) - start; }
};

// Watches every LP of a solve: passed to the first LP, it goes with every
// copy of it (CBC's copy and the copies of its heuristics, the completions,
// the feasibility search), and to each LP made from scratch. It looks at
// Clp's events at the end of every iteration and factorization (the others
// pass at once); every kLpWatchInterval of wall time it
// asks the time limit (the soft one too once a solution is known), an
// interrupt (SCIPinterruptSolve) and the caller's stop check. After a stop it
// ends every LP at its next iteration (Clp's status 5, "stopped by event")
// and tells CBC to stop at its next node. An LP ended so is no answer: the
// solve reports the time limit or the user interrupt, never what CBC or the
// checks would make of an unfinished LP.
constexpr std::chrono::milliseconds kLpWatchInterval{20};

class LpWatch : public ClpEventHandler {
public:
  struct State {
    Scip& s;
    const Clock& clock;
    double timeLimit, softTime;
    std::chrono::steady_clock::time_point lastCheck{};  // the first event asks at once
  };
  explicit LpWatch(State& state) : m_state(&state) {}
  LpWatch(const LpWatch&) = default;
  ClpEventHandler* clone() const override { return new LpWatch(*this); }

  int event(Event which) override {
    if (which != endOfIteration && which != endOfFactorization) return -1;
    if (!stopDue(*m_state)) return -1;
    if (which != endOfIteration) return -1;  // ended at the next iteration
    m_state->s.lpStopped = true;
    return 0;
  }

  // Whether the solve is to stop: stopped already, or found so now.
  static bool stopDue(State& st) {
    const Scip& s = st.s;
    return s.interrupted || s.timeUp || stopNow(st);
  }

private:
  static bool stopNow(State& st) {
    const auto now = std::chrono::steady_clock::now();
    if (now - st.lastCheck < kLpWatchInterval) return false;
    st.lastCheck = now;
    Scip& s = st.s;
    const double t = st.clock.elapsed();
    if (t >= st.timeLimit || (st.softTime >= 0 && s.best && t >= st.softTime))
      s.timeUp = true;
    else if (s.stopCheck && s.stopCheck(&s, s.stopCheckData))
      s.interrupted = true;
    else
      return false;
    if (s.cbc) s.cbc->sayEventHappened();
    return true;
  }
  State* m_state;
};

// Clp's idiot crash (the start of the primal simplex on large LPs, below)
// raises no event in its passes, which take seconds on a large LP. Its
// message after each pass is the place where it can be stopped: while the
// crash is watched, the message handler asks the watch at that message and
// throws CrashStopped when the solve is to stop; the crash and the first solve
// end there, and their LP is not used again. (What Clp allocated for the
// crash and its presolved copy of the LP stays allocated.)
struct CrashStopped {};
constexpr int kIdiotPassMessage = 30;  // Clp0030I, CLP_IDIOT_ITERATION

// Solver output of CBC and Clp, line by line, to the instance's message
// handler at its log level (`shown` for Clp, CBC sets its own). While the
// idiot crash is watched the level is at least 1, so that the crash's
// messages come here, and only the messages up to `shown` are written.
class OutputRouter : public CoinMessageHandler {
public:
  OutputRouter(Scip& s, int shown) : m_scip(s), m_shown(shown) { setLogLevel(shown); }
  OutputRouter(const OutputRouter&) = default;
  int print() override {
    if (m_crashWatch) {
      if (currentMessage().externalNumber() == kIdiotPassMessage && currentSource() == "Clp" &&
          LpWatch::stopDue(*m_crashWatch))
        throw CrashStopped();
      if (currentMessage().detail() > m_shown) return 0;  // seen for the watch only
    }
    std::string line(messageBuffer());
    line += '\n';
    infoText(m_scip, line.c_str());
    return 0;
  }
  CoinMessageHandler* clone() const override { return new OutputRouter(*this); }
  // Watches the idiot crash of the next solves (null: no longer).
  void watchCrash(LpWatch::State* watch) {
    m_crashWatch = watch;
    setLogLevel(watch ? std::max(1, m_shown) : m_shown);
  }

private:
  Scip& m_scip;
  int m_shown;
  LpWatch::State* m_crashWatch = nullptr;
};

// CBC's messages during a search, passed on to the instance's handler up to
// `shown`, as the router passes Clp's. It also counts the nodes that CBC drops
// "on closer inspection" (Cbc0021I): a node whose LP point is integral within
// the tolerance (its integer values within Clp's tolerance of a bound count as
// at the bound), but which breaks the rows once rounded (a value 2e-7 beyond
// its bound, in a row with a coefficient of 1e7 on it, carried 2 of the row), is
// taken for infeasible though other integer points in it may meet the rows; a
// search that dropped one proves neither an optimum nor that there is no
// point.
// The message is made one of those written at every log level (detail 0), so
// that it comes here whatever is shown (a log level of 2 would have CBC
// print lines of its own on the standard output), and shown at its own
// level.
constexpr int kDroppedNodeMessage = 21;  // Cbc0021I "On closer inspection node is infeasible"
constexpr int kDroppedNodeDetail = 2;
class SearchMessages : public CoinMessageHandler {
public:
  SearchMessages(Scip& s, int shown) : m_scip(s), m_shown(shown) { setLogLevel(shown); }
  SearchMessages(const SearchMessages&) = default;
  // Makes `model` hand its dropped-node message to this handler at any level.
  void watch(CbcModel& model) {
    model.passInMessageHandler(this);
    model.messagesPointer()->setDetailMessage(0, kDroppedNodeMessage);
  }
  int print() override {
    int detail = currentMessage().detail();
    if (currentMessage().externalNumber() == kDroppedNodeMessage && currentSource() == "Cbc") {
      ++droppedNodes;
      detail = kDroppedNodeDetail;
    }
    if (detail > m_shown) return 0;
    std::string line(messageBuffer());
    line += '\n';
    infoText(m_scip, line.c_str());
    return 0;
  }
  CoinMessageHandler* clone() const override { return new SearchMessages(*this); }
  long long droppedNodes = 0;

private:
  Scip& m_scip;
  int m_shown;
};

// The primal tolerance of CBC's node LPs (search, integerFeasibility): the cbc
// command line's (or the model's, when tighter), as for the first LP. Clp lets
// a value lie beyond its bound by this much, which a large coefficient turns
// into much of a row (the model's own 1e-6 let nodes be dropped that 1e-7
// kept); and tighter still when a search dropped nodes at that.
constexpr double kRetryPrimalTolerance = 1e-9;

bool stopped(const Scip& s) { return s.interrupted || s.timeUp; }
// The status of a solve that was stopped.
SCIP_STATUS stopStatus(const Scip& s) { return s.interrupted ? SCIP_STATUS_USERINTERRUPT : SCIP_STATUS_TIMELIMIT; }

// c'x without the loss that cancelling terms bring (costs of 1e19 and -1e19
// on two columns at -2 each left a plain sum at 7 where the other terms made
// 137): each product split exactly (fma) and the sum compensated (two-sum),
// as accurate as a sum in twice the precision.
double objectiveOf(const Scip& s, const double* x) {
  double sum = 0.0, error = 0.0;
  for (const SCIP_VAR* v : s.vars) {
    const double term = v->obj * x[v->index];
    const double termError = std::fma(v->obj, x[v->index], -term);
    const double next = sum + term, back = next - sum;
    error += (sum - (next - back)) + (term - back) + termError;
    sum = next;
  }
  return sum + error;
}

// The instance's best solution from values in the layer's variable order,
// with the objective of those values (not CBC's or Clp's figure, which they
// hold for costs divided by Scip::objScale and within their tolerances).
void storeBest(Scip& s, const double* x) {
  if (!s.best) s.best = make<SCIP_Sol>();
  s.best->partial = false;
  s.best->x.assign(x, x + s.vars.size());
  s.best->obj = objectiveOf(s, x);
}

class NodeEvents : public CbcEventHandler {
public:
  NodeEvents(Scip& s, const Clock& clock, double softTime, int sense)
      : m_scip(s), m_clock(clock), m_softTime(softTime), m_sense(sense) {}
  NodeEvents(const NodeEvents&) = default;
  CbcEventHandler* clone() const override { return new NodeEvents(*this); }

  CbcAction event(CbcEvent which) override {
    if (which != node) return noAction;
    ++nodeEvents;
    CbcModel* m = model_;
    Scip& s = m_scip;
    const int sols = m->getSolutionCount();
    const bool newSolution = sols > m_lastSolutions;
    if (newSolution && m->bestSolution()) {
      storeBest(s, m->bestSolution());
      s.nBestSols += sols - m_lastSolutions;
    }
    m_lastSolutions = sols;
    s.nNodes = m->getNodeCount();
    s.nNodesLeft = m->tree() ? m->tree()->size() : 0;
    s.relaxation = m->solver()->getColSolution();
    s.primal = s.best ? s.best->obj : m_sense * realParam(s, "numerics/infinity");
    s.dual = m_sense * m->getBestPossibleObjValue() * s.objScale;
    if (!s.interrupted) raiseEvent(s, newSolution ? SCIP_EVENTTYPE_NODEFEASIBLE : SCIP_EVENTTYPE_NODEBRANCHED);
    s.relaxation = nullptr;
    if (stopped(s)) return stop;
    if (m_softTime >= 0 && m->bestSolution() && m_clock.elapsed() >= m_softTime) {
      softStopped = true;
      return stop;
    }
    return noAction;
  }
  bool softStopped = false;
  long long nodeEvents = 0;

private:
  Scip& m_scip;
  const Clock& m_clock;
  double m_softTime;
  int m_sense;
  int m_lastSolutions = 0;
};

double toCoin(double v, double inf) {
  if (v >= inf) return COIN_DBL_MAX;
  if (v <= -inf) return -COIN_DBL_MAX;
  return v;
}

// A copy of an LP that writes nothing.
struct QuietCopy {
  explicit QuietCopy(const OsiClpSolverInterface& from) : lp(dynamic_cast<OsiClpSolverInterface*>(from.clone())) {
    quiet.setLogLevel(0);
    lp->passInMessageHandler(&quiet);
  }
  CoinMessageHandler quiet;
  std::unique_ptr<OsiClpSolverInterface> lp;
};

enum class LpAnswer { Optimal, Infeasible, Unbounded, Other };

// Clp's own time limit (the solve's time left, which it reads on the CPU clock
// of the whole process and may so reach before the LP watch sees the limit on
// the solve's clock) ended the LP: the solve's time is up then too. (Clp gets
// no iteration limit, its other reason for this status.)
void noteClpTimeLimit(Scip& s, const OsiClpSolverInterface& lp) {
  if (lp.getModelPtr()->status() == 3) s.timeUp = true;
}

LpAnswer answerOf(const OsiClpSolverInterface& lp) {
  if (lp.isProvenOptimal()) return LpAnswer::Optimal;
  if (lp.isProvenPrimalInfeasible()) return LpAnswer::Infeasible;
  if (lp.isProvenDualInfeasible()) return LpAnswer::Unbounded;
  return LpAnswer::Other;
}

// The settings under which Clp's answers count as checked: no scaling (the
// primal tolerance then applies to the rows as given), no presolve, the primal
// simplex in the initial solve and, with primalResolve, in re-solves too.
void makeStrict(OsiClpSolverInterface& lp, double primalTolerance, bool primalResolve) {
  lp.setHintParam(OsiDoScale, false, OsiHintDo);
  lp.setHintParam(OsiDoPresolveInInitial, false, OsiHintDo);
  lp.setHintParam(OsiDoPresolveInResolve, false, OsiHintDo);
  lp.setHintParam(OsiDoDualInInitial, false, OsiHintDo);
  if (primalResolve) lp.setHintParam(OsiDoDualInResolve, false, OsiHintDo);
  lp.setDblParam(OsiPrimalTolerance, primalTolerance);
  lp.getModelPtr()->scaling(0);
}

// Fixes the variables that have a value in `fixed` (NaN: free; integers
// rounded) and solves an LP for the others; with `strict` under the strict
// settings from scratch. Returns whether a solution that is integral on every
// integer variable came out; x then holds it, integers rounded.
bool completeFixed(const Scip& s, const OsiClpSolverInterface& lp, const double* fixed, double intTol, bool strict,
                   double primalTolerance, std::vector<double>& x) {
  QuietCopy copy(lp);
  const int n = int(s.vars.size());
  for (int j = 0; j < n; ++j) {
    double v = fixed[j];
    if (std::isnan(v)) continue;
    if (s.vars[std::size_t(j)]->type != SCIP_VARTYPE_CONTINUOUS) v = std::round(v);
    v = std::max(copy.lp->getColLower()[j], std::min(copy.lp->getColUpper()[j], v));
    copy.lp->setColBounds(j, v, v);
  }
  if (strict) {
    makeStrict(*copy.lp, primalTolerance, true);
    copy.lp->initialSolve();
  } else {
    copy.lp->resolve();
  }
  if (!copy.lp->isProvenOptimal()) return false;
  x.assign(copy.lp->getColSolution(), copy.lp->getColSolution() + n);
  for (int j = 0; j < n; ++j)
    if (s.vars[std::size_t(j)]->type != SCIP_VARTYPE_CONTINUOUS) {
      const double r = std::round(x[std::size_t(j)]);
      if (std::fabs(x[std::size_t(j)] - r) > intTol) return false;
      x[std::size_t(j)] = r;
    }
  return true;
}

// How Clp is set up for one solve of the LP.
struct LpSetup {
  bool scale, presolve, dualInitial;
  double primalTolerance;
  double objScale = 1.0;  // the costs are passed divided by this
  bool strict() const { return !scale && !presolve && !dualInitial && objScale == 1.0; }
};

// Clp's first solves (ClpSolve) replace the process's SIGINT handler by one
// of their own for the time of the solve, which ends the simplex without a
// word to the caller: a host's or a tool's handler would miss the signal,
// and in a process with other threads the handler is not Clp's to take. The
// LP watch stops the LPs instead. Options otherwise as given.
ClpSolve withoutSignalHandler(ClpSolve options) {
  options.setSpecialOption(2, 1);
  return options;
}

// The ratio of the largest to the smallest magnitude among the rows' non-zero
// coefficients (1 without any).
double elementRange(const LpData& d) {
  double lo = std::numeric_limits<double>::infinity(), hi = 0.0;
  for (const double a : d.elements)
    if (a != 0.0) {
      lo = std::min(lo, std::fabs(a));
      hi = std::max(hi, std::fabs(a));
    }
  return hi > 0.0 ? hi / lo : 1.0;
}

// Clp's presolve adds costs times coefficient ratios, and its scaling
// multiplies them by column factors; a cost that comes out at 1e25 or more
// fails an assertion inside Clp, which ends the process (an LP with a cost of
// 1e19 and a coefficient of 1e7 beside single digits did, with both on). With
// such costs its scaling also misled CBC's strong branching (a MIP with a cost
// of 1e17 and a coefficient of 1e5 was closed at a point of a third of the
// optimum's objective). Where the largest cost times the rows' coefficient
// range reaches this, Clp gets neither.
constexpr double kLargestCostTimesRangeForClp = 1e20;
bool costsTooLargeForClpScaling(const LpData& d, double objScale) {
  double largest = 0.0;
  for (const double c : d.obj) largest = std::max(largest, std::fabs(c / objScale));
  return largest > 0.0 && largest * elementRange(d) >= kLargestCostTimesRangeForClp;
}

// CBC's strong branching solves its candidates' LPs from a hot start with
// Clp's fast dual simplex, which fails an assertion that ends the process when
// it leaves fake bounds behind: a MIP with costs of 7e10 and coefficients from
// 2e-17 to 2e6 did. Where the numbers are wide, CBC branches on its
// pseudo-costs alone, with no hot start.
void keepClearOfHotStarts(const Scip& s, CbcModel& model) {
  if (!s.wideNumbers) return;
  model.setNumberStrong(0);
  model.setNumberBeforeTrust(0);
}

// A new Clp LP of the data, integer columns marked, set up as given.
std::unique_ptr<OsiClpSolverInterface> freshLp(Scip& s, const LpData& d, LpSetup setup, double seconds,
                                               CoinMessageHandler* handler) {
  auto lp = std::make_unique<OsiClpSolverInterface>();
  lp->passInMessageHandler(handler);
  CoinPackedMatrix matrix(false, d.n, d.m, CoinBigIndex(d.index.size()), d.elements.data(), d.index.data(),
                          d.starts.data(), nullptr);
  std::vector<double> cost(d.obj);
  if (setup.objScale != 1.0)
    for (double& c : cost) c /= setup.objScale;
  if (costsTooLargeForClpScaling(d, setup.objScale)) setup.presolve = setup.scale = false;
  lp->loadProblem(matrix, d.colLo.data(), d.colUp.data(), cost.data(), d.rowLo.data(), d.rowUp.data());
  for (int j = 0; j < d.n && j < int(s.vars.size()); ++j)  // columns beyond the problem's own are continuous
    if (s.vars[std::size_t(j)]->type != SCIP_VARTYPE_CONTINUOUS) lp->setInteger(j);
  lp->setDblParam(OsiPrimalTolerance, setup.primalTolerance);
  lp->setDblParam(OsiDualTolerance, realParam(s, "numerics/dualfeastol"));
  if (!setup.scale) {
    lp->setHintParam(OsiDoScale, false, OsiHintDo);
    lp->getModelPtr()->scaling(0);
  }
  if (!setup.presolve) {
    lp->setHintParam(OsiDoPresolveInInitial, false, OsiHintDo);
    lp->setHintParam(OsiDoPresolveInResolve, false, OsiHintDo);
  }
  if (!setup.dualInitial) lp->setHintParam(OsiDoDualInInitial, false, OsiHintDo);
  lp->getModelPtr()->setMaximumSeconds(std::max(0.01, seconds));
  if (s.lpWatch) lp->getModelPtr()->passInEventHandler(s.lpWatch);
  lp->setSolveOptions(withoutSignalHandler(ClpSolve()));
  return lp;
}

// Clp's options for the first solve of an LP with the dual simplex, as the
// cbc command line sets them for its dual simplex (what "cbc FILE -solve"
// runs on an LP): Clp's presolve unless it is switched off (five passes),
// the dual simplex, Clp's own judgement whether an idiot crash pays, the
// command line's perturbation ("on", 50; Clp's own default is 100,
// automatic) and its primal tolerance (1e-7, or the model's when that is
// tighter: a point found under it meets the model's tolerance). On sparse
// LPs this takes far fewer iterations than OsiClp's default first solve.
constexpr int kCommandLinePerturbation = 50;
constexpr double kCommandLinePrimalTolerance = 1e-7;
// The options of a first solve: Clp's presolve unless it is switched off
// (five passes), `method`, and its crash setting in the method's slot of the
// special options (`crashPasses` -1: Clp's own judgement).
ClpSolve firstSolveOptions(bool presolve, ClpSolve::SolveType method, int slot, int crashPasses) {
  ClpSolve options;
  options.setPresolveType(presolve ? ClpSolve::presolveOn : ClpSolve::presolveOff, presolve ? 5 : 0);
  options.setSolveType(method);
  options.setSpecialOption(slot, 2, crashPasses);
  return options;
}
ClpSolve commandLineDualOptions(bool presolve) { return firstSolveOptions(presolve, ClpSolve::useDual, 0, -1); }

// A large LP whose start at the bounds (every column at its lower bound, else
// its upper one, else 0) already meets every row but is not optimal starts the
// dual simplex far from primal feasibility: with the columns its costs push up
// at their upper bounds, most rows are violated and the dual simplex needs
// several times as many iterations as there are rows. The primal simplex starts
// feasible there, and Clp's idiot crash (an approximate penalty solve) followed
// by the primal simplex from its point reaches the optimum in a fraction of the
// time on such LPs. Below this size the dual simplex is as fast (the crash has
// a fixed cost of its passes) and keeps its path.
constexpr int kIdiotCrashMinimumRows = 5000;
constexpr int kIdiotCrashPasses = 200;
// A bound on the crash's cost per pass and non-zero (about four times what
// its passes take on a 20000-row LP with 10^5 non-zeros).
constexpr double kIdiotCrashSecondsPerTerm = 1e-6;
ClpSolve idiotPrimalOptions(bool presolve) {
  return firstSolveOptions(presolve, ClpSolve::usePrimal, 1, kIdiotCrashPasses);
}

// Whether the LP's start at the bounds meets every row within `tolerance`
// while some column's cost could still improve it (then it is not optimal).
bool boundStartFeasibleNotOptimal(const LpData& d, double tolerance) {
  std::vector<double> x(std::size_t(d.n), 0.0);
  bool improvable = false;
  for (std::size_t j = 0; j < x.size(); ++j) {
    const bool lowFinite = d.colLo[j] > -COIN_DBL_MAX, upFinite = d.colUp[j] < COIN_DBL_MAX;
    x[j] = lowFinite ? d.colLo[j] : upFinite ? d.colUp[j] : 0.0;
    const bool canRise = d.colUp[j] > x[j], canFall = d.colLo[j] < x[j];
    improvable = improvable || (d.obj[j] < 0.0 && canRise) || (d.obj[j] > 0.0 && canFall);
  }
  if (!improvable) return false;
  for (int i = 0; i < d.m; ++i) {
    double activity = 0.0;
    for (CoinBigIndex k = d.starts[std::size_t(i)]; k < d.starts[std::size_t(i) + 1]; ++k)
      activity += d.elements[std::size_t(k)] * x[std::size_t(d.index[std::size_t(k)])];
    const double scale = std::max(1.0, std::fabs(activity));
    if (activity < d.rowLo[std::size_t(i)] - tolerance * scale ||
        activity > d.rowUp[std::size_t(i)] + tolerance * scale)
      return false;
  }
  return true;
}

// A direction of improvement found by an LP of its own: min c'r over the
// directions that keep to the LP's finite sides, each component in [-1, 1].
bool findRay(Scip& s, const LpData& d, double seconds, double tolerance, std::vector<double>& r) {
  LpData cone = d;
  for (int j = 0; j < d.n; ++j) {
    cone.colLo[std::size_t(j)] = d.colLo[std::size_t(j)] > -COIN_DBL_MAX ? 0.0 : -1.0;
    cone.colUp[std::size_t(j)] = d.colUp[std::size_t(j)] < COIN_DBL_MAX ? 0.0 : 1.0;
  }
  for (int i = 0; i < d.m; ++i) {
    if (d.rowLo[std::size_t(i)] > -COIN_DBL_MAX) cone.rowLo[std::size_t(i)] = 0.0;
    if (d.rowUp[std::size_t(i)] < COIN_DBL_MAX) cone.rowUp[std::size_t(i)] = 0.0;
  }
  CoinMessageHandler quiet;
  quiet.setLogLevel(0);
  auto lp = freshLp(s, cone, {false, false, false, realParam(s, "numerics/lpfeastol")}, seconds, &quiet);
  lp->initialSolve();
  if (!lp->isProvenOptimal()) return false;
  r.assign(lp->getColSolution(), lp->getColSolution() + d.n);
  return rayCertified(d, r.data(), tolerance);
}

enum class NoPoint { Proven, Unproven, PointFound, Undecided };

// A proof that the LP has no point, from an LP that always has one: each row
// gets two columns of cost 1 that take up what it misses (activity + p - q
// within its sides, p, q >= 0), the other columns cost nothing. Its optimum is
// the least total by which any point misses the rows, and its row prices are
// multipliers that prove it when it is above 0 (the duality of the two); they
// are checked as any ray is (infeasibilityCertified). For LPs whose own
// infeasibility Clp gives without a ray (a row that its column bounds rule
// out alone) or with one that does not hold against the rows.
bool elasticProof(Scip& s, const LpData& data, double seconds, double feastol, CoinMessageHandler* handler) {
  if (seconds <= 0 || stopped(s)) return false;
  LpData e;
  e.n = data.n + 2 * data.m;
  e.m = data.m;
  e.starts.reserve(std::size_t(data.m) + 1);
  e.index.reserve(data.index.size() + 2 * std::size_t(data.m));
  e.elements.reserve(e.index.capacity());
  e.starts.push_back(0);
  for (int i = 0; i < data.m; ++i) {
    for (CoinBigIndex k = data.starts[std::size_t(i)]; k < data.starts[std::size_t(i) + 1]; ++k) {
      e.index.push_back(data.index[std::size_t(k)]);
      e.elements.push_back(data.elements[std::size_t(k)]);
    }
    e.index.push_back(data.n + 2 * i);
    e.elements.push_back(1.0);
    e.index.push_back(data.n + 2 * i + 1);
    e.elements.push_back(-1.0);
    e.starts.push_back(CoinBigIndex(e.index.size()));
  }
  e.rowLo = data.rowLo;
  e.rowUp = data.rowUp;
  e.colLo = data.colLo;
  e.colUp = data.colUp;
  e.colLo.resize(std::size_t(e.n), 0.0);
  e.colUp.resize(std::size_t(e.n), COIN_DBL_MAX);
  e.obj.assign(std::size_t(data.n), 0.0);
  e.obj.resize(std::size_t(e.n), 1.0);
  CoinMessageHandler quiet;
  quiet.setLogLevel(0);
  std::unique_ptr<OsiClpSolverInterface> lp =
      freshLp(s, e, {true, false, true, realParam(s, "numerics/lpfeastol")}, seconds, handler ? handler : &quiet);
  lp->initialSolve();
  if (stopped(s) || !lp->isProvenOptimal() || !(lp->getObjValue() > 0)) return false;
  return infeasibilityCertified(data, lp->getRowPrice(), feastol);
}

// Whether the LP has no point, asked of its rows and bounds alone: the costs
// at 0 (no cost, however large, can then lead the simplex astray; with costs
// of 1e15 beside single digits the primal simplex had called feasible LPs
// infeasible), no scaling or presolve, the dual simplex (dual feasible from
// the start without costs; it ends with a Farkas ray when there is no point).
// Proven with a ray that certifies it, Unproven when Clp finds no point but
// gives no such ray, PointFound with a point that meets the rows (the LP,
// at that point's basis, goes to `found`).
NoPoint lpWithoutCosts(Scip& s, const LpData& data, double seconds, double feastol, CoinMessageHandler* handler,
                       std::unique_ptr<OsiClpSolverInterface>& found) {
  if (seconds <= 0 || stopped(s)) return NoPoint::Undecided;
  std::unique_ptr<OsiClpSolverInterface> lp =
      freshLp(s, data, {false, false, true, realParam(s, "numerics/lpfeastol")}, seconds, handler);
  for (int j = 0; j < data.n; ++j) lp->setObjCoeff(j, 0.0);
  lp->initialSolve();
  if (stopped(s)) return NoPoint::Undecided;
  if (lp->isProvenOptimal()) {
    if (maxViolation(s, lp->getColSolution(), false) > feastol) return NoPoint::Undecided;
    found = std::move(lp);
    return NoPoint::PointFound;
  }
  if (!lp->isProvenPrimalInfeasible()) return NoPoint::Undecided;
  std::vector<double*> rays = lp->getDualRays(1);
  const bool farkas = !rays.empty() && rays[0] && infeasibilityCertified(data, rays[0], feastol);
  for (double* r : rays) delete[] r;
  if (farkas) return NoPoint::Proven;
  return elasticProof(s, data, seconds, feastol, handler) ? NoPoint::Proven : NoPoint::Unproven;
}

// The LP's answer, checked against the problem itself, which Clp is not
// trusted with:
// - "optimal" (without integer variables): the point meets the rows within
//   the feasibility tolerance and the row prices certify it;
// - "unbounded": a point that meets the rows and a direction of improvement
//   (Clp's, else one from an LP of its own) that keeps to them;
// - "infeasible": with a dual ray that proves it against the rows, or from a
//   solve without scaling and presolve (the primal simplex from scratch,
//   which goes on from a feasible point it may find) that the LP without
//   costs confirms (lpWithoutCosts: with a ray that proves it, or, where the
//   numbers are not wide (Scip::wideNumbers), by finding no point either);
//   never after a point that meets the rows was seen.
// An answer that fails its check is sought again: from a point that the LP
// without costs found, then from scratch under other set-ups (without scaling
// and presolve, the same with a hundredth of the tolerance, the dual simplex
// with and without scaling) and, with costs far above 1, on the costs scaled
// down (objectiveScaleOf; the certificates still judge the costs
// themselves). The LP that gave the checked answer replaces `lp`, and the
// scale of its costs goes to `lpScale`. Other when none passes (a limit, or
// numerical failure).
LpAnswer checkedLpAnswer(Scip& s, const LpData& data, std::unique_ptr<OsiClpSolverInterface>& lp, bool anyInteger,
                         double deadlineSeconds, const Clock& clock, CoinMessageHandler* handler, double& lpScale) {
  const double feastol = realParam(s, "numerics/feastol");
  const double lpTol = realParam(s, "numerics/lpfeastol");
  const double tight = std::max(1e-10, 0.01 * std::min(feastol, lpTol)), polished = 0.001 * feastol;
  bool feasiblePointSeen = false;
  std::unique_ptr<OsiClpSolverInterface> atPoint;  // the LP without costs at a point it found
  lpScale = 1.0;
  // The LP without costs and the LP of a ray of our own are the same under
  // every set-up: each is solved once, its answer kept for the set-ups after.
  // (After Proven or a ray found the check ends; after PointFound the point
  // answers.)
  bool withoutCostsAsked = false;
  NoPoint withoutCosts = NoPoint::Undecided;
  auto askWithoutCosts = [&]() {
    if (!withoutCostsAsked) {
      withoutCostsAsked = true;
      withoutCosts = lpWithoutCosts(s, data, deadlineSeconds - clock.elapsed(), feastol, handler, atPoint);
    }
    return withoutCosts;
  };
  bool raySought = false;  // once: a ray found ends the check
  auto ownRay = [&]() {
    if (raySought) return false;
    raySought = true;
    std::vector<double> own;
    return findRay(s, data, deadlineSeconds - clock.elapsed(), feastol, own);
  };
  auto verdict = [&](OsiClpSolverInterface& candidate, bool strict, double scale) {
    noteClpTimeLimit(s, candidate);
    const double* x = candidate.getColSolution();  // re-read after a polish
    const double violation = maxViolation(s, x, false);
    const bool holds = violation <= feastol;
    feasiblePointSeen = feasiblePointSeen || (holds && answerOf(candidate) != LpAnswer::Infeasible);
    switch (answerOf(candidate)) {
      case LpAnswer::Optimal: {
        if (anyInteger) return LpAnswer::Optimal;  // branch and bound checks its own points
        if (!holds) return LpAnswer::Other;
        if (!optimumCertified(data, x, candidate.getRowPrice(), scale, feastol)) {
          // Prices that certify nothing may hide a direction of improvement
          // (Clp called LPs optimal that improve without end, under every
          // set-up): with the point that meets the rows, a ray of our own
          // then proves the LP unbounded.
          return ownRay() ? LpAnswer::Unbounded : LpAnswer::Other;
        }
        if (violation <= polished) return LpAnswer::Optimal;
        // A point that uses the tolerance can be far from the optimum's value
        // where costs are large: polished from its basis with a tighter one.
        infoMsg(s, "the LP optimum uses the feasibility tolerance; polished with primal tolerance %g\n", tight);
        makeStrict(candidate, tight, true);
        candidate.resolve();
        x = candidate.getColSolution();
        return answerOf(candidate) == LpAnswer::Optimal && maxViolation(s, x, false) <= feastol &&
                       optimumCertified(data, x, candidate.getRowPrice(), scale, feastol)
                   ? LpAnswer::Optimal
                   : LpAnswer::Other;
      }
      case LpAnswer::Unbounded: {
        // A point that meets the rows: Clp's, or one of the LP without costs
        // (the point beside Clp's ray did not always meet them).
        if (!holds && !feasiblePointSeen) {
          switch (askWithoutCosts()) {
            case NoPoint::Proven:
              return LpAnswer::Infeasible;
            case NoPoint::PointFound:
              feasiblePointSeen = true;
              break;
            default:
              return LpAnswer::Other;
          }
        }
        std::vector<double*> rays = candidate.getPrimalRays(1);
        const bool clpRay = !rays.empty() && rays[0] && rayCertified(data, rays[0], feastol);
        for (double* r : rays) delete[] r;
        return clpRay || ownRay() ? LpAnswer::Unbounded : LpAnswer::Other;
      }
      case LpAnswer::Infeasible: {
        if (feasiblePointSeen) return LpAnswer::Other;
        std::vector<double*> rays = candidate.getDualRays(1);
        const bool farkas = !rays.empty() && rays[0] && infeasibilityCertified(data, rays[0], feastol);
        for (double* r : rays) delete[] r;
        if (farkas) return LpAnswer::Infeasible;
        if (!strict) return LpAnswer::Other;
        switch (askWithoutCosts()) {
          case NoPoint::Proven:
            return LpAnswer::Infeasible;
          case NoPoint::Unproven:
            if (!s.wideNumbers) return LpAnswer::Infeasible;
            s.answerNote =
                "the LP solver finds no point, but no ray proves it against the rows, whose numbers lie too far "
                "apart to take its word";
            return LpAnswer::Other;
          case NoPoint::PointFound:
            feasiblePointSeen = true;
            return LpAnswer::Other;
          case NoPoint::Undecided:
            break;
        }
        return LpAnswer::Other;
      }
      case LpAnswer::Other:
        break;
    }
    return LpAnswer::Other;
  };
  // A point found without costs is the start of the primal simplex with them:
  // it needs no phase of its own to reach the rows then, the phase that the
  // largest costs had led astray.
  auto fromPoint = [&]() {
    if (!atPoint || deadlineSeconds - clock.elapsed() <= 0 || stopped(s)) return LpAnswer::Other;
    std::unique_ptr<OsiClpSolverInterface> candidate = std::move(atPoint);
    infoMsg(s, "the LP is solved again from a point that meets its rows\n");
    for (int j = 0; j < data.n; ++j) candidate->setObjCoeff(j, data.obj[std::size_t(j)]);
    makeStrict(*candidate, lpTol, true);
    candidate->getModelPtr()->setMaximumSeconds(std::max(0.01, deadlineSeconds - clock.elapsed()));
    candidate->resolve();
    const LpAnswer answer = verdict(*candidate, true, 1.0);
    if (answer != LpAnswer::Other) lp = std::move(candidate);
    return answer;
  };
  LpAnswer answer = verdict(*lp, false, 1.0);
  if (answer != LpAnswer::Other) return answer;
  const double scaled = objectiveScaleOf(data.obj);
  std::vector<LpSetup> setups = {{false, false, false, lpTol},
                                 {false, false, false, tight},
                                 {true, false, true, lpTol},
                                 {false, false, true, lpTol}};
  if (scaled != 1.0) {
    setups.push_back({false, false, true, lpTol, scaled});
    setups.push_back({false, false, false, lpTol, scaled});
    setups.push_back({true, false, true, lpTol, scaled});
  }
  for (const LpSetup& setup : setups) {
    if ((answer = fromPoint()) != LpAnswer::Other) return answer;
    const double left = deadlineSeconds - clock.elapsed();
    if (left <= 0 || stopped(s)) break;
    infoMsg(s,
            "the LP answer is checked by a solve from scratch (scaling %s, %s simplex, primal tolerance %g, costs "
            "divided by %g)\n",
            setup.scale ? "on" : "off", setup.dualInitial ? "dual" : "primal", setup.primalTolerance, setup.objScale);
    std::unique_ptr<OsiClpSolverInterface> candidate = freshLp(s, data, setup, left, handler);
    candidate->initialSolve();
    // "infeasible" counts only at the model's tolerance, not at a tighter one
    answer = verdict(*candidate, setup.strict() && setup.primalTolerance >= lpTol, setup.objScale);
    if (answer != LpAnswer::Other) {
      lp = std::move(candidate);
      lpScale = setup.objScale;
      return answer;
    }
  }
  return fromPoint();
}

enum class Feasibility { Yes, No, Unknown };

// Whether the problem has a point that meets its rows and integrality: zero
// objective, strict settings, CBC stopping at its first solution, which must
// meet the problem. The point is returned in x. Where the numbers are wide,
// an LP without a point (after the root LP had one) decides nothing; nor does
// a search that found no point where no integrality tolerance CBC works with
// keeps the rows when its points are rounded (Scip::integralityHeld).
Feasibility integerFeasibility(Scip& s, const OsiClpSolverInterface& lp, double seconds, std::vector<double>& x) {
  const double feastol = realParam(s, "numerics/feastol");
  const double lpTol = realParam(s, "numerics/lpfeastol");
  QuietCopy copy(lp);
  OsiClpSolverInterface& zero = *copy.lp;
  for (int j = 0; j < zero.getNumCols(); ++j) zero.setObjCoeff(j, 0.0);
  makeStrict(zero, lpTol, false);
  zero.initialSolve();
  if (stopped(s)) return Feasibility::Unknown;
  if (zero.isProvenPrimalInfeasible()) return s.wideNumbers ? Feasibility::Unknown : Feasibility::No;
  if (!zero.isProvenOptimal()) return Feasibility::Unknown;
  // As a search (search): a search that dropped nodes on closer inspection
  // proves nothing, and is made again with the node LPs' primal tolerance at
  // kRetryPrimalTolerance.
  for (const double primalTolerance : {std::min(lpTol, kCommandLinePrimalTolerance), kRetryPrimalTolerance}) {
    zero.setDblParam(OsiPrimalTolerance, primalTolerance);
    CbcModel feas(zero);
    SearchMessages messages(s, 0);
    CoinMessageHandler quiet;
    quiet.setLogLevel(0);
    messages.watch(feas);
    feas.solver()->passInMessageHandler(&quiet);
    feas.setLogLevel(0);
    feas.setMaximumSeconds(std::max(0.0, seconds));
    feas.setMaximumSolutions(1);
    feas.setIntegerTolerance(s.integerTolerance);
    keepClearOfHotStarts(s, feas);
    feas.branchAndBound();
    if (feas.bestSolution()) {
      x.assign(feas.bestSolution(), feas.bestSolution() + s.vars.size());
      for (const SCIP_VAR* v : s.vars)
        if (v->type != SCIP_VARTYPE_CONTINUOUS) x[std::size_t(v->index)] = std::round(x[std::size_t(v->index)]);
      return maxViolation(s, x.data(), true) <= feastol ? Feasibility::Yes : Feasibility::Unknown;
    }
    // a search that ended without a solution, a limit or a dropped node proves there is none
    if (stopped(s) || !s.integralityHeld) return Feasibility::Unknown;
    // Where the numbers are wide, CBC's search missed integer points that meet
    // every row (MIPs with coefficients from 1e-8 to 1e7 and costs of 1e10):
    // a search that found none proves nothing there.
    if (messages.droppedNodes == 0 && !s.wideNumbers)
      return feas.isProvenInfeasible() || feas.isProvenOptimal() ? Feasibility::No : Feasibility::Unknown;
  }
  return Feasibility::Unknown;
}

void finish(Scip& s, SCIP_STATUS status) {
  s.status = status;
  const double inf = realParam(s, "numerics/infinity");
  switch (status) {
    case SCIP_STATUS_OPTIMAL:
    case SCIP_STATUS_INFEASIBLE:
    case SCIP_STATUS_UNBOUNDED:
    case SCIP_STATUS_INFORUNBD:
      s.stage = SCIP_STAGE_SOLVED;
      break;
    default:
      s.stage = SCIP_STAGE_SOLVING;
      break;
  }
  if (status == SCIP_STATUS_INFEASIBLE || status == SCIP_STATUS_UNBOUNDED) {
    // no solution goes with these answers
    destroy(s.best);
    s.best = nullptr;
  }
  if (status == SCIP_STATUS_INFEASIBLE) {
    s.primal = s.dual = s.objsense * inf;
  } else if (status == SCIP_STATUS_UNBOUNDED) {
    s.primal = s.dual = -s.objsense * inf;
  } else if (s.best) {
    s.primal = s.best->obj;
  } else {
    s.primal = s.objsense * inf;
  }
  if (status == SCIP_STATUS_OPTIMAL && s.best) s.dual = s.best->obj;
  if (std::fabs(s.dual) >= inf || std::isnan(s.dual)) s.dual = s.dual < 0 ? -inf : inf;
}

// The settings of one solve, read once.
struct Settings {
  Clock clock;
  double inf, timeLimit, softTime, feastol, lpTol;
  int sense;
  long long verb;
  double left() const { return timeLimit - clock.elapsed(); }
  // The status of a solve that ends without an answer: stopped, out of time, or `other`.
  SCIP_STATUS stoppedOr(const Scip& s, SCIP_STATUS other) const {
    return stopped(s) ? stopStatus(s) : left() <= 0 ? SCIP_STATUS_TIMELIMIT : other;
  }
};

// The incumbent, with integer values rounded, must meet the problem; else the
// continuous part is solved again with the integer values fixed under the
// strict settings. The stored value is that of the stored point. False (and
// no incumbent) when no point that meets the problem comes out.
bool settleIncumbent(Scip& s, const OsiClpSolverInterface& lp, const Settings& set) {
  if (!s.best) return true;
  std::vector<double> x(s.best->x.begin(), s.best->x.end());
  for (const SCIP_VAR* v : s.vars)
    if (v->type != SCIP_VARTYPE_CONTINUOUS) x[std::size_t(v->index)] = std::round(x[std::size_t(v->index)]);
  if (maxViolation(s, x.data(), true) > set.feastol) {
    infoMsg(s, "the incumbent breaks the problem; its continuous part is solved again\n");
    std::vector<double> fixed(x.size(), std::nan(""));
    for (const SCIP_VAR* v : s.vars)
      if (v->type != SCIP_VARTYPE_CONTINUOUS) fixed[std::size_t(v->index)] = x[std::size_t(v->index)];
    std::vector<double> repaired;
    if (!completeFixed(s, lp, fixed.data(), set.feastol, true, std::max(1e-10, 0.01 * set.feastol), repaired) ||
        maxViolation(s, repaired.data(), true) > set.feastol) {
      destroy(s.best);
      s.best = nullptr;
      return false;
    }
    x.swap(repaired);
  }
  storeBest(s, x.data());
  return true;
}

// glibc gives the top of the heap back to the system as soon as more than its
// trim threshold (128 KiB at first) lies free there, and raises that threshold
// only once a block that it had mapped by itself is freed. CBC's strong
// branching copies LP factorizations of some hundred KiB at every node; in a
// process that never freed a large block the heap then shrank and grew at
// every node (a quarter of a run in system time and page faults). Freeing one
// such block, once per process, lets glibc raise the thresholds as it does in
// any process that has freed a large block (a database host has; the cbc
// command line has after reading its file).
void keepHeapTop() {
#ifdef __GLIBC__
  static std::once_flag once;
  std::call_once(once, [] {
    static void* volatile block = nullptr;  // volatile: the pair must not be optimised away
    block = std::malloc(std::size_t(4) << 20);
    std::free(block);
    block = nullptr;
  });
#endif
}

SCIP_STATUS search(Scip& s, OsiClpSolverInterface& lp, const Settings& set, const LpData& data,
                   const std::vector<double>* startPoint);

// What the node LPs of a search on costs divided by Scip::objScale may have
// missed of the bound, in units of the costs themselves: each is optimal only
// up to Clp's dual tolerance (in its units) times the columns' ranges.
// Infinite with a column of infinite range.
double scaledBoundSlack(Scip& s, const LpData& data) {
  double range = 0.0;
  for (int j = 0; j < data.n; ++j) range += data.colUp[std::size_t(j)] - data.colLo[std::size_t(j)];
  if (!std::isfinite(range)) return std::numeric_limits<double>::infinity();
  return realParam(s, "numerics/dualfeastol") * s.objScale * range;
}

// CBC called the problem infeasible, and it has the integer point x: its search
// dropped the nodes that held this point, so neither its bound nor an optimum
// of a second search alike is to be trusted alone (before, a second search's
// "optimal" was taken, for a point of objective 5e19 where one of 2 existed).
// Two searches from x are made: on the LP without scaling and presolve, and on
// the costs scaled down (objectiveScaleOf; with costs far above 1, those that
// CBC, whose limits in objective units are absolute, took such nodes for
// infeasible at), or with Clp's scaling where the costs need none; each
// incumbent must meet the problem (settleIncumbent). Their better point is the
// answer; it is optimal when both claim an optimum of that objective (within
// the gap) and see every cost, or when the scaled search's bound holds also
// after what its node LPs may have missed of it (scaledBoundSlack); otherwise
// it comes without a claim (status unknown, with the solution).
SCIP_STATUS searchAgain(Scip& s, OsiClpSolverInterface& lp, const Settings& set, const LpData& data,
                        const std::vector<double>& x, CoinMessageHandler* handler, const char* unclaimedNote) {
  const auto optimum = [](SCIP_STATUS st) { return st == SCIP_STATUS_OPTIMAL || st == SCIP_STATUS_GAPLIMIT; };
  const double gapParam = std::max(realParam(s, "limits/gap"), 1e-9), absGap = realParam(s, "limits/absgap");
  const auto within = [&](double p, double d) {
    return std::fabs(p - d) <= std::max(gapParam * std::max({1.0, std::fabs(p), std::fabs(d)}), absGap);
  };
  makeStrict(lp, set.lpTol, false);
  SCIP_STATUS plain = search(s, lp, set, data, &x);
  if (stopped(s)) return plain;
  if (!settleIncumbent(s, lp, set)) plain = SCIP_STATUS_UNKNOWN;
  std::vector<double> plainPoint;
  double plainObjective = 0.0;
  if (s.best) {
    plainPoint.assign(s.best->x.begin(), s.best->x.end());
    plainObjective = set.sense * s.best->obj;
  }
  const double scale = objectiveScaleOf(data.obj);
  SCIP_STATUS scaledStatus = SCIP_STATUS_UNKNOWN;
  bool boundHolds = false;
  {
    s.objScale = scale;
    struct Unscale {
      Scip& s;
      ~Unscale() { s.objScale = 1.0; }
    } unscale{s};
    // Clp's scaling as a regime of its own where the costs need none
    std::unique_ptr<OsiClpSolverInterface> scaled =
        freshLp(s, data, {scale == 1.0, false, true, set.lpTol, scale}, set.left(), handler);
    scaled->initialSolve();
    if (stopped(s)) return stopStatus(s);
    if (scaled->isProvenOptimal()) {
      scaledStatus = search(s, *scaled, set, data, plainPoint.empty() ? &x : &plainPoint);
      if (!stopped(s) && !settleIncumbent(s, lp, set)) scaledStatus = SCIP_STATUS_UNKNOWN;
      if (optimum(scaledStatus) && s.best) {
        const double p = set.sense * s.best->obj, d = set.sense * s.dual - scaledBoundSlack(s, data);
        boundHolds =
            scale != 1.0 && (p - d <= gapParam * std::max({1.0, std::fabs(p), std::fabs(d)}) || p - d <= absGap);
      }
    }
  }
  if (stopped(s)) return stopStatus(s);
  // the better point of the two (the scaled search started from the first's)
  if (!plainPoint.empty() && (!s.best || plainObjective < set.sense * s.best->obj)) storeBest(s, plainPoint.data());
  // Agreement tells only where both searches see every cost: the scaled one
  // is blind to the small costs (a second search on costs of 1e17 divided
  // by 1.4e11 kept the first's point of -52.4 where -61.47 existed).
  const bool agree = scale == 1.0 && optimum(plain) && optimum(scaledStatus) && s.best && !plainPoint.empty() &&
                     within(plainObjective, set.sense * s.best->obj);
  if (s.best && (agree || boundHolds)) return SCIP_STATUS_OPTIMAL;
  s.answerNote = unclaimedNote;
  return SCIP_STATUS_UNKNOWN;
}

// One run of CBC's branch and bound on the LP (integer columns marked),
// starting from the given point when there is one; the outcome as a status.
SCIP_STATUS branchAndBound(Scip& s, OsiClpSolverInterface& lp, const Settings& set, const LpData& data,
                           const std::vector<double>* startPoint, double primalTolerance, long long& droppedNodes) {
  const std::vector<double>& obj = data.obj;
  const int n = int(s.vars.size());
  keepHeapTop();
  // CBC's copy of the LP keeps Clp's work arrays from one node's solve to the
  // next: freeing and taking them again made the heap shrink and grow at every
  // node. (Only the copy: Clp cannot copy a model that saved its scaling so.)
  // CBC keeps the time limit itself; a limit of Clp's own would read the CPU
  // clock at every simplex iteration.
  const double lpSeconds = lp.getModelPtr()->maximumSeconds();
  double lpTolerance = 0.0;
  lp.getDblParam(OsiPrimalTolerance, lpTolerance);
  lp.getModelPtr()->setPersistenceFlag(1);
  lp.getModelPtr()->setMaximumSeconds(-1.0);
  lp.setDblParam(OsiPrimalTolerance, primalTolerance);
  CbcModel model(lp);
  lp.getModelPtr()->setPersistenceFlag(0);
  lp.getModelPtr()->setMaximumSeconds(lpSeconds);
  lp.setDblParam(OsiPrimalTolerance, lpTolerance);
  const int shown = set.verb >= 5 ? 2 : set.verb >= 4 ? 1 : 0;
  SearchMessages messages(s, shown);
  CoinMessageHandler quiet;
  quiet.setLogLevel(0);
  messages.watch(model);
  model.solver()->passInMessageHandler(&quiet);
  model.setLogLevel(shown);
  const long long freq = intParam(s, "display/freq");
  if (freq > 0) model.setPrintFrequency(int(std::min<long long>(freq, 1000000000)));
  model.setUseElapsedTime(set.clock.wall);
  model.setMaximumSeconds(std::max(0.0, set.left()));
  const long long nodes = intParam(s, "limits/nodes"), totalNodes = intParam(s, "limits/totalnodes");
  long long nodeLimit = -1;
  if (nodes >= 0) nodeLimit = nodes;
  if (totalNodes >= 0 && (nodeLimit < 0 || totalNodes < nodeLimit)) nodeLimit = totalNodes;
  if (nodeLimit >= 0) model.setMaximumNodes(int(std::min<long long>(nodeLimit, 2147483647LL)));
  const long long sols = intParam(s, "limits/solutions"), bestSols = intParam(s, "limits/bestsol");
  long long solLimit = -1;
  if (sols >= 0) solLimit = sols;
  if (bestSols >= 0 && (solLimit < 0 || bestSols < solLimit)) solLimit = bestSols;
  if (solLimit >= 0) model.setMaximumSolutions(int(solLimit));
  const double gap = realParam(s, "limits/gap"), absGap = realParam(s, "limits/absgap");
  model.setAllowableFractionGap(gap);
  // CBC's gaps and steps in objective units are absolute: in those of its costs
  // (divided by s.objScale)
  if (absGap > 0)
    model.setAllowableGap(absGap / s.objScale);
  else if (s.objScale != 1.0)
    model.setAllowableGap(model.getAllowableGap() / s.objScale);
  if (s.objScale != 1.0)
    model.setDblParam(CbcModel::CbcCutoffIncrement, model.getDblParam(CbcModel::CbcCutoffIncrement) / s.objScale);
  model.setIntegerTolerance(s.integerTolerance);
  keepClearOfHotStarts(s, model);

  // start solutions: the given point, else the best completed partial
  // solution, becomes the first incumbent
  long long startSolutions = 0;
  {
    std::vector<double> x, bestX;
    double bestObj = COIN_DBL_MAX;
    auto consider = [&](const std::vector<double>& candidate) {
      double value = 0.0;
      for (int j = 0; j < n; ++j) value += obj[std::size_t(j)] * candidate[std::size_t(j)];
      if (value < bestObj) {
        bestObj = value;
        bestX = candidate;
      }
    };
    if (startPoint) consider(*startPoint);
    for (const SCIP_SOL* start : s.startSols)
      if (completeFixed(s, lp, start->x.data(), model.getIntegerTolerance(), false, set.lpTol, x)) consider(x);
    if (!bestX.empty()) {
      model.setBestSolution(bestX.data(), n, bestObj / s.objScale, true);
      if (model.bestSolution()) {
        storeBest(s, model.bestSolution());
        startSolutions = 1;
      }
    }
  }
  s.nBestSols = startSolutions;

  NodeEvents events(s, set.clock, set.softTime, set.sense);
  model.passInEventHandler(&events);
  s.cbc = &model;
  struct CbcGuard {
    Scip& s;
    ~CbcGuard() { s.cbc = nullptr; }
  } cbcGuard{s};
  if (stopped(s)) return stopStatus(s);  // stopped in the LPs of the start solutions
  model.branchAndBound();
  const NodeEvents* used = dynamic_cast<const NodeEvents*>(model.getEventHandler());
  const bool softStopped = used && used->softStopped;
  const bool rootOnly = !used || used->nodeEvents == 0;
  droppedNodes = messages.droppedNodes;

  s.nNodes = std::max<long long>(model.getNodeCount(), 1);
  if (model.tree() && model.tree()->size() > 0) s.nNodesLeft = model.tree()->size();
  if (model.bestSolution()) {
    storeBest(s, model.bestSolution());
    s.nBestSols = std::max<long long>(s.nBestSols, std::max(1, model.getSolutionCount()));
  }
  // After an LP that was ended early (which CBC takes for an infeasible node)
  // CBC's bound may be too good: the bound of the last node stays.
  if (!s.lpStopped) s.dual = set.sense * model.getBestPossibleObjValue() * s.objScale;
  if (rootOnly && !stopped(s)) {
    // CBC settled the problem at the root without a node of its own: the root
    // node is reported as solved.
    s.primal = s.best ? s.best->obj : set.sense * set.inf;
    raiseEvent(s, s.best ? SCIP_EVENTTYPE_NODEFEASIBLE : SCIP_EVENTTYPE_NODEINFEASIBLE);
  }

  if (s.interrupted) return SCIP_STATUS_USERINTERRUPT;
  if (softStopped || s.timeUp) return SCIP_STATUS_TIMELIMIT;
  if (model.isProvenOptimal() && s.best) {
    const double p = s.best->obj, d = s.dual;
    const double scale = std::max({std::fabs(p), std::fabs(d), 1e-9});
    const double relGap = std::fabs(p - d) / scale;
    // CBC judges the gap on its own objective values, which lose what costs
    // far apart cancel (with costs of 1e17 on two columns at -1 and 1, its
    // value of a point was 9 where the point's own is 5): the gap counts as
    // closed only when the objective of the point itself lies within it of
    // CBC's bound.
    if (std::fabs(d) < set.inf && std::fabs(p - d) > gap * scale + absGap + 1e-9 * std::max(1.0, scale)) {
      s.answerNote =
          "the objective of CBC's point and CBC's bound lie further apart than the gap, though CBC "
          "took the search for finished; the point is reported without a claim that it is optimal";
      return SCIP_STATUS_UNKNOWN;
    }
    if (std::fabs(d) < set.inf && relGap > 1e-9 && std::fabs(p - d) > 1e-9 && (gap > 0 || absGap > 0))
      return SCIP_STATUS_GAPLIMIT;
    return SCIP_STATUS_OPTIMAL;
  }
  if (model.isProvenInfeasible() || (model.isProvenOptimal() && !s.best)) return SCIP_STATUS_INFEASIBLE;
  if (model.isNodeLimitReached())
    return (totalNodes >= 0 && totalNodes == nodeLimit && (nodes < 0 || totalNodes < nodes))
               ? SCIP_STATUS_TOTALNODELIMIT
               : SCIP_STATUS_NODELIMIT;
  if (model.isSecondsLimitReached()) return SCIP_STATUS_TIMELIMIT;
  if (model.isSolutionLimitReached())
    return (bestSols >= 0 && bestSols == solLimit) ? SCIP_STATUS_BESTSOLLIMIT : SCIP_STATUS_SOLLIMIT;
  if (model.secondaryStatus() == 2) return SCIP_STATUS_GAPLIMIT;
  if (model.isProvenDualInfeasible()) return SCIP_STATUS_INFORUNBD;
  return SCIP_STATUS_UNKNOWN;
}

// A search (branchAndBound) whose answer does not rest on dropped nodes: one
// that dropped a node (SearchMessages) is made again from its best point with
// the node LPs' primal tolerance at kRetryPrimalTolerance; when that drops
// nodes too, an optimum or "infeasible" becomes no claim (status unknown, with
// the best point found).
SCIP_STATUS search(Scip& s, OsiClpSolverInterface& lp, const Settings& set, const LpData& data,
                   const std::vector<double>* startPoint) {
  long long dropped = 0;
  SCIP_STATUS status =
      branchAndBound(s, lp, set, data, startPoint, std::min(set.lpTol, kCommandLinePrimalTolerance), dropped);
  const auto claims = [](SCIP_STATUS st) {
    return st == SCIP_STATUS_OPTIMAL || st == SCIP_STATUS_GAPLIMIT || st == SCIP_STATUS_INFEASIBLE;
  };
  if (dropped == 0 || !claims(status)) return status;
  infoMsg(s,
          "CBC dropped %lld nodes whose points broke the rows once rounded; searched again with primal "
          "tolerance %g\n",
          dropped, kRetryPrimalTolerance);
  std::vector<double> best;
  if (s.best)
    best.assign(s.best->x.begin(), s.best->x.end());
  else if (startPoint)
    best = *startPoint;
  status = branchAndBound(s, lp, set, data, best.empty() ? nullptr : &best, kRetryPrimalTolerance, dropped);
  if (dropped == 0 || !claims(status)) return status;
  s.answerNote = status == SCIP_STATUS_INFEASIBLE
                     ? "CBC dropped nodes whose LP points broke the rows once their integer values were rounded, and "
                       "found no point; not reported as infeasible"
                     : "CBC dropped nodes whose LP points broke the rows once their integer values were rounded: the "
                       "best point found is reported without a claim that it is optimal";
  return SCIP_STATUS_UNKNOWN;
}

// An integer problem whose relaxation is unbounded (or that has a column whose
// cost pushes it to an infinite bound): unbounded when an integer point
// exists, infeasible when none does.
SCIP_STATUS unboundedIfFeasible(Scip& s, const OsiClpSolverInterface& lp, const Settings& set) {
  std::vector<double> x;
  switch (integerFeasibility(s, lp, set.left(), x)) {
    case Feasibility::Yes:
      return SCIP_STATUS_UNBOUNDED;
    case Feasibility::No:
      return SCIP_STATUS_INFEASIBLE;
    case Feasibility::Unknown:
      break;
  }
  return set.stoppedOr(s, SCIP_STATUS_UNKNOWN);
}

SCIP_RETCODE run(Scip& s) {
  const bool wall = intParam(s, "timing/clocktype") == 2;
  const Settings set{Clock{wall, wall ? wallNow() : cpuNow()},
                     realParam(s, "numerics/infinity"),
                     realParam(s, "limits/time"),
                     realParam(s, "limits/softtime"),
                     realParam(s, "numerics/feastol"),
                     realParam(s, "numerics/lpfeastol"),
                     s.objsense,
                     s.msg && !s.msg->quiet ? intParam(s, "display/verblevel") : 0};
  const double wall0 = wallNow();
  struct SecondsGuard {
    Scip& s;
    double w0;
    ~SecondsGuard() { s.solveSeconds = wallNow() - w0; }
  } secondsGuard{s, wall0};

  LpWatch::State watchState{s, set.clock, set.timeLimit, set.softTime};
  const LpWatch watch(watchState);
  s.lpWatch = &watch;
  struct WatchGuard {
    Scip& s;
    ~WatchGuard() { s.lpWatch = nullptr; }
  } watchGuard{s};

  const double inf = set.inf;
  const int n = int(s.vars.size()), m = int(s.conss.size());
  const int sense = set.sense;

  if (set.timeLimit <= 0.0) {
    finish(s, SCIP_STATUS_TIMELIMIT);
    return SCIP_OKAY;
  }

  // rows, duplicate columns of a row summed
  const std::size_t M = std::size_t(m), N = std::size_t(n);
  LpData data;
  data.n = n;
  data.m = m;
  data.starts.assign(M + 1, 0);
  data.rowLo.resize(M);
  data.rowUp.resize(M);
  std::vector<int> slot(N, -1);
  for (int r = 0; r < m; ++r) {
    const SCIP_Cons& c = *s.conss[std::size_t(r)];
    const std::size_t first = data.index.size();
    for (std::size_t k = 0; k < c.vars.size(); ++k) {
      const int j = c.vars[k]->index;
      if (slot[std::size_t(j)] >= 0) {
        data.elements[std::size_t(slot[std::size_t(j)])] += c.vals[k];
      } else {
        slot[std::size_t(j)] = int(data.index.size());
        data.index.push_back(j);
        data.elements.push_back(c.vals[k]);
      }
    }
    for (std::size_t k = first; k < data.index.size(); ++k) slot[std::size_t(data.index[k])] = -1;
    data.starts[std::size_t(r) + 1] = CoinBigIndex(data.index.size());
    data.rowLo[std::size_t(r)] = toCoin(c.lhs, inf);
    data.rowUp[std::size_t(r)] = toCoin(c.rhs, inf);
  }
  data.colLo.resize(N);
  data.colUp.resize(N);
  data.obj.resize(N);
  bool anyInteger = false;
  for (int j = 0; j < n; ++j) {
    const SCIP_Var& v = *s.vars[std::size_t(j)];
    data.colLo[std::size_t(j)] = toCoin(v.lb, inf);
    data.colUp[std::size_t(j)] = toCoin(v.ub, inf);
    data.obj[std::size_t(j)] = sense * v.obj;  // CBC and Clp minimize
    anyInteger = anyInteger || v.type != SCIP_VARTYPE_CONTINUOUS;
  }
  const std::vector<double>& obj = data.obj;
  // Columns in no row are settled here, before CBC and Clp see them.
  bool rayColumn = false;
  {
    std::vector<char> inRow(N, 0);
    for (std::size_t k = 0; k < data.index.size(); ++k)
      if (data.elements[k] != 0.0) inRow[std::size_t(data.index[k])] = 1;
    for (int j = 0; j < n; ++j) {
      if (inRow[std::size_t(j)]) continue;
      const EmptyColumn e = settleEmptyColumn(*s.vars[std::size_t(j)], obj[std::size_t(j)], inf);
      if (e.kind == EmptyColumn::Left) continue;
      rayColumn = rayColumn || e.kind == EmptyColumn::Ray;
      data.colLo[std::size_t(j)] = data.colUp[std::size_t(j)] = e.value;
    }
  }
  s.objScale = 1.0;
  s.wideNumbers = objectiveScaleOf(data.obj) != 1.0 || elementRange(data) > kWideElementRange;
  bool held = true;
  s.integerTolerance = anyInteger ? integerToleranceOf(s, data, set.feastol, held) : set.feastol;
  s.integralityHeld = held;

  OutputRouter router(s, set.verb >= 5 ? 1 : 0);
  char alg = 's';
  SCIPgetCharParam(&s, "lp/initalgorithm", &alg);
  LpSetup configured{intParam(s, "lp/scaling") != 0, intParam(s, "presolving/maxrounds") != 0, alg != 'p', set.lpTol};
  if (costsTooLargeForClpScaling(data, 1.0)) configured.presolve = configured.scale = false;
  std::unique_ptr<OsiClpSolverInterface> lpOwner = freshLp(s, data, configured, set.left(), &router);
  // The first solve as the cbc command line runs it; every later solve (the
  // checks' solves from scratch, copies, CBC's nodes) with OsiClp's default
  // options as before.
  const int perturbation = lpOwner->getModelPtr()->perturbation();
  if (configured.dualInitial) {
    // The crash's passes do not look at the clock: it is taken only when a
    // generous bound on their cost fits in the time left; under a tighter limit
    // the dual simplex, which looks at the clock, keeps the solve within it.
    const double crashSeconds =
        kIdiotCrashPasses * static_cast<double>(data.elements.size()) * kIdiotCrashSecondsPerTerm;
    const bool idiotPrimal = !anyInteger && m >= kIdiotCrashMinimumRows && set.left() >= crashSeconds &&
                             boundStartFeasibleNotOptimal(data, configured.primalTolerance);
    lpOwner->setSolveOptions(withoutSignalHandler(idiotPrimal ? idiotPrimalOptions(configured.presolve)
                                                              : commandLineDualOptions(configured.presolve)));
    lpOwner->getModelPtr()->setPerturbation(kCommandLinePerturbation);
    lpOwner->setDblParam(OsiPrimalTolerance, std::min(configured.primalTolerance, kCommandLinePrimalTolerance));
    if (idiotPrimal) router.watchCrash(&watchState);
  }
  try {
    lpOwner->initialSolve();
  } catch (const CrashStopped&) {
    // stopped in the crash: the solve ends below, its LP is not used again
  }
  router.watchCrash(nullptr);
  noteClpTimeLimit(s, *lpOwner);
  lpOwner->setSolveOptions(withoutSignalHandler(ClpSolve()));
  lpOwner->getModelPtr()->setPerturbation(perturbation);
  lpOwner->setDblParam(OsiPrimalTolerance, configured.primalTolerance);

  s.nNodes = 1;
  if (stopped(s)) {
    // the root LP was ended by the time limit or a stop: no bound, no answer
    finish(s, stopStatus(s));
    return s.callbackError;
  }
  s.dual = lpOwner->isProvenOptimal() ? sense * lpOwner->getObjValue() : s.dual;
  s.relaxation = lpOwner->getColSolution();
  raiseEvent(s, SCIP_EVENTTYPE_FIRSTLPSOLVED);
  s.relaxation = nullptr;
  if (s.interrupted) {
    finish(s, SCIP_STATUS_USERINTERRUPT);
    return s.callbackError;
  }
  double lpScale = 1.0;  // the costs of the LP that gave the answer are divided by this
  const LpAnswer answer =
      anyInteger && hasNoIntegerPoint(s)
          ? LpAnswer::Infeasible
          : checkedLpAnswer(s, data, lpOwner, anyInteger, set.timeLimit, set.clock, &router, lpScale);
  OsiClpSolverInterface& lp = *lpOwner;
  if (answer == LpAnswer::Infeasible) {
    raiseEvent(s, SCIP_EVENTTYPE_NODEINFEASIBLE);
    finish(s, SCIP_STATUS_INFEASIBLE);
    return s.callbackError;
  }
  if (answer == LpAnswer::Other) {
    if (s.answerNote.empty())
      s.answerNote = "no answer of the LP solver held against the problem under any of its set-ups";
    finish(s, set.stoppedOr(s, SCIP_STATUS_UNKNOWN));
    return s.callbackError;
  }
  if (answer == LpAnswer::Unbounded || rayColumn) {
    // the LP has a point that meets the rows; an integer problem needs an integer one
    finish(s, anyInteger ? unboundedIfFeasible(s, lp, set) : SCIP_STATUS_UNBOUNDED);
    return s.callbackError;
  }

  if (!anyInteger) {
    storeBest(s, lp.getColSolution());
    s.nBestSols = 1;
    s.rowPrice.assign(lp.getRowPrice(), lp.getRowPrice() + m);
    s.redCost.assign(lp.getReducedCost(), lp.getReducedCost() + n);
    for (double& d : s.rowPrice) d *= sense * lpScale;
    for (double& d : s.redCost) d *= sense * lpScale;
    s.havePrices = true;
    s.relaxation = lp.getColSolution();
    raiseEvent(s, SCIP_EVENTTYPE_NODEFEASIBLE);
    s.relaxation = nullptr;
    finish(s, s.interrupted ? SCIP_STATUS_USERINTERRUPT : SCIP_STATUS_OPTIMAL);
    return s.callbackError;
  }

  // CBC's search starts on the costs themselves (searchAgain may scale them)
  if (lpScale != 1.0)
    for (int j = 0; j < n; ++j) lp.setObjCoeff(j, data.obj[std::size_t(j)]);
  SCIP_STATUS status = search(s, lp, set, data, nullptr);
  if (status == SCIP_STATUS_INFEASIBLE) {
    // confirmed by one more solve: an integer point under the strict settings
    std::vector<double> x;
    switch (integerFeasibility(s, lp, set.left(), x)) {
      case Feasibility::No:
        break;
      case Feasibility::Yes:
        infoMsg(s, "CBC's answer \"infeasible\" was wrong; solved again from a feasible point\n");
        status = searchAgain(s, lp, set, data, x, &router,
                             "CBC called the problem infeasible, but it has an integer point: the best point found is "
                             "reported without a claim that it is optimal");
        break;
      case Feasibility::Unknown:
        status = set.stoppedOr(s, SCIP_STATUS_UNKNOWN);
        if (status == SCIP_STATUS_UNKNOWN)
          s.answerNote = !s.integralityHeld ? "CBC called the problem infeasible, but its coefficients lie too far "
                                              "apart for an integrality tolerance that keeps the rows when its "
                                              "points are rounded; not reported as infeasible"
                         : s.wideNumbers ? "CBC called the problem infeasible, but its numbers lie too far apart for a "
                                           "search that finds no integer point to prove it; not reported as infeasible"
                                         : "CBC called the problem infeasible, and no check confirmed it";
        break;
    }
  } else if (status == SCIP_STATUS_INFORUNBD) {
    status = unboundedIfFeasible(s, lp, set);
  } else if (status == SCIP_STATUS_OPTIMAL && s.best && elementRange(data) > kWideElementRange) {
    // Where the rows' coefficients lie far apart, CBC closed searches at
    // points far above the optimum (a MIP with costs of 7e10 and coefficients
    // from 1e-9 to 4e10 at 7e17, where a point of -8e16 exists): its optimum
    // counts when the two searches of searchAgain from its point confirm it.
    const std::vector<double> found(s.best->x.begin(), s.best->x.end());
    status = searchAgain(s, lp, set, data, found, &router,
                         "CBC's optimum is not confirmed where the rows' coefficients lie this far apart: the best "
                         "point found is reported without a claim that it is optimal");
  }
  // Beyond the precision of a double, agreeing searches prove nothing either:
  // on a MIP with coefficients from 3e-11 to 4e12 CBC and both searches of
  // searchAgain closed at 5.7e10 where a point of -2.6e7 meets every row
  // exactly. There an optimum comes without a claim.
  if (status == SCIP_STATUS_OPTIMAL && elementRange(data) > kUnresolvedElementRange) {
    status = SCIP_STATUS_UNKNOWN;
    s.answerNote =
        "the rows' coefficients lie further apart than a double resolves, where no search of CBC's proves an "
        "optimum: the best point found is reported without a claim that it is optimal";
  }
  // An incumbent that breaks the problem is no solution: a limit keeps its
  // status (without a solution), a claimed solution becomes a failure.
  if (!settleIncumbent(s, lp, set) && (status == SCIP_STATUS_OPTIMAL || status == SCIP_STATUS_GAPLIMIT ||
                                       status == SCIP_STATUS_SOLLIMIT || status == SCIP_STATUS_BESTSOLLIMIT)) {
    status = SCIP_STATUS_UNKNOWN;
    s.answerNote =
        "CBC's solution breaks the problem once its integer values are rounded, and no values of the "
        "continuous columns with them meet it";
  }
  if (status == SCIP_STATUS_UNKNOWN && s.answerNote.empty()) s.answerNote = "CBC's search ended without an answer";
  finish(s, status);
  if (status == SCIP_STATUS_OPTIMAL || status == SCIP_STATUS_INFEASIBLE) s.nNodesLeft = 0;
  return s.callbackError;
}

}  // namespace

extern "C" {

SCIP_RETCODE SCIPsolve(SCIP* scip) {
  if (!scip) return SCIP_INVALIDDATA;
  Scip& s = *scip;
  if (s.cbc) return SCIP_INVALIDCALL;
  switch (s.stage) {
    case SCIP_STAGE_INIT:
      return SCIP_NOPROBLEM;
    case SCIP_STAGE_SOLVED:
      return SCIP_OKAY;
    case SCIP_STAGE_PROBLEM: {
      const SCIP_RETCODE rc = SCIPtransformProb(scip);
      if (rc != SCIP_OKAY) return rc;
      break;
    }
    default:
      break;
  }
  destroy(s.best);
  s.best = nullptr;
  s.havePrices = false;
  s.answerNote.clear();
  s.callbackError = SCIP_OKAY;
  s.nNodes = s.nBestSols = 0;
  s.nNodesLeft = 0;
  s.primal = s.objsense * SCIPinfinity(scip);
  s.dual = -s.objsense * SCIPinfinity(scip);
  s.stage = SCIP_STAGE_SOLVING;
  s.timeUp = s.lpStopped = false;
  try {
    return run(s);
  } catch (const std::bad_alloc&) {
    SCIPmessagePrintError("Insufficient memory while solving\n");
    finish(s, SCIP_STATUS_UNKNOWN);
    return SCIP_NOMEMORY;
  } catch (...) {
    SCIPmessagePrintError("the LP or MIP solver failed\n");
    finish(s, SCIP_STATUS_UNKNOWN);
    return SCIP_LPERROR;
  }
}

SCIP_Longint SCIPgetNNodes(SCIP* scip) { return scip->cbc ? scip->cbc->getNodeCount() : scip->nNodes; }
int SCIPgetNNodesLeft(SCIP* scip) {
  if (scip->cbc) return scip->cbc->tree() ? scip->cbc->tree()->size() : 0;
  return scip->stage == SCIP_STAGE_SOLVING ? scip->nNodesLeft : 0;
}
SCIP_Real SCIPgetPrimalbound(SCIP* scip) {
  if (scip->stage < SCIP_STAGE_SOLVING) return scip->objsense * SCIPinfinity(scip);
  return scip->primal;
}
SCIP_Real SCIPgetDualbound(SCIP* scip) {
  if (scip->stage < SCIP_STAGE_SOLVING) return -scip->objsense * SCIPinfinity(scip);
  return scip->dual;
}
SCIP_Real SCIPgetVarSol(SCIP* scip, SCIP_VAR* var) {
  if (var->index < 0) return 0.0;
  if (scip->relaxation) return scip->relaxation[var->index];
  if (scip->best && std::size_t(var->index) < scip->best->x.size()) return scip->best->x[std::size_t(var->index)];
  return 0.0;
}
}
