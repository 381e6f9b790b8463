// Area methods of the exponential-smoothing family: fixed smoothing (single,
// double, triple, Brown) in all their forms, the automatic forecast
// smoothing (one series, per group, many series) and the forecast accuracy
// measures.
#include "TimeSeries/ForecastAccuracyMeasures/MassiveKIBAccuracyMeasuresDriverPop.h"
#include "TimeSeries/Smooth/MassiveForecastSmoothing.h"
#include "TimeSeries/Smooth/MultipleForecastSmoothing.h"
#include "TimeSeries/Smooth/MassiveKIBExpSmoothingDriverPop.h"
#include "dispatch/KIBMethodFrame.h"
#include "frame/KIBObj.h"

using namespace ZFN_KIB;

namespace {

// The entries turn the host's table handles into raw table pointers and hand them to one driver
// run each, holding no state between calls. Fixed smoothing funnels through two local helpers that
// differ in where a failure goes: one runs the driver plainly, the other also gives the wrapper an
// errors table. The smoothing kind and the presence of a statistics table are the only things its
// plain entries vary. Accuracy measures and forecast smoothing call the run templates directly,
// and the MASSIVE_ entries use kibRunMassive with an operation name.
void runSmoothing(SmoothKind kind, const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                  KIBTableHandle* statistics) {
  // The flag and the last pointer both derive from the same argument, so they cannot disagree:
  // SINGLESMOOTH yields (false, Single, data, params, result, null), its statistics form (true,
  // Single, data, params, result, stats). The null test must precede get(), since statistics is a
  // pointer to a handle and may itself be null.
  kibRunDriver<KIBSmoothDriverPop>(statistics != nullptr, kind, data.get(), params.get(), result.get(),
                                   statistics ? statistics->get() : nullptr);
}

// Takes errors by reference because this path needs an error table, while statistics stays
// optional as in runSmoothing.
void runSmoothingWithErrorRow(SmoothKind kind, const KIBTableHandle& data, const KIBTableHandle& params,
                              KIBTableHandle& result, KIBTableHandle* statistics, KIBTableHandle& errors) {
  // The errors table goes to the wrapper ahead of the driver's own arguments, which keep the order
  // used in runSmoothing. A new driver argument has to be added in both helpers.
  kibRunDriverWithErrorRow<KIBSmoothDriverPop>(errors.get(), statistics != nullptr, kind, data.get(), params.get(),
                                               result.get(), statistics ? statistics->get() : nullptr);
}

}  // namespace

// The null statistics pointer selects the driver's form without statistics, so the result is the
// single output table.
void CKIB::SINGLESMOOTH(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result) const {
  runSmoothing(SmoothKind::Single, data, params, result, nullptr);
}

// The suffix agrees with the table counts, two in and two out; passing the address of stats is
// what turns the statistics flag on.
void CKIB::SINGLESMOOTH__OVERLOAD_2_2(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                                      KIBTableHandle& stats) const {
  runSmoothing(SmoothKind::Single, data, params, result, &stats);
}

// Makes the same call as the 2_2 overload, so a change to one form has to be made in the other to
// keep them alike.
void CKIB::SINGLESMOOTH_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                            KIBTableHandle& stats) const {
  runSmoothing(SmoothKind::Single, data, params, result, &stats);
}

// Here the third table is result and the fourth is errors, not statistics; the driver still runs
// without statistics.
void CKIB::SINGLESMOOTHNOEXCEPTION(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                                   KIBTableHandle& errors) const {
  runSmoothingWithErrorRow(SmoothKind::Single, data, params, result, nullptr, errors);
}

// Both optional tables are present: stats reaches the driver through the helper, errors only the
// wrapper.
void CKIB::SINGLESMOOTHNOEXCEPTION__OVERLOAD_2_3(const KIBTableHandle& data, const KIBTableHandle& params,
                                                 KIBTableHandle& result, KIBTableHandle& stats,
                                                 KIBTableHandle& errors) const {
  runSmoothingWithErrorRow(SmoothKind::Single, data, params, result, &stats, errors);
}

void CKIB::MASSIVE_SINGLESMOOTH(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                                KIBTableHandle& stats, KIBTableHandle& errors) const {
  // The kind is a template argument here, not a run-time value, so each kind names its own driver
  // type. The errors table precedes the data tables in the call although it comes last in the
  // signature.
  kibRunMassive<MassiveKIBExpSmoothingDriverPop<SmoothKind::Single>>(
      "KIB_MASSIVE_SINGLE_SMOOTHING", errors.get(), data.get(), params.get(), result.get(), stats.get());
}

// Differs from SINGLESMOOTH in the kind alone; the driver class and the table order are shared.
void CKIB::DOUBLESMOOTH(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result) const {
  runSmoothing(SmoothKind::Double, data, params, result, nullptr);
}

void CKIB::DOUBLESMOOTH__OVERLOAD_2_2(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                                      KIBTableHandle& stats) const {
  runSmoothing(SmoothKind::Double, data, params, result, &stats);
}

void CKIB::DOUBLESMOOTH_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                            KIBTableHandle& stats) const {
  runSmoothing(SmoothKind::Double, data, params, result, &stats);
}

// A null stands in the statistics position, between result and errors; the errors table must not
// slip into that place.
void CKIB::DOUBLESMOOTHNOEXCEPTION(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                                   KIBTableHandle& errors) const {
  runSmoothingWithErrorRow(SmoothKind::Double, data, params, result, nullptr, errors);
}

void CKIB::DOUBLESMOOTHNOEXCEPTION__OVERLOAD_2_3(const KIBTableHandle& data, const KIBTableHandle& params,
                                                 KIBTableHandle& result, KIBTableHandle& stats,
                                                 KIBTableHandle& errors) const {
  runSmoothingWithErrorRow(SmoothKind::Double, data, params, result, &stats, errors);
}

void CKIB::MASSIVE_DOUBLESMOOTH(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                                KIBTableHandle& stats, KIBTableHandle& errors) const {
  // Statistics are passed unconditionally, as this grouped form has no variant without them.
  kibRunMassive<MassiveKIBExpSmoothingDriverPop<SmoothKind::Double>>(
      "KIB_MASSIVE_DOUBLE_SMOOTHING", errors.get(), data.get(), params.get(), result.get(), stats.get());
}

// The Triple kind takes the same two input tables as the others, so anything particular to it has
// to come through data and params.
void CKIB::TRIPLESMOOTH(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result) const {
  runSmoothing(SmoothKind::Triple, data, params, result, nullptr);
}

void CKIB::TRIPLESMOOTH__OVERLOAD_2_2(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                                      KIBTableHandle& stats) const {
  runSmoothing(SmoothKind::Triple, data, params, result, &stats);
}

void CKIB::TRIPLESMOOTH_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                            KIBTableHandle& stats) const {
  runSmoothing(SmoothKind::Triple, data, params, result, &stats);
}

// Reports through errors while the driver gets a false statistics flag, exactly as the other two
// kinds do in this form.
void CKIB::TRIPLESMOOTHNOEXCEPTION(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                                   KIBTableHandle& errors) const {
  runSmoothingWithErrorRow(SmoothKind::Triple, data, params, result, nullptr, errors);
}

void CKIB::TRIPLESMOOTHNOEXCEPTION__OVERLOAD_2_3(const KIBTableHandle& data, const KIBTableHandle& params,
                                                 KIBTableHandle& result, KIBTableHandle& stats,
                                                 KIBTableHandle& errors) const {
  runSmoothingWithErrorRow(SmoothKind::Triple, data, params, result, &stats, errors);
}

void CKIB::MASSIVE_TRIPLESMOOTH(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                                KIBTableHandle& stats, KIBTableHandle& errors) const {
  // The operation name and the template kind are written separately and must be kept in step when
  // a block like this is copied.
  kibRunMassive<MassiveKIBExpSmoothingDriverPop<SmoothKind::Triple>>(
      "KIB_MASSIVE_TRIPLE_SMOOTHING", errors.get(), data.get(), params.get(), result.get(), stats.get());
}

// Brown smoothing has no form without a statistics table, so the flag is true in both this entry
// and the _ANY one.
void CKIB::BROWNEXPSMOOTH(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                          KIBTableHandle& stats) const {
  runSmoothing(SmoothKind::Brown, data, params, result, &stats);
}

void CKIB::BROWNEXPSMOOTH_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                              KIBTableHandle& stats) const {
  runSmoothing(SmoothKind::Brown, data, params, result, &stats);
}

// Since Brown requires statistics, this five-table signature is its only error-table form and
// needs no overload suffix.
void CKIB::BROWNEXPSMOOTHNOEXCEPTION(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                                     KIBTableHandle& stats, KIBTableHandle& errors) const {
  runSmoothingWithErrorRow(SmoothKind::Brown, data, params, result, &stats, errors);
}

void CKIB::MASSIVE_BROWNEXPSMOOTH(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                                  KIBTableHandle& stats, KIBTableHandle& errors) const {
  // The grouped Brown run has a driver class of its own instead of an instance of
  // MassiveKIBExpSmoothingDriverPop, so changes to that template do not reach it by way of this
  // call.
  kibRunMassive<MassiveKIBBrownExpSmoothingDriverPop>("KIB_MASSIVE_BROWNEXPSMOOTH", errors.get(), data.get(),
                                                      params.get(), result.get(), stats.get());
}

// The accuracy driver takes just the three tables: there is no kind and no statistics flag, which
// is why the smoothing helpers are not used.
void CKIB::ACCURACYMEASURES(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result) const {
  kibRunDriver<KIBForecastAccuracyMeasuresDriverPop>(data.get(), params.get(), result.get());
}

void CKIB::ACCURACYMEASURES_ANY(const KIBTableHandle& data, const KIBTableHandle& params,
                                KIBTableHandle& result) const {
  kibRunDriver<KIBForecastAccuracyMeasuresDriverPop>(data.get(), params.get(), result.get());
}

void CKIB::ACCURACYMEASURESNOEXCEPTION(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                                       KIBTableHandle& errors) const {
  // The first argument belongs to the wrapper; the remaining three match the plain accuracy call.
  kibRunDriverWithErrorRow<KIBForecastAccuracyMeasuresDriverPop>(errors.get(), data.get(), params.get(), result.get());
}

void CKIB::MASSIVE_ACCURACYMEASURES(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& result,
                                    KIBTableHandle& errors) const {
  // One output table follows the inputs, so the grouped form returns its measures in result and
  // has no statistics table.
  kibRunMassive<MassiveKIBAccuracyMeasuresDriverPop>("KIB_MASSIVE_ACCURACY_MEASURES", errors.get(), data.get(),
                                                     params.get(), result.get());
}

void CKIB::FORECASTSMOOTHING(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& outputParams,
                             KIBTableHandle& result) const {
  // The allocator is a local declared before the run, so it outlives the driver that receives its
  // pointer. It is made before kibRunDriver is entered, outside whatever handling that wrapper
  // gives.
  KIBSubAllocator sub("KIBFORECASTSMOOTHINGAllocator");
  kibRunDriver<ForecastSmoothing>(sub.get(), data.get(), params.get(), outputParams.get(), result.get());
}

// The outputs come in the other order: the forecast, then the statistics.
void CKIB::FORECASTSMOOTHING_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& forecast,
                                 KIBTableHandle& statistics) const {
  KIBSubAllocator sub("KIBFORECASTSMOOTHINGAllocator");
  // The driver's fourth place is the parameter and statistics output and its fifth the forecast,
  // so the arguments are crossed relative to this signature. Passing them straight through would
  // compile, as both handles have the same type, and exchange the two outputs.
  kibRunDriver<ForecastSmoothing>(sub.get(), data.get(), params.get(), statistics.get(), forecast.get());
}

void CKIB::FORECASTSMOOTHINGNOEXCEPTION(const KIBTableHandle& data, const KIBTableHandle& params,
                                        KIBTableHandle& outputParams, KIBTableHandle& result,
                                        KIBTableHandle& errors) const {
  // the sub-allocator is made inside the error-row frame, as the driver
  kibRunWithErrorRow(errors.get(), [&] {
    KIBSubAllocator sub("KIBFORECASTSMOOTHINGAllocator");
    // Declared after the sub-allocator, so it is destroyed first and its memory source is still
    // alive during its destructor.
    ForecastSmoothing driver(sub.get(), data.get(), params.get(), outputParams.get(), result.get());
    driver.execute();
  });
}

void CKIB::MASSIVE_FORECASTSMOOTHING(const KIBTableHandle& data, const KIBTableHandle& params,
                                     KIBTableHandle& outputParams, KIBTableHandle& result,
                                     KIBTableHandle& errors) const {
  // No sub-allocator is made or passed here; the driver's tables follow the order of the
  // single-series form, parameters before forecast.
  kibRunMassive<MassiveForecastSmoothing>("KIB_MASSIVE_FORECAST_SMOOTHING", errors.get(), data.get(), params.get(),
                                          outputParams.get(), result.get());
}

void CKIB::MULTIPLEFORECASTSMOOTHING(const KIBTableHandle& input, const KIBTableHandle& params,
                                     KIBTableHandle& outputParams, KIBTableHandle& output) const {
  // Takes the tables without a sub-allocator, unlike ForecastSmoothing, and keeps the parameters
  // output ahead of the forecast output.
  kibRunDriver<MultipleForecastSmoothing>(input.get(), params.get(), outputParams.get(), output.get());
}
