/* The exported model interface of libz3rk: create a model, add variables,
 * linear constraints and an objective, and solve it.
 *
 * This header is self-contained: callers include it and link libz3rk. */
#pragma once

#include <cstddef>

#if defined(__GNUC__)
// Exports the marked functions even when the library is built with hidden default visibility. On
// compilers that don't define __GNUC__ the macro is empty and changes nothing.
#define VORPEX_EXT_API __attribute__((visibility("default")))
#else
#define VORPEX_EXT_API
#endif

namespace VORPEX_EXT {

// Declared ahead because VorpexObject::getModel() returns a reference to it before the class is
// defined.
class VorpexModel;

// The fixed int type and the explicit numbers here and in the enums below are part of the binary
// interface: renumbering an entry changes its meaning for callers compiled earlier.
enum VorpexLpAlgorithm : int {
  LPALG_AUTOMATIC = 0,
  LPALG_PRIMAL_SIMPLEX = 1,
  LPALG_DUAL_SIMPLEX = 2,
  LPALG_BARRIER = 3
};
enum DumpModelFormat : int {
  DUMPFORMAT_LP = 0,
  DUMPFORMAT_XLP = 1,
  DUMPFORMAT_MPS = 2,
  DUMPFORMAT_NL = 3,
  DUMPFORMAT_CLP = 4
};
enum VorpexSolutionStatus : int {
  SOLSTAT_OPTIMAL = 0,
  SOLSTAT_FEASIBLE = 1,
  SOLSTAT_NOSOLUTION = 2,
  SOLSTAT_INFEASIBLE = 3,
  SOLSTAT_UNBOUNDED = 4,
  SOLSTAT_CORRUPT_INPUT_DATA = 5,
  SOLSTAT_INTERNAL_ERROR = 6,
  SOLSTAT_UNKNOWN = 99
};

struct NumericTolerances {
  NumericTolerances() : feasibility(1e-6), integrality(1e-6), optimality(1e-6) {}
  double feasibility;
  double integrality;
  double optimality;
};

// Field list shared by both parameter structs; only the two time fields vary with TimeType. Its
// order is the memory layout that caller and library must agree on, so inserting or moving a field
// requires rebuilding both. A new field also needs an entry in VORPEX_EXT_PARAMETER_DEFAULTS at
// the same position, since members are initialised in declaration order and a plain one without an
// entry would start indeterminate.
#define VORPEX_EXT_PARAMETER_FIELDS(TimeType) \
  TimeType timeLimit;                         \
  TimeType reserveTime;                       \
  bool useCpuTime;                            \
  int solutionLimit;                          \
  int nodeLimit;                              \
  int memoryLimit;                            \
  const char* startSolutionFileName;          \
  VorpexLpAlgorithm lpAlgorithm;              \
  NumericTolerances tolerances;               \
  bool fuzzFilterModel;                       \
  bool fuzzFilterSolution;                    \
  bool binaryRoundModel;                      \
  int nrOfBinaryDigits;                       \
  bool verbosity;                             \
  int threads;                                \
  bool checkModel;                            \
  bool checkSolution;                         \
  bool analyseNumerics;                       \
  bool dumpModel;                             \
  DumpModelFormat dumpModelFormat;            \
  bool dumpSolution;                          \
  bool dumpNativeModel;                       \
  bool dumpNativeParameters;                  \
  bool dumpNativeSolution;                    \
  bool dumpIfFailed;

// The time limit goes through T(...): 2147483647.0 is exact in a double and equals the largest
// 32-bit int, so the conversion to int neither rounds nor overflows. startSolutionFileName is a
// bare pointer, so a caller who sets it must keep the text alive while the struct is in use.
#define VORPEX_EXT_PARAMETER_DEFAULTS(T)                                                                            \
  timeLimit(T(2147483647.0)), reserveTime(0), useCpuTime(false), solutionLimit(2147483647), nodeLimit(2147483647),  \
      memoryLimit(2147483647), startSolutionFileName(""), lpAlgorithm(LPALG_AUTOMATIC), tolerances(),               \
      fuzzFilterModel(false), fuzzFilterSolution(true), binaryRoundModel(false), nrOfBinaryDigits(20),              \
      verbosity(true), threads(1), checkModel(true), checkSolution(true), analyseNumerics(false), dumpModel(false), \
      dumpModelFormat(DUMPFORMAT_LP), dumpSolution(false), dumpNativeModel(false), dumpNativeParameters(false),     \
      dumpNativeSolution(false), dumpIfFailed(false)

// Whole-number times: assigning 0.5 to timeLimit here stores 0.
struct VorpexSolverParameters {
  VorpexSolverParameters() : VORPEX_EXT_PARAMETER_DEFAULTS(int) {}
  VORPEX_EXT_PARAMETER_FIELDS(int)
};

// Same fields with fractional times, so 0.5 stays 0.5. It is unrelated to VorpexSolverParameters
// by inheritance; the argument's type alone selects the solve() overload.
struct VorpexSolverParameters2 {
  VorpexSolverParameters2() : VORPEX_EXT_PARAMETER_DEFAULTS(double) {}
  VORPEX_EXT_PARAMETER_FIELDS(double)
};

// Returned by value from solve(). A fresh result has status SOLSTAT_UNKNOWN and zeros elsewhere,
// and an objective value of 0 can also be a genuine optimum, so read the status and nbSolutions
// before the numbers.
struct VorpexSolverResult {
  VorpexSolverResult()
      : usedRealTime(0),
        usedCpuTime(0),
        nbSolutions(0),
        nbNodes(0),
        nbNodesLeft(0),
        solutionStatus(SOLSTAT_UNKNOWN),
        objectiveValue(0),
        objectiveBound(0) {}
  double usedRealTime;
  double usedCpuTime;
  size_t nbSolutions;
  size_t nbNodes;
  size_t nbNodesLeft;
  VorpexSolutionStatus solutionStatus;
  double objectiveValue;
  double objectiveBound;
};

// Common base of variables, constraints and objectives. In these abstract classes the order of the
// virtual functions fixes the call table, so a function added in the middle breaks callers built
// against the earlier header.
class VorpexObject {
public:
  virtual const char* getName() const = 0;
  virtual VorpexModel& getModel() const = 0;
  virtual ~VorpexObject() {}
};

class VorpexVariable : public VorpexObject {
public:
  enum DomainType : int { Continuous = 0, Binary = 1, Integer = 2, SemiContinuous = 3, SemiInteger = 4 };
  virtual DomainType getDomainType() const = 0;
  virtual void setDomainType(DomainType type) = 0;
  virtual double getLowerBnd() const = 0;
  virtual double getUpperBnd() const = 0;
  virtual void setLowerBnd(double value) = 0;
  virtual void setUpperBnd(double value) = 0;
  virtual double getPrimalValue() const = 0;
  virtual void setPrimalValue(double value) = 0;
  virtual double getRCValue() const = 0;
};

class VorpexLinearConstraint : public VorpexObject {
public:
  // Shares the name Sense with the enum in VorpexObjective, and leq and Maximize are both 0. They
  // are still distinct types, so passing one for the other doesn't compile without a cast.
  enum Sense : int { leq = 0, geq = 1, equal = 2 };
  virtual Sense getSense() const = 0;
  virtual void setSense(Sense sense) = 0;
  virtual double getRhs() const = 0;
  virtual void setRhs(double value) = 0;
  virtual double getDualValue() const = 0;
  // Takes the variable by reference, so it has to be created first and the pointer from
  // createVariable() dereferenced.
  virtual void addMonom(double coefficient, VorpexVariable& variable) = 0;
  virtual void addMonom(VorpexVariable& variable) = 0;
};

class VorpexObjective : public VorpexObject {
public:
  // Maximize is 0, so a zero-initialised Sense means maximisation.
  enum Sense : int { Maximize = 0, Minimize = 1 };
  virtual Sense getSense() const = 0;
  virtual void setSense(Sense sense) = 0;
  virtual double getValue() const = 0;
  virtual void setValue(double value) = 0;
  virtual double getBound() const = 0;
  virtual void addMonom(double coefficient, VorpexVariable& variable) = 0;
  virtual void addMonom(VorpexVariable& variable) = 0;
};

// Usual order: create the variables, then the constraints and objective, add monoms to them, call
// solve(), and then read values from the objects. Keep the pointers that the create functions
// return, because the interface has no lookup by name or index.
class VorpexModel {
public:
  // Being virtual, this runs the implementing library's own code to end the model, whichever
  // module calls it.
  virtual void release() = 0;
  virtual const char* getName() const = 0;
  virtual VorpexVariable* createVariable(VorpexVariable::DomainType type, double lb, double ub, const char* name) = 0;
  virtual VorpexVariable* createVariable(VorpexVariable::DomainType type, double lb, const char* name) = 0;
  virtual VorpexVariable* createVariable(VorpexVariable::DomainType type, const char* name) = 0;
  virtual size_t getNbOfVariables() const = 0;
  virtual VorpexLinearConstraint* createLinearConstraint(VorpexLinearConstraint::Sense sense, double rhs,
                                                         const char* name) = 0;
  virtual size_t getNbOfLinearConstraints() const = 0;
  virtual VorpexObjective* createObjective(VorpexObjective::Sense sense, const char* name) = 0;
  // Sets a profile value ("section/key" or a key of section "vorpex"). Every
  // value is stored; "vorpex/sSolver" naming another back end than "scip" also
  // gets a warning, since this interface always solves with "scip" (the key
  // names the back end of component tasks only).
  virtual void addExtraParameter(const char* name, const char* value) = 0;
  virtual VorpexSolverResult solve(const VorpexSolverParameters& parameters) = 0;
  virtual ~VorpexModel() {}
};

// Adds the overload in a derived class, which leaves the call table of VorpexModel as it was for
// callers that know only that interface.
class VorpexModel2 : public VorpexModel {
public:
  using VorpexModel::solve;
  // Declaring solve() here would hide the inherited one; the using-declaration above keeps both
  // callable on a VorpexModel2.
  virtual VorpexSolverResult solve(const VorpexSolverParameters2& parameters) = 0;
};

// The hooks are plain function pointers, so a capturing lambda doesn't convert to one; state a
// hook needs travels through userData.
typedef void (*traceCallback)(int level, const char* message, const char* file, int line, void* userData);
typedef void* (*allocateCallback)(size_t size, const void* caller, void* userData);
// Receives the block's size along with its address, so a hook can pass it to an allocator that
// requires the size on release.
typedef void (*deallocateCallback)(void* block, size_t size, const void* caller, void* userData);
typedef void* (*reallocateCallback)(void* block, size_t size, const void* caller, void* userData);

}  // namespace VORPEX_EXT

extern "C" {
// C linkage gives the functions unmangled names that can be looked up at run time, and rules out
// overloads, hence the separate name for the VorpexModel2 variant. Each hook is followed by its
// own user data pointer; those are all void*, so the compiler can't notice when two of them are
// swapped.
VORPEX_EXT_API VORPEX_EXT::VorpexModel2* CreateVorpexModel2(
    const char* name, VORPEX_EXT::traceCallback traceHook, void* traceCallbackUserData,
    VORPEX_EXT::allocateCallback allocateHook, void* allocateCallbackUserData,
    VORPEX_EXT::deallocateCallback deallocateHook, void* deallocateCallbackUserData,
    VORPEX_EXT::reallocateCallback reallocateHook, void* reallocateCallbackUserData);
// Takes the same arguments but returns the base interface, through which only the solve() with int
// times can be reached.
VORPEX_EXT_API VORPEX_EXT::VorpexModel* CreateVorpexModel(
    const char* name, VORPEX_EXT::traceCallback traceHook, void* traceCallbackUserData,
    VORPEX_EXT::allocateCallback allocateHook, void* allocateCallbackUserData,
    VORPEX_EXT::deallocateCallback deallocateHook, void* deallocateCallbackUserData,
    VORPEX_EXT::reallocateCallback reallocateHook, void* reallocateCallbackUserData);

VORPEX_EXT_API const char* VorpexVariableDomainTypeToString(VORPEX_EXT::VorpexVariable::DomainType domainType);
// The result type has no enumerator for unrecognised text, so the signature offers no separate
// error signal; the same holds for the other two parsers below.
VORPEX_EXT_API VORPEX_EXT::VorpexVariable::DomainType StringToVorpexVariableDomainType(const char* pcDomainType);
VORPEX_EXT_API const char* VorpexLinearConstraintSenseToString(VORPEX_EXT::VorpexLinearConstraint::Sense sense);
VORPEX_EXT_API VORPEX_EXT::VorpexLinearConstraint::Sense StringToVorpexLinearConstraintSense(const char* pcSense);
VORPEX_EXT_API const char* VorpexObjectiveSenseToString(VORPEX_EXT::VorpexObjective::Sense sense);
VORPEX_EXT_API VORPEX_EXT::VorpexObjective::Sense StringToVorpexObjectiveSense(const char* pcSense);
}
