/*
 * Scans an optimization model for the smallest and largest absolute coefficients, bounds and
 * right-hand sides, and reports them as run information or as readable text. analyseNumerics fills
 * a NumericAnalysis, with one block for fixed and one for non-fixed variables; both reports only
 * read that result. Tables of member pointers, indexed by variable kind, let the scan and the
 * reports share the same loops. The result holds copied numbers plus pointers to the model's
 * constraints, variables and terms. Reports must therefore run while the model is alive and before
 * its terms are changed, because a growing or shrinking term vector leaves the stored term
 * pointers dangling.
 */
#include "vorpex/vorpex_numerics.h"

#include <cfloat>
#include <cmath>
#include <iomanip>
#include <sstream>

#include "core_common/CoreRunInfo.h"
#include "vorpex/vorpex_helpers.h"
#include "vorpex/vorpex_messages.h"

namespace VORPEX {

namespace {

// Same value as VORPEX_INFINITY. Bounds at or beyond it on their own side count as absent, and the
// minimum searches start from it, so any smaller value replaces it.
constexpr double INF_BOUND = 1.7976931348623153e308;

// Kind of a variable for the analysis: 0 continuous, 1 integer, 2 binary, -1 not analysed.
int kindOf(const VorpexVariable& v) {
  // The result is used directly as an index into the member-pointer tables below, so the numbers
  // and the order of the table entries must change together. Semi-continuous and semi-integer
  // variables get -1, and callers have to test for that before indexing.
  switch (v.getDomainType()) {
    case VorpexVariable::Continuous:
      return 0;
    case VorpexVariable::Integer:
      return 1;
    case VorpexVariable::Binary:
      return 2;
    default:
      return -1;
  }
}

// Entry k belongs to kind k of kindOf: continuous, integer, binary. The key arrays and label
// arrays further down follow the same order, so a new kind needs an entry in each of them.
MatrixCoeffInfo ModelInfos::*const matrixMin[] = {&ModelInfos::minCoeffContiVarInMatrixInfo,
                                                  &ModelInfos::minCoeffIntegerVarInMatrixInfo,
                                                  &ModelInfos::minCoeffBinaryVarInMatrixInfo};
MatrixCoeffInfo ModelInfos::*const matrixMax[] = {&ModelInfos::maxCoeffContiVarInMatrixInfo,
                                                  &ModelInfos::maxCoeffIntegerVarInMatrixInfo,
                                                  &ModelInfos::maxCoeffBinaryVarInMatrixInfo};
ObjectiveCoeffInfo ModelInfos::*const objMin[] = {&ModelInfos::minCoeffContiVarInObjectiveInfo,
                                                  &ModelInfos::minCoeffIntegerVarInObjectiveInfo,
                                                  &ModelInfos::minCoeffBinaryVarInObjectiveInfo};
ObjectiveCoeffInfo ModelInfos::*const objMax[] = {&ModelInfos::maxCoeffContiVarInObjectiveInfo,
                                                  &ModelInfos::maxCoeffIntegerVarInObjectiveInfo,
                                                  &ModelInfos::maxCoeffBinaryVarInObjectiveInfo};
// Bounds have no binary entry. Index 2 would read past the end, which is why the bound pass admits
// kinds 0 and 1 only.
BoundInfo ModelInfos::*const boundMin[] = {&ModelInfos::minContiVarBoundInfo, &ModelInfos::minIntegerVarBoundInfo};
BoundInfo ModelInfos::*const boundMax[] = {&ModelInfos::maxContiVarBoundInfo, &ModelInfos::maxIntegerVarBoundInfo};

// An entry counts as found only when every object that the text report dereferences is there. The
// check itself reads through pMonom, so even the run-information report, which emits nothing but
// numbers, needs the terms to be still in place.
bool defined(const MatrixCoeffInfo& i) { return i.pConstr && i.pMonom && i.pMonom->pVar; }
bool defined(const ObjectiveCoeffInfo& i) { return i.pMonom && i.pMonom->pVar; }
bool defined(const BoundInfo& i) { return i.pVar != nullptr; }
bool defined(const RhsInfo& i) { return i.pConstr != nullptr; }
// One overload per record type gives the templates below a common way to read the number, whatever
// the field is called. Right-hand sides have none because they are reported outside those
// templates.
double valueOf(const MatrixCoeffInfo& i) { return i.absCoeff; }
double valueOf(const ObjectiveCoeffInfo& i) { return i.absCoeff; }
double valueOf(const BoundInfo& i) { return i.absBound; }

}  // namespace

// Makes three passes: active constraints (right-hand sides and matrix terms), objective terms,
// then the bounds of active variables. Comparisons are strict, so among equal values the one met
// first stays as the recorded example.
NumericAnalysis analyseNumerics(const VorpexModel& model) {
  VorpexMessage(CORE::MSGMGR_DEBUG_LEVEL) << L"analysing model numerics";
  NumericAnalysis a;
  for (auto it = model.activeConstraints(); it.ok(); ++it) {
    // The sign is dropped and zeros are skipped, so right-hand sides -4, 0 and 10 give a smallest
    // value of 4 and a largest of 10.
    const double r = std::fabs(it->getRhs());
    if (r != 0) {
      if (a.minRhsInfo.pConstr == nullptr || a.minRhsInfo.absRhs == 0 || r < a.minRhsInfo.absRhs)
        a.minRhsInfo = {r, &*it};
      if (r > a.maxRhsInfo.absRhs) a.maxRhsInfo = {r, &*it};
    }
    for (const VorpexMonom& m : it->getMonoms()) {
      // Skipping zeros here is what lets an absCoeff of 0 mean "nothing recorded yet" in the
      // minimum test below.
      if (m.coefficient == 0 || !m.pVar) continue;
      const int k = kindOf(*m.pVar);
      if (k < 0) continue;
      // A reference, not a copy: the updates through mn and mx must land in the result that is
      // returned.
      ModelInfos& block = IsFixed(*m.pVar) ? a.fixedVariableInfos : a.freeVariableInfos;
      const double c = std::fabs(m.coefficient);
      MatrixCoeffInfo& mn = block.*matrixMin[k];
      MatrixCoeffInfo& mx = block.*matrixMax[k];
      // For one kind with coefficients -3, 0 and 0.5, the first term sets both records to 3, the
      // zero is skipped, and 0.5 replaces only the smallest, leaving 0.5 and 3. The address of the
      // term is stored, which works because getMonoms returns a reference to the constraint's own
      // vector.
      if (mn.absCoeff == 0 || c < mn.absCoeff) mn = {c, &*it, &m};
      if (c > mx.absCoeff) mx = {c, &*it, &m};
    }
  }
  // A model without an objective leaves the objective records untouched, and the reports then find
  // nothing defined in them.
  if (const VorpexObjective* obj = model.getObjective()) {
    for (const VorpexMonom& m : obj->getMonoms()) {
      if (m.coefficient == 0 || !m.pVar) continue;
      const int k = kindOf(*m.pVar);
      if (k < 0) continue;
      ModelInfos& block = IsFixed(*m.pVar) ? a.fixedVariableInfos : a.freeVariableInfos;
      const double c = std::fabs(m.coefficient);
      ObjectiveCoeffInfo& mn = block.*objMin[k];
      ObjectiveCoeffInfo& mx = block.*objMax[k];
      if (mn.absCoeff == 0 || c < mn.absCoeff) mn = {c, &m};
      if (c > mx.absCoeff) mx = {c, &m};
    }
  }
  for (auto it = model.activeVariables(); it.ok(); ++it) {
    const int k = kindOf(*it);
    // Binary variables are left out along with the kinds that are not analysed, in line with the
    // two-entry bound tables.
    if (k != 0 && k != 1) continue;
    ModelInfos& block = IsFixed(*it) ? a.fixedVariableInfos : a.freeVariableInfos;
    // An infinite bound is turned into 0 and so shares the path of a zero bound: the tests for l >
    // 0 and u > 0 ignore both.
    const double l = it->getLowerBnd() > -INF_BOUND ? std::fabs(it->getLowerBnd()) : 0.0;
    const double u = it->getUpperBnd() < INF_BOUND ? std::fabs(it->getUpperBnd()) : 0.0;
    BoundInfo& mn = block.*boundMin[k];
    BoundInfo& mx = block.*boundMax[k];
    // Both bounds compete for both records. Bounds [-2, 10] give l = 2 and u = 10, so the smallest
    // becomes 2 and the largest 10; [-5, infinity) gives 5 for both.
    if (l > 0 && (mn.absBound == 0 || l < mn.absBound)) mn = {l, &*it};
    if (u > 0 && (mn.absBound == 0 || u < mn.absBound)) mn = {u, &*it};
    if (u > mx.absBound) mx = {u, &*it};
    if (l > mx.absBound) mx = {l, &*it};
  }
  return a;
}

// ------------------------------------------------------------------ run information

namespace {
using CORE::RunInfoType;
struct KindKeys {
  const RunInfoType* biggest;
  const RunInfoType* smallest;
};

// Adds the largest and smallest value of each kind, then the extremes over all kinds. N is deduced
// from all three arrays, so tables and keys of different lengths do not compile; their order,
// however, is not checked.
template <class Info, std::size_t N>
void reportGroup(CORE::CoreRunInformationManager& ri, const ModelInfos& block, Info ModelInfos::*const (&mins)[N],
                 Info ModelInfos::*const (&maxs)[N], const KindKeys (&keys)[N], KindKeys overall) {
  double runMax = 0.0, runMin = INF_BOUND;
  for (std::size_t k = 0; k < N; ++k) {
    const Info& mn = block.*mins[k];
    const Info& mx = block.*maxs[k];
    if (!defined(mn) || !defined(mx)) continue;
    ri.add(*keys[k].biggest, CORE::CoreDouble(valueOf(mx)));
    ri.add(*keys[k].smallest, CORE::CoreDouble(valueOf(mn)));
    runMax = std::max(runMax, valueOf(mx));
    runMin = std::min(runMin, valueOf(mn));
  }
  // With no kind defined, runMax is still 0 and runMin still INF_BOUND, so the overall entries are
  // left out instead of reporting the start values. With integers at 2 to 8 and binaries at 1 to
  // 5, they are 8 and 1.
  if (runMax >= runMin) {
    ri.add(*overall.biggest, CORE::CoreDouble(runMax));
    ri.add(*overall.smallest, CORE::CoreDouble(runMin));
  }
}
}  // namespace

void reportNumericAnalysisToRunInfo(const NumericAnalysis& a) {
  using namespace CORE;
  CoreRunInformationManager& ri = CoreSession::getSession().getSessionSingleton<CoreRunInformationManager>();
  const KindKeys matrixFree[] = {
      {&riMax_fVorpex_BiggestMatrixCoefficientContinuousVar, &riMin_fVorpex_SmallestMatrixCoefficientContinuousVar},
      {&riMax_fVorpex_BiggestMatrixCoefficientIntegerVar, &riMin_fVorpex_SmallestMatrixCoefficientIntegerVar},
      {&riMax_fVorpex_BiggestMatrixCoefficientBinaryVar, &riMin_fVorpex_SmallestMatrixCoefficientBinaryVar}};
  const KindKeys matrixFixed[] = {
      {&riMax_fVorpex_BiggestMatrixCoefficientFixedContinuousVar,
       &riMin_fVorpex_SmallestMatrixCoefficientFixedContinuousVar},
      {&riMax_fVorpex_BiggestMatrixCoefficientFixedIntegerVar, &riMin_fVorpex_SmallestMatrixCoefficientFixedIntegerVar},
      {&riMax_fVorpex_BiggestMatrixCoefficientFixedBinaryVar, &riMin_fVorpex_SmallestMatrixCoefficientFixedBinaryVar}};
  const KindKeys objFree[] = {
      {&riMax_fVorpex_BiggestObjectiveCoefficientContinuousVar,
       &riMin_fVorpex_SmallestObjectiveCoefficientContinuousVar},
      {&riMax_fVorpex_BiggestObjectiveCoefficientIntegerVar, &riMin_fVorpex_SmallestObjectiveCoefficientIntegerVar},
      {&riMax_fVorpex_BiggestObjectiveCoefficientBinaryVar, &riMin_fVorpex_SmallestObjectiveCoefficientBinaryVar}};
  const KindKeys objFixed[] = {{&riMax_fVorpex_BiggestObjectiveCoefficientFixedContinuousVar,
                                &riMin_fVorpex_SmallestObjectiveCoefficientFixedContinuousVar},
                               {&riMax_fVorpex_BiggestObjectiveCoefficientFixedIntegerVar,
                                &riMin_fVorpex_SmallestObjectiveCoefficientFixedIntegerVar},
                               {&riMax_fVorpex_BiggestObjectiveCoefficientFixedBinaryVar,
                                &riMin_fVorpex_SmallestObjectiveCoefficientFixedBinaryVar}};
  const KindKeys boundFree[] = {
      {&riMax_fVorpex_BiggestFiniteNonZeroBoundContinuousVar, &riMin_fVorpex_SmallestFiniteNonZeroBoundContinuousVar},
      {&riMax_fVorpex_BiggestFiniteNonZeroBoundIntegerVar, &riMin_fVorpex_SmallestFiniteNonZeroBoundIntegerVar}};
  const KindKeys boundFixed[] = {{&riMax_fVorpex_BiggestFiniteNonZeroBoundFixedContinuousVar,
                                  &riMin_fVorpex_SmallestFiniteNonZeroBoundFixedContinuousVar},
                                 {&riMax_fVorpex_BiggestFiniteNonZeroBoundFixedIntegerVar,
                                  &riMin_fVorpex_SmallestFiniteNonZeroBoundFixedIntegerVar}};
  reportGroup(ri, a.freeVariableInfos, matrixMin, matrixMax, matrixFree,
              {&riMax_fVorpex_BiggestMatrixCoefficient, &riMin_fVorpex_SmallestMatrixCoefficient});
  reportGroup(ri, a.fixedVariableInfos, matrixMin, matrixMax, matrixFixed,
              {&riMax_fVorpex_BiggestMatrixCoefficientFixedVar, &riMin_fVorpex_SmallestMatrixCoefficientFixedVar});
  reportGroup(ri, a.freeVariableInfos, objMin, objMax, objFree,
              {&riMax_fVorpex_BiggestObjectiveCoefficient, &riMin_fVorpex_SmallestObjectiveCoefficient});
  reportGroup(
      ri, a.fixedVariableInfos, objMin, objMax, objFixed,
      {&riMax_fVorpex_BiggestObjectiveCoefficientFixedVar, &riMin_fVorpex_SmallestObjectiveCoefficientFixedVar});
  reportGroup(ri, a.freeVariableInfos, boundMin, boundMax, boundFree,
              {&riMax_fVorpex_BiggestFiniteNonZeroBound, &riMin_fVorpex_SmallestFiniteNonZeroBound});
  reportGroup(ri, a.fixedVariableInfos, boundMin, boundMax, boundFixed,
              {&riMax_fVorpex_BiggestFiniteNonZeroBoundFixedVar, &riMin_fVorpex_SmallestFiniteNonZeroBoundFixedVar});
  if (defined(a.minRhsInfo) && defined(a.maxRhsInfo)) {
    ri.add(riMax_fVorpex_BiggestConstraintRHS, CoreDouble(a.maxRhsInfo.absRhs));
    ri.add(riMin_fVorpex_SmallestConstraintRHS, CoreDouble(a.minRhsInfo.absRhs));
  }
}

// ------------------------------------------------------------------ trace

namespace {

// Builds the text in a stream member that is never reset, so each instance is good for one call; a
// second call would return the first text followed by another copy. It keeps a reference to the
// analysis, which must outlive it.
class NumericAnalysisReporterToTrace {
public:
  explicit NumericAnalysisReporterToTrace(const NumericAnalysis& a) : m_analysis(a) {}

  std::wstring operator()() {
    reportRanges();
    static const wchar_t* const coeffBig[] = {L"\n  biggest  continuous variable coefficient: ",
                                              L"\n  biggest  integer variable coefficient:    ",
                                              L"\n  biggest  binary variable coefficient:     "};
    static const wchar_t* const coeffSmall[] = {L"\n  smallest continuous variable coefficient: ",
                                                L"\n  smallest integer variable coefficient:    ",
                                                L"\n  smallest binary variable coefficient:     "};
    static const wchar_t* const boundBig[] = {L"\n  biggest  continuous variable bound: ",
                                              L"\n  biggest  integer variable bound:    "};
    static const wchar_t* const boundSmall[] = {L"\n  smallest continuous variable bound: ",
                                                L"\n  smallest integer variable bound:    "};
    section(L"\nObjective coefficients of non-fixed variables:", m_analysis.freeVariableInfos, objMin, objMax, coeffBig,
            coeffSmall, [this](const ObjectiveCoeffInfo& i) { m_text << L" " << *i.pMonom->pVar; });
    section(L"\nObjective coefficients of fixed variables:", m_analysis.fixedVariableInfos, objMin, objMax, coeffBig,
            coeffSmall, [this](const ObjectiveCoeffInfo& i) {
              // Names and bounds are read from the variable when the text is made, while the
              // coefficient was copied during the analysis. A bound changed in between shows up
              // here with its new value.
              m_text << L" " << *i.pMonom->pVar << L" with fixed value " << i.pMonom->pVar->getLowerBnd();
            });
    section(L"\nMatrix coefficients of non-fixed variables:", m_analysis.freeVariableInfos, matrixMin, matrixMax,
            coeffBig, coeffSmall,
            [this](const MatrixCoeffInfo& i) { m_text << L" " << *i.pMonom->pVar << L" in " << *i.pConstr; });
    section(L"\nMatrix coefficients of fixed variables:", m_analysis.fixedVariableInfos, matrixMin, matrixMax, coeffBig,
            coeffSmall, [this](const MatrixCoeffInfo& i) {
              m_text << L" " << *i.pMonom->pVar << L" with fixed value " << i.pMonom->pVar->getLowerBnd() << L" in "
                     << *i.pConstr;
            });
    section(L"\nFinite non-zero bounds of non-fixed variables:", m_analysis.freeVariableInfos, boundMin, boundMax,
            boundBig, boundSmall, [this](const BoundInfo& i) {
              m_text << L" of " << *i.pVar << L" [" << i.pVar->getLowerBnd() << L", " << i.pVar->getUpperBnd() << L"]";
            });
    section(L"\nFinite non-zero bounds of fixed variables:", m_analysis.fixedVariableInfos, boundMin, boundMax,
            boundBig, boundSmall, [this](const BoundInfo& i) {
              m_text << L" of " << *i.pVar << L" with fixed value " << i.pVar->getLowerBnd();
            });
    if (defined(m_analysis.minRhsInfo) && defined(m_analysis.maxRhsInfo)) {
      m_text << L"\nConstraint right-hand sides (rhs):";
      // A field width applies to the next output only, so setw is repeated before each number.
      m_text << L"\n  biggest  rhs: " << std::setw(m_width) << m_analysis.maxRhsInfo.absRhs << L" of "
             << *m_analysis.maxRhsInfo.pConstr;
      m_text << L"\n  smallest rhs: " << std::setw(m_width) << m_analysis.minRhsInfo.absRhs << L" of "
             << *m_analysis.minRhsInfo.pConstr;
      m_text << L"\n";
    }
    return m_text.str();
  }

private:
  // Merges the kinds of one block into a single interval: continuous 0.5 to 3 and integer 1 to 40
  // print as 0.5, 40. The label already contains the opening bracket. If no kind has a value, the
  // whole line is dropped.
  template <class Info, std::size_t N>
  void range(const wchar_t* label, const ModelInfos& block, Info ModelInfos::*const (&mins)[N],
             Info ModelInfos::*const (&maxs)[N]) {
    double lo = INF_BOUND, hi = -DBL_MAX;
    for (std::size_t k = 0; k < N; ++k) {
      if (defined(block.*mins[k])) lo = std::min(lo, valueOf(block.*mins[k]));
      if (defined(block.*maxs[k])) hi = std::max(hi, valueOf(block.*maxs[k]));
    }
    if (lo < INF_BOUND || hi > -DBL_MAX) m_text << label << lo << L", " << hi << L"]";
  }
  void reportRanges() {
    range(L"\nAbsolute objective range of non-fixed variables: [", m_analysis.freeVariableInfos, objMin, objMax);
    range(L"\nAbsolute objective range of     fixed variables: [", m_analysis.fixedVariableInfos, objMin, objMax);
    range(L"\nAbsolute matrix range of non-fixed variables:    [", m_analysis.freeVariableInfos, matrixMin, matrixMax);
    range(L"\nAbsolute matrix range of     fixed variables:    [", m_analysis.fixedVariableInfos, matrixMin, matrixMax);
    range(L"\nAbsolute bounds range of non-fixed variables:    [", m_analysis.freeVariableInfos, boundMin, boundMax);
    range(L"\nAbsolute bounds range of     fixed variables:    [", m_analysis.fixedVariableInfos, boundMin, boundMax);
    if (defined(m_analysis.minRhsInfo) && defined(m_analysis.maxRhsInfo))
      m_text << L"\nAbsolute constraint right-hand side (rhs) range: [" << m_analysis.minRhsInfo.absRhs << L", "
             << m_analysis.maxRhsInfo.absRhs << L"]";
    m_text << L"\n";
  }
  // Unlike a range line, the header is printed even when nothing was found, followed by "none".
  // The label arrays arrive as plain pointers without a checked length, so the caller must pass at
  // least N labels in kind order. The callback appends the owner of the value right behind the
  // number.
  template <class Info, std::size_t N, class Objects>
  void section(const wchar_t* header, const ModelInfos& block, Info ModelInfos::*const (&mins)[N],
               Info ModelInfos::*const (&maxs)[N], const wchar_t* const* big, const wchar_t* const* small,
               Objects objects) {
    m_text << header;
    bool any = false;
    for (std::size_t k = 0; k < N; ++k) {
      const Info& mn = block.*mins[k];
      const Info& mx = block.*maxs[k];
      if (!defined(mn) || !defined(mx)) continue;
      any = true;
      m_text << big[k] << std::setw(m_width) << valueOf(mx);
      objects(mx);
      m_text << small[k] << std::setw(m_width) << valueOf(mn);
      objects(mn);
    }
    if (!any) m_text << L" none";
    m_text << L"\n";
  }

  const NumericAnalysis& m_analysis;
  const int m_width = 20;
  std::wostringstream m_text;
};

}  // namespace

CoreString numericAnalysisText(const NumericAnalysis& analysis) {
  // The reporter is a temporary that lives until the end of this statement; the returned string is
  // a copy, so nothing refers to its stream afterwards.
  const std::wstring t = NumericAnalysisReporterToTrace(analysis)();
  return CoreString(t.begin(), t.end());
}

// The text names variables and constraints of the model, so this has to be called before any of
// the recorded objects is destroyed.
void reportNumericAnalysisToTrace(const NumericAnalysis& analysis) {
  VorpexMessage(CORE::MSGMGR_INFO_LEVEL) << L"Model numerics:\n" << numericAnalysisText(analysis);
}

}  // namespace VORPEX
