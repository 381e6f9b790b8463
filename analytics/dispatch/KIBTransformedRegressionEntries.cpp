// Area methods of the transformed-linear regressions: training
// (EXPREGRESSION, GEOREGRESSION, LNREGRESSION, POLYNOMIALREGRESSION, their
// _ANY, NOEXCEPTION and MASSIVE_ forms; POLYNOMIALREGRESSION_ANY with the
// degree search) and forecasts from a coefficient or PMML table
// (FORECASTWITHEXPR, FORECASTWITHGEOR, FORECASTWITHLNR,
// FORECASTWITHPOLYNOMIALR and their forms).
#include "frame/KIBObj.h"
#include "Regression/NonLinearRegression/MassiveTransformedRegression.h"
#include <KoltCommonObjects/InternalTable.h>
#include <ZFN/ZFNProgressIndicator.h>

#include "dispatch/KIBMethodFrame.h"
#include "services/kibCommonFunction.h"

namespace {
using ZFN_KIB::transformed::Kind;
using ZFN_KIB::transformed::TransformedForecastRun;
using ZFN_KIB::transformed::TransformedTrainRun;
}  // namespace

// Picks the exponential variant at compile time through the Kind argument; the same run template
// serves the geometric, logarithmic and polynomial methods. The training order is data, params,
// coefficients, fitted, significance, pmml, and as all are table pointers a swapped pair would
// still compile.
void CKIB::EXPREGRESSION(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& coefficients,
                         KIBTableHandle& fitted, KIBTableHandle& significance, KIBTableHandle& pmml) const {
  ZFN_KIB::kibRunDriver<TransformedTrainRun<Kind::Exponential>>(data.get(), params.get(), coefficients.get(),
                                                                fitted.get(), significance.get(), pmml.get());
}

// Has the same parameters and the same body as EXPREGRESSION, so a change to one normally has to
// be made in the other to keep the two entries equal.
void CKIB::EXPREGRESSION_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& coefficients,
                             KIBTableHandle& fitted, KIBTableHandle& significance, KIBTableHandle& pmml) const {
  ZFN_KIB::kibRunDriver<TransformedTrainRun<Kind::Exponential>>(data.get(), params.get(), coefficients.get(),
                                                                fitted.get(), significance.get(), pmml.get());
}

// Uses MassiveTransformedTrainRun under kibRunMassive instead of the single run, and adds an
// errors table to the six training tables.
void CKIB::MASSIVE_EXPREGRESSION(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& coefficients,
                                 KIBTableHandle& fitted, KIBTableHandle& significance, KIBTableHandle& pmml,
                                 KIBTableHandle& errors) const {
  // The entry name and the errors table come first, ahead of the run's own tables, although errors
  // is last in the method's signature. The literal has to be changed by hand when this body is
  // copied for another entry.
  ZFN_KIB::kibRunMassive<ZFN_KIB::transformed::MassiveTransformedTrainRun<Kind::Exponential>>(
      "KIB_MASSIVE_EXPREGRESSION", errors.get(), data.get(), params.get(), coefficients.get(), fitted.get(),
      significance.get(), pmml.get());
}

// Starts the same run type as EXPREGRESSION with the same six tables; only the runner differs, and
// it receives the message table as well.
void CKIB::EXPREGRESSIONNOEXCEPTION(const KIBTableHandle& data, const KIBTableHandle& params,
                                    KIBTableHandle& coefficients, KIBTableHandle& fitted, KIBTableHandle& significance,
                                    KIBTableHandle& pmml, KIBTableHandle& message) const {
  // The message table leads the argument list although the signature has it last; the six tables
  // after it keep the plain training order.
  ZFN_KIB::kibRunDriverWithErrorRow<TransformedTrainRun<Kind::Exponential>>(
      message.get(), data.get(), params.get(), coefficients.get(), fitted.get(), significance.get(), pmml.get());
}

// Forecasts from a coefficient table that is an input here. The forecast order is data,
// coefficients, params, result, so params is third, not second as in training.
void CKIB::FORECASTWITHEXPR(const KIBTableHandle& data, const KIBTableHandle& coefficients,
                            const KIBTableHandle& params, KIBTableHandle& result) const {
  ZFN_KIB::kibRunDriver<TransformedForecastRun<Kind::Exponential>>(data.get(), coefficients.get(), params.get(),
                                                                   result.get());
}

// Repeats the body of FORECASTWITHEXPR, including the Kind, so both entries give the same forecast
// for the same tables.
void CKIB::FORECASTWITHEXPR_ANY(const KIBTableHandle& data, const KIBTableHandle& coefficients,
                                const KIBTableHandle& params, KIBTableHandle& result) const {
  ZFN_KIB::kibRunDriver<TransformedForecastRun<Kind::Exponential>>(data.get(), coefficients.get(), params.get(),
                                                                   result.get());
}

// Pairs with MASSIVE_EXPREGRESSION: the Kind must be the same in both, or coefficients fitted for
// one curve would be applied to another.
void CKIB::MASSIVE_FORECASTWITHEXPR(const KIBTableHandle& data, const KIBTableHandle& coefficients,
                                    const KIBTableHandle& params, KIBTableHandle& result,
                                    KIBTableHandle& errors) const {
  // After the entry name and errors, the four tables follow in the order of the single forecast.
  ZFN_KIB::kibRunMassive<ZFN_KIB::transformed::MassiveTransformedForecastRun<Kind::Exponential>>(
      "KIB_MASSIVE_FORECASTWITHEXPR", errors.get(), data.get(), coefficients.get(), params.get(), result.get());
}

// Keeps the run type of FORECASTWITHEXPR and changes only the runner, so the forecast itself has
// one implementation for both entries.
void CKIB::FORECASTWITHEXPRNOEXCEPTION(const KIBTableHandle& data, const KIBTableHandle& coefficients,
                                       const KIBTableHandle& params, KIBTableHandle& result,
                                       KIBTableHandle& message) const {
  // As in the training form, message is moved from last in the signature to first in the call.
  ZFN_KIB::kibRunDriverWithErrorRow<TransformedForecastRun<Kind::Exponential>>(
      message.get(), data.get(), coefficients.get(), params.get(), result.get());
}

// Differs from EXPREGRESSION only in the Kind argument; the table order is shared, so a change to
// the run's constructor arguments affects both methods.
void CKIB::GEOREGRESSION(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& coefficients,
                         KIBTableHandle& fitted, KIBTableHandle& significance, KIBTableHandle& pmml) const {
  ZFN_KIB::kibRunDriver<TransformedTrainRun<Kind::Geometric>>(data.get(), params.get(), coefficients.get(),
                                                              fitted.get(), significance.get(), pmml.get());
}

// Instantiates the same geometric run as GEOREGRESSION, with no extra handling for this form.
void CKIB::GEOREGRESSION_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& coefficients,
                             KIBTableHandle& fitted, KIBTableHandle& significance, KIBTableHandle& pmml) const {
  ZFN_KIB::kibRunDriver<TransformedTrainRun<Kind::Geometric>>(data.get(), params.get(), coefficients.get(),
                                                              fitted.get(), significance.get(), pmml.get());
}

// Carries the geometric Kind into the massive training run; the errors table goes to the runner's
// second argument, not to the end.
void CKIB::MASSIVE_GEOREGRESSION(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& coefficients,
                                 KIBTableHandle& fitted, KIBTableHandle& significance, KIBTableHandle& pmml,
                                 KIBTableHandle& errors) const {
  // The Kind and the name literal are set independently, and nothing at compile time checks that
  // they agree.
  ZFN_KIB::kibRunMassive<ZFN_KIB::transformed::MassiveTransformedTrainRun<Kind::Geometric>>(
      "KIB_MASSIVE_GEOREGRESSION", errors.get(), data.get(), params.get(), coefficients.get(), fitted.get(),
      significance.get(), pmml.get());
}

// Reads coefficients as GEOREGRESSION writes them, so the training and forecast runs have to use
// the same Kind.
void CKIB::FORECASTWITHGEOR(const KIBTableHandle& data, const KIBTableHandle& coefficients,
                            const KIBTableHandle& params, KIBTableHandle& result) const {
  ZFN_KIB::kibRunDriver<TransformedForecastRun<Kind::Geometric>>(data.get(), coefficients.get(), params.get(),
                                                                 result.get());
}

// Passes its four tables on in signature order, exactly as FORECASTWITHGEOR does.
void CKIB::FORECASTWITHGEOR_ANY(const KIBTableHandle& data, const KIBTableHandle& coefficients,
                                const KIBTableHandle& params, KIBTableHandle& result) const {
  ZFN_KIB::kibRunDriver<TransformedForecastRun<Kind::Geometric>>(data.get(), coefficients.get(), params.get(),
                                                                 result.get());
}

// Gives the runner five tables: errors first, then data, coefficients, params and result.
void CKIB::MASSIVE_FORECASTWITHGEOR(const KIBTableHandle& data, const KIBTableHandle& coefficients,
                                    const KIBTableHandle& params, KIBTableHandle& result,
                                    KIBTableHandle& errors) const {
  ZFN_KIB::kibRunMassive<ZFN_KIB::transformed::MassiveTransformedForecastRun<Kind::Geometric>>(
      "KIB_MASSIVE_FORECASTWITHGEOR", errors.get(), data.get(), coefficients.get(), params.get(), result.get());
}

// Selects the logarithmic variant; the method does no checking or conversion of its own, so any
// handling of the input values belongs to the run or its runner.
void CKIB::LNREGRESSION(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& coefficients,
                        KIBTableHandle& fitted, KIBTableHandle& significance, KIBTableHandle& pmml) const {
  ZFN_KIB::kibRunDriver<TransformedTrainRun<Kind::Logarithmic>>(data.get(), params.get(), coefficients.get(),
                                                                fitted.get(), significance.get(), pmml.get());
}

// Forwards to the logarithmic run just as LNREGRESSION does; the two bodies have to be kept in
// step by hand.
void CKIB::LNREGRESSION_ANY(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& coefficients,
                            KIBTableHandle& fitted, KIBTableHandle& significance, KIBTableHandle& pmml) const {
  ZFN_KIB::kibRunDriver<TransformedTrainRun<Kind::Logarithmic>>(data.get(), params.get(), coefficients.get(),
                                                                fitted.get(), significance.get(), pmml.get());
}

// Moves errors from seventh in the signature to directly after the entry name; the remaining six
// tables keep their order.
void CKIB::MASSIVE_LNREGRESSION(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& coefficients,
                                KIBTableHandle& fitted, KIBTableHandle& significance, KIBTableHandle& pmml,
                                KIBTableHandle& errors) const {
  ZFN_KIB::kibRunMassive<ZFN_KIB::transformed::MassiveTransformedTrainRun<Kind::Logarithmic>>(
      "KIB_MASSIVE_LNREGRESSION", errors.get(), data.get(), params.get(), coefficients.get(), fitted.get(),
      significance.get(), pmml.get());
}

// Needs the logarithmic Kind to match LNREGRESSION, because the coefficient table has the same
// handle type for every Kind and a mismatch would compile.
void CKIB::FORECASTWITHLNR(const KIBTableHandle& data, const KIBTableHandle& coefficients, const KIBTableHandle& params,
                           KIBTableHandle& result) const {
  ZFN_KIB::kibRunDriver<TransformedForecastRun<Kind::Logarithmic>>(data.get(), coefficients.get(), params.get(),
                                                                   result.get());
}

// Shares run type, runner and table order with FORECASTWITHLNR.
void CKIB::FORECASTWITHLNR_ANY(const KIBTableHandle& data, const KIBTableHandle& coefficients,
                               const KIBTableHandle& params, KIBTableHandle& result) const {
  ZFN_KIB::kibRunDriver<TransformedForecastRun<Kind::Logarithmic>>(data.get(), coefficients.get(), params.get(),
                                                                   result.get());
}

// Uses the massive forecast run, a different template from the one behind FORECASTWITHLNR, so a
// change to the single run's arguments does not carry over to this call by itself.
void CKIB::MASSIVE_FORECASTWITHLNR(const KIBTableHandle& data, const KIBTableHandle& coefficients,
                                   const KIBTableHandle& params, KIBTableHandle& result, KIBTableHandle& errors) const {
  ZFN_KIB::kibRunMassive<ZFN_KIB::transformed::MassiveTransformedForecastRun<Kind::Logarithmic>>(
      "KIB_MASSIVE_FORECASTWITHLNR", errors.get(), data.get(), coefficients.get(), params.get(), result.get());
}

// Trains through the six-table form of the polynomial run. The same run type also accepts a
// selection table and a progress indicator, which only POLYNOMIALREGRESSION_ANY supplies.
void CKIB::POLYNOMIALREGRESSION(const KIBTableHandle& data, const KIBTableHandle& params, KIBTableHandle& coefficients,
                                KIBTableHandle& fitted, KIBTableHandle& significance, KIBTableHandle& pmml) const {
  ZFN_KIB::kibRunDriver<TransformedTrainRun<Kind::Polynomial>>(data.get(), params.get(), coefficients.get(),
                                                               fitted.get(), significance.get(), pmml.get());
}

// Passes no selection table: the massive polynomial run gets the same six tables as the other
// massive training methods.
void CKIB::MASSIVE_POLYNOMIALREGRESSION(const KIBTableHandle& data, const KIBTableHandle& params,
                                        KIBTableHandle& coefficients, KIBTableHandle& fitted,
                                        KIBTableHandle& significance, KIBTableHandle& pmml,
                                        KIBTableHandle& errors) const {
  ZFN_KIB::kibRunMassive<ZFN_KIB::transformed::MassiveTransformedTrainRun<Kind::Polynomial>>(
      "KIB_MASSIVE_POLYNOMIALREGRESSION", errors.get(), data.get(), params.get(), coefficients.get(), fitted.get(),
      significance.get(), pmml.get());
}

// Combines the polynomial run of POLYNOMIALREGRESSION with the runner that takes a message table,
// as EXPREGRESSIONNOEXCEPTION does for the exponential one.
void CKIB::POLYNOMIALREGRESSIONNOEXCEPTION(const KIBTableHandle& data, const KIBTableHandle& params,
                                           KIBTableHandle& coefficients, KIBTableHandle& fitted,
                                           KIBTableHandle& significance, KIBTableHandle& pmml,
                                           KIBTableHandle& message) const {
  ZFN_KIB::kibRunDriverWithErrorRow<TransformedTrainRun<Kind::Polynomial>>(
      message.get(), data.get(), params.get(), coefficients.get(), fitted.get(), significance.get(), pmml.get());
}

// Takes the coefficients as a plain input table, whichever polynomial training method produced
// them.
void CKIB::FORECASTWITHPOLYNOMIALR(const KIBTableHandle& data, const KIBTableHandle& coefficients,
                                   const KIBTableHandle& params, KIBTableHandle& result) const {
  ZFN_KIB::kibRunDriver<TransformedForecastRun<Kind::Polynomial>>(data.get(), coefficients.get(), params.get(),
                                                                  result.get());
}

// Equal in effect to FORECASTWITHPOLYNOMIALR, since both instantiate the same run with the same
// four arguments.
void CKIB::FORECASTWITHPOLYNOMIALR_ANY(const KIBTableHandle& data, const KIBTableHandle& coefficients,
                                       const KIBTableHandle& params, KIBTableHandle& result) const {
  ZFN_KIB::kibRunDriver<TransformedForecastRun<Kind::Polynomial>>(data.get(), coefficients.get(), params.get(),
                                                                  result.get());
}

// Keeps the polynomial Kind used by MASSIVE_POLYNOMIALREGRESSION, so that its coefficients are
// read as polynomial ones.
void CKIB::MASSIVE_FORECASTWITHPOLYNOMIALR(const KIBTableHandle& data, const KIBTableHandle& coefficients,
                                           const KIBTableHandle& params, KIBTableHandle& result,
                                           KIBTableHandle& errors) const {
  ZFN_KIB::kibRunMassive<ZFN_KIB::transformed::MassiveTransformedForecastRun<Kind::Polynomial>>(
      "KIB_MASSIVE_FORECASTWITHPOLYNOMIALR", errors.get(), data.get(), coefficients.get(), params.get(), result.get());
}

// Hands message to the runner first and then the same four tables, in the same order, as
// FORECASTWITHPOLYNOMIALR.
void CKIB::FORECASTWITHPOLYNOMIALRNOEXCEPTION(const KIBTableHandle& data, const KIBTableHandle& coefficients,
                                              const KIBTableHandle& params, KIBTableHandle& result,
                                              KIBTableHandle& message) const {
  ZFN_KIB::kibRunDriverWithErrorRow<TransformedForecastRun<Kind::Polynomial>>(
      message.get(), data.get(), coefficients.get(), params.get(), result.get());
}

// Unlike the other _ANY training methods, this one has its own body, because it adds the selparams
// output and a progress indicator. Its signature also puts pmml before fitted, while the run
// expects fitted, significances, pmml.
void CKIB::POLYNOMIALREGRESSION_ANY(const KIBTableHandle& data, const KIBTableHandle& params,
                                    KIBTableHandle& coefficients, KIBTableHandle& pmml, KIBTableHandle& fitted,
                                    KIBTableHandle& significances, KIBTableHandle& selparams) const {
  // The indicator and the run are both created inside the guarded callable, so an exception from
  // either constructor is raised within the guard, just like one from execute.
  ZFN_KIB::kibRunGuarded([&] {
    // Declared before the run, which receives only the raw pointer: locals are destroyed in
    // reverse order, so the indicator outlives the run that uses it.
    auto progress = ZFN_KIB::kibHostProgressIndicator(this, "KIB_POLYNOMIAL_REGRESSION", params.get());
    // The tables are reordered here from the signature's coefficients, pmml, fitted to the run's
    // coefficients, fitted, significances, pmml; selparams and the indicator come after the six
    // usual tables.
    TransformedTrainRun<Kind::Polynomial> run(data.get(), params.get(), coefficients.get(), fitted.get(),
                                              significances.get(), pmml.get(), selparams.get(), progress.get());
    // Construction only sets the run up with its arguments; the training is started by this
    // separate call.
    run.execute();
  });
}
