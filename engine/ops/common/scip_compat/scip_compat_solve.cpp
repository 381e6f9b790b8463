// SCIPsolve of the layer: the root LP with Clp, then CBC's branch and bound
// for problems with integer variables. Node and LP events reach the event
// handlers through a CbcEventHandler; an interrupt stops CBC at its next node.
#include <CbcEventHandler.hpp>
#include <CbcModel.hpp>
#include <CbcTree.hpp>
#include <CoinMessageHandler.hpp>
#include <CoinPackedMatrix.hpp>
#include <OsiClpSolverInterface.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

#include "scip_compat/scip_compat_internal.h"

using namespace scip_compat;

namespace {

double wallNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
double cpuNow() { return double(std::clock()) / CLOCKS_PER_SEC; }

// Solver output of CBC and Clp, line by line, to the instance's message handler.
class OutputRouter : public CoinMessageHandler {
 public:
  explicit OutputRouter(Scip& s) : m_scip(s) {}
  OutputRouter(const OutputRouter&) = default;
  int print() override {
    std::string line(messageBuffer());
    line += '\n';
    infoText(m_scip, line.c_str());
    return 0;
  }
  CoinMessageHandler* clone() const override { return new OutputRouter(*this); }

 private:
  Scip& m_scip;
};

struct Clock {
  bool wall;
  double start;
  double elapsed() const { return (wall ? wallNow() : cpuNow()) - start; }
};

// The instance's best solution from values in the layer's variable order.
void storeBest(Scip& s, const double* x, double obj) {
  if (!s.best) s.best = make<SCIP_Sol>();
  s.best->partial = false;
  s.best->x.assign(x, x + s.vars.size());
  s.best->obj = obj;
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
      storeBest(s, m->bestSolution(), m_sense * m->getObjValue());
      s.nBestSols += sols - m_lastSolutions;
    }
    m_lastSolutions = sols;
    s.nNodes = m->getNodeCount();
    s.nNodesLeft = m->tree() ? m->tree()->size() : 0;
    s.relaxation = m->solver()->getColSolution();
    s.primal = m->bestSolution() ? m_sense * m->getObjValue() : m_sense * realParam(s, "numerics/infinity");
    s.dual = m_sense * m->getBestPossibleObjValue();
    if (!s.interrupted)
      raiseEvent(s, newSolution ? SCIP_EVENTTYPE_NODEFEASIBLE : SCIP_EVENTTYPE_NODEBRANCHED);
    s.relaxation = nullptr;
    if (s.interrupted) return stop;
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

// Completes a partial solution: its values fix their variables (integers
// rounded), an LP gives the others. Returns whether a solution that is
// integral on every integer variable came out.
bool completeStart(const Scip& s, const OsiClpSolverInterface& lp, const SCIP_Sol& start, double intTol,
                   std::vector<double>& x) {
  std::unique_ptr<OsiClpSolverInterface> copy(dynamic_cast<OsiClpSolverInterface*>(lp.clone()));
  copy->messageHandler()->setLogLevel(0);
  const int n = int(s.vars.size());
  for (int j = 0; j < n; ++j) {
    double v = start.x[std::size_t(j)];
    if (std::isnan(v)) continue;
    if (s.vars[std::size_t(j)]->type != SCIP_VARTYPE_CONTINUOUS) v = std::round(v);
    v = std::max(copy->getColLower()[j], std::min(copy->getColUpper()[j], v));
    copy->setColBounds(j, v, v);
  }
  copy->resolve();
  if (!copy->isProvenOptimal()) return false;
  x.assign(copy->getColSolution(), copy->getColSolution() + n);
  for (int j = 0; j < n; ++j)
    if (s.vars[std::size_t(j)]->type != SCIP_VARTYPE_CONTINUOUS) {
      const double r = std::round(x[std::size_t(j)]);
      if (std::fabs(x[std::size_t(j)] - r) > intTol) return false;
      x[std::size_t(j)] = r;
    }
  return true;
}

// Feasibility of an integer problem whose relaxation is unbounded: with a
// zero objective, any solution proves it unbounded (rational data).
SCIP_STATUS unboundedOrInfeasible(const OsiClpSolverInterface& lp, double seconds) {
  std::unique_ptr<OsiClpSolverInterface> copy(dynamic_cast<OsiClpSolverInterface*>(lp.clone()));
  for (int j = 0; j < copy->getNumCols(); ++j) copy->setObjCoeff(j, 0.0);
  copy->messageHandler()->setLogLevel(0);
  copy->initialSolve();
  if (copy->isProvenPrimalInfeasible()) return SCIP_STATUS_INFEASIBLE;
  CbcModel feas(*copy);
  feas.setLogLevel(0);
  feas.messageHandler()->setLogLevel(0);
  feas.setMaximumSeconds(std::max(0.0, seconds));
  feas.setMaximumSolutions(1);
  feas.branchAndBound();
  if (feas.bestSolution()) return SCIP_STATUS_UNBOUNDED;
  if (feas.isProvenInfeasible()) return SCIP_STATUS_INFEASIBLE;
  return SCIP_STATUS_INFORUNBD;
}

void finish(Scip& s, SCIP_STATUS status) {
  s.status = status;
  const double inf = realParam(s, "numerics/infinity");
  switch (status) {
    case SCIP_STATUS_OPTIMAL:
    case SCIP_STATUS_INFEASIBLE:
    case SCIP_STATUS_UNBOUNDED:
    case SCIP_STATUS_INFORUNBD: s.stage = SCIP_STAGE_SOLVED; break;
    default: s.stage = SCIP_STAGE_SOLVING; break;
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

SCIP_RETCODE run(Scip& s) {
  const Clock clock{intParam(s, "timing/clocktype") == 2, intParam(s, "timing/clocktype") == 2 ? wallNow() : cpuNow()};
  const double wall0 = wallNow();
  struct SecondsGuard {
    Scip& s;
    double w0;
    ~SecondsGuard() { s.solveSeconds = wallNow() - w0; }
  } secondsGuard{s, wall0};

  const double inf = realParam(s, "numerics/infinity");
  const double timeLimit = realParam(s, "limits/time");
  const double softTime = realParam(s, "limits/softtime");
  const int n = int(s.vars.size()), m = int(s.conss.size());
  const int sense = s.objsense;
  const long long verb = s.msg && !s.msg->quiet ? intParam(s, "display/verblevel") : 0;

  if (timeLimit <= 0.0) {
    finish(s, SCIP_STATUS_TIMELIMIT);
    return SCIP_OKAY;
  }

  // rows, duplicate columns of a row summed
  const std::size_t M = std::size_t(m), N = std::size_t(n);
  std::vector<CoinBigIndex> starts(M + 1, 0);
  std::vector<int> lengths(M, 0), index;
  std::vector<double> elements;
  std::vector<int> slot(N, -1);
  std::vector<double> rowLo(M), rowUp(M);
  for (int r = 0; r < m; ++r) {
    const SCIP_Cons& c = *s.conss[std::size_t(r)];
    const std::size_t first = index.size();
    for (std::size_t k = 0; k < c.vars.size(); ++k) {
      const int j = c.vars[k]->index;
      if (slot[std::size_t(j)] >= 0) {
        elements[std::size_t(slot[std::size_t(j)])] += c.vals[k];
      } else {
        slot[std::size_t(j)] = int(index.size());
        index.push_back(j);
        elements.push_back(c.vals[k]);
      }
    }
    for (std::size_t k = first; k < index.size(); ++k) slot[std::size_t(index[k])] = -1;
    starts[std::size_t(r)] = CoinBigIndex(first);
    lengths[std::size_t(r)] = int(index.size() - first);
    starts[std::size_t(r) + 1] = CoinBigIndex(index.size());
    rowLo[std::size_t(r)] = toCoin(c.lhs, inf);
    rowUp[std::size_t(r)] = toCoin(c.rhs, inf);
  }
  CoinPackedMatrix matrix(false, n, m, CoinBigIndex(index.size()), elements.data(), index.data(), starts.data(),
                          lengths.data());
  std::vector<double> colLo(N), colUp(N), obj(N);
  bool anyInteger = false;
  for (int j = 0; j < n; ++j) {
    const SCIP_Var& v = *s.vars[std::size_t(j)];
    colLo[std::size_t(j)] = toCoin(v.lb, inf);
    colUp[std::size_t(j)] = toCoin(v.ub, inf);
    obj[std::size_t(j)] = sense * v.obj;  // CBC and Clp minimize
    anyInteger = anyInteger || v.type != SCIP_VARTYPE_CONTINUOUS;
  }

  OutputRouter router(s);
  router.setLogLevel(verb >= 5 ? 1 : 0);
  OsiClpSolverInterface lp;
  lp.passInMessageHandler(&router);
  lp.loadProblem(matrix, colLo.data(), colUp.data(), obj.data(), rowLo.data(), rowUp.data());
  lp.setDblParam(OsiPrimalTolerance, realParam(s, "numerics/lpfeastol"));
  lp.setDblParam(OsiDualTolerance, realParam(s, "numerics/dualfeastol"));
  if (intParam(s, "lp/scaling") == 0) lp.setHintParam(OsiDoScale, false, OsiHintDo);
  char alg = 's';
  SCIPgetCharParam(&s, "lp/initalgorithm", &alg);
  if (alg == 'p') lp.setHintParam(OsiDoDualInInitial, false, OsiHintDo);
  lp.getModelPtr()->setMaximumSeconds(std::max(0.01, timeLimit - clock.elapsed()));
  lp.initialSolve();

  s.nNodes = 1;
  s.dual = lp.isProvenOptimal() ? sense * lp.getObjValue() : s.dual;
  s.relaxation = lp.getColSolution();
  raiseEvent(s, SCIP_EVENTTYPE_FIRSTLPSOLVED);
  s.relaxation = nullptr;
  if (s.interrupted) {
    finish(s, SCIP_STATUS_USERINTERRUPT);
    return s.callbackError;
  }
  if (lp.isProvenPrimalInfeasible()) {
    raiseEvent(s, SCIP_EVENTTYPE_NODEINFEASIBLE);
    finish(s, SCIP_STATUS_INFEASIBLE);
    return s.callbackError;
  }
  if (lp.isProvenDualInfeasible()) {
    finish(s, anyInteger ? unboundedOrInfeasible(lp, timeLimit - clock.elapsed()) : SCIP_STATUS_UNBOUNDED);
    return s.callbackError;
  }
  if (!lp.isProvenOptimal()) {
    finish(s, clock.elapsed() >= timeLimit ? SCIP_STATUS_TIMELIMIT : SCIP_STATUS_UNKNOWN);
    return s.callbackError;
  }

  if (!anyInteger) {
    storeBest(s, lp.getColSolution(), sense * lp.getObjValue());
    s.nBestSols = 1;
    s.rowPrice.assign(lp.getRowPrice(), lp.getRowPrice() + m);
    s.redCost.assign(lp.getReducedCost(), lp.getReducedCost() + n);
    for (double& d : s.rowPrice) d *= sense;
    for (double& d : s.redCost) d *= sense;
    s.havePrices = true;
    s.relaxation = lp.getColSolution();
    raiseEvent(s, SCIP_EVENTTYPE_NODEFEASIBLE);
    s.relaxation = nullptr;
    finish(s, s.interrupted ? SCIP_STATUS_USERINTERRUPT : SCIP_STATUS_OPTIMAL);
    return s.callbackError;
  }

  for (int j = 0; j < n; ++j)
    if (s.vars[std::size_t(j)]->type != SCIP_VARTYPE_CONTINUOUS) lp.setInteger(j);
  CbcModel model(lp);
  model.passInMessageHandler(&router);
  model.setLogLevel(verb >= 5 ? 2 : verb >= 4 ? 1 : 0);
  model.solver()->messageHandler()->setLogLevel(0);
  const long long freq = intParam(s, "display/freq");
  if (freq > 0) model.setPrintFrequency(int(std::min<long long>(freq, 1000000000)));
  model.setUseElapsedTime(clock.wall);
  model.setMaximumSeconds(std::max(0.0, timeLimit - clock.elapsed()));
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
  if (absGap > 0) model.setAllowableGap(absGap);
  const double feastol = realParam(s, "numerics/feastol");
  model.setIntegerTolerance(std::max(feastol, 1e-9));

  // start solutions: the best completed one becomes the first incumbent
  long long startSolutions = 0;
  {
    std::vector<double> x, bestX;
    double bestObj = COIN_DBL_MAX;
    for (const SCIP_SOL* start : s.startSols)
      if (completeStart(s, lp, *start, model.getIntegerTolerance(), x)) {
        double value = 0.0;
        for (int j = 0; j < n; ++j) value += obj[std::size_t(j)] * x[std::size_t(j)];
        if (value < bestObj) {
          bestObj = value;
          bestX = x;
        }
      }
    if (!bestX.empty()) {
      model.setBestSolution(bestX.data(), n, bestObj, true);
      if (model.bestSolution()) {
        storeBest(s, model.bestSolution(), sense * model.getObjValue());
        startSolutions = 1;
      }
    }
  }
  s.nBestSols = startSolutions;

  NodeEvents events(s, clock, softTime, sense);
  model.passInEventHandler(&events);
  s.cbc = &model;
  struct CbcGuard {
    Scip& s;
    ~CbcGuard() { s.cbc = nullptr; }
  } cbcGuard{s};
  model.branchAndBound();
  const NodeEvents* used = dynamic_cast<const NodeEvents*>(model.getEventHandler());
  const bool softStopped = used && used->softStopped;
  const bool rootOnly = !used || used->nodeEvents == 0;

  s.nNodes = std::max<long long>(model.getNodeCount(), 1);
  if (model.tree() && model.tree()->size() > 0) s.nNodesLeft = model.tree()->size();
  if (model.bestSolution()) {
    storeBest(s, model.bestSolution(), sense * model.getObjValue());
    s.nBestSols = std::max<long long>(s.nBestSols, std::max(1, model.getSolutionCount()));
  }
  s.dual = sense * model.getBestPossibleObjValue();
  if (rootOnly && !s.interrupted) {
    // CBC settled the problem at the root without a node of its own: the root
    // node is reported as solved.
    s.primal = s.best ? s.best->obj : sense * inf;
    raiseEvent(s, s.best ? SCIP_EVENTTYPE_NODEFEASIBLE : SCIP_EVENTTYPE_NODEINFEASIBLE);
  }

  SCIP_STATUS status = SCIP_STATUS_UNKNOWN;
  if (s.interrupted) {
    status = SCIP_STATUS_USERINTERRUPT;
  } else if (softStopped) {
    status = SCIP_STATUS_TIMELIMIT;
  } else if (model.isProvenOptimal() && s.best) {
    status = SCIP_STATUS_OPTIMAL;
    const double p = s.best->obj, d = s.dual;
    const double relGap = std::fabs(p - d) / std::max({std::fabs(p), std::fabs(d), 1e-9});
    if (std::fabs(d) < inf && relGap > 1e-9 && std::fabs(p - d) > 1e-9 && (gap > 0 || absGap > 0))
      status = SCIP_STATUS_GAPLIMIT;
  } else if (model.isProvenInfeasible() || (model.isProvenOptimal() && !s.best)) {
    status = SCIP_STATUS_INFEASIBLE;
  } else if (model.isNodeLimitReached()) {
    status = (totalNodes >= 0 && totalNodes == nodeLimit && (nodes < 0 || totalNodes < nodes))
                 ? SCIP_STATUS_TOTALNODELIMIT
                 : SCIP_STATUS_NODELIMIT;
  } else if (model.isSecondsLimitReached()) {
    status = SCIP_STATUS_TIMELIMIT;
  } else if (model.isSolutionLimitReached()) {
    status = (bestSols >= 0 && bestSols == solLimit) ? SCIP_STATUS_BESTSOLLIMIT : SCIP_STATUS_SOLLIMIT;
  } else if (model.secondaryStatus() == 2) {
    status = SCIP_STATUS_GAPLIMIT;
  } else if (model.isProvenDualInfeasible()) {
    status = SCIP_STATUS_INFORUNBD;
  }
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
    case SCIP_STAGE_INIT: return SCIP_NOPROBLEM;
    case SCIP_STAGE_SOLVED: return SCIP_OKAY;
    case SCIP_STAGE_PROBLEM: {
      const SCIP_RETCODE rc = SCIPtransformProb(scip);
      if (rc != SCIP_OKAY) return rc;
      break;
    }
    default: break;
  }
  destroy(s.best);
  s.best = nullptr;
  s.havePrices = false;
  s.callbackError = SCIP_OKAY;
  s.nNodes = s.nBestSols = 0;
  s.nNodesLeft = 0;
  s.primal = s.objsense * SCIPinfinity(scip);
  s.dual = -s.objsense * SCIPinfinity(scip);
  s.stage = SCIP_STAGE_SOLVING;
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
