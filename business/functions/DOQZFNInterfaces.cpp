// The 54 adapters: each takes the raw host objects out of the call's handles,
// builds the function's object and runs it.
#include "frame/DOQZFNInterfaces.h"

#include "KoltCommonObjects/ColumnBase.h"
#include "KoltCommonObjects/InternalTable.h"
#include "access/doqCommon.h"
#include "functions/doqFunctions.h"
#include "functions/doqPlanning.h"
#include "functions/doqSeasonal.h"
#include "functions/doqStockFlow.h"

namespace businessFunctions {

namespace {
using CH = ColumnHandle;
using TH = TableHandle;
}  // namespace

void zfnCycles(const CH& a, const CH& l, const CH& s, const CH& f, const CH& t, TH& out) {
  DOQCommonFunctions::Cycles(a.get(), l.get(), s.get(), f.get(), t.get(), out.get());
}
void zfnCumulate_Decumulate(const CH& v, TH& out, int flag) {
  DOQCommonFunctions::Cumulation_DeCumulate(v.get(), out.get(), flag);
}
void zfnMax_Min_Value(const CH& v, TH& out, int flag) { DOQCommonFunctions::Max_Min_Value(v.get(), out.get(), flag); }
void zfnTransform(const CH& i, const CH& m, TH& out) { DOQCommonFunctions::Transform(i.get(), m.get(), out.get()); }
void zfnRounding(const CH& d, const CH& p, const CH& m, TH& out) {
  DOQCommonFunctions::Rounding(d.get(), p.get(), m.get(), out.get());
}
void zfnRepeat(const CH& n, const CH& i, TH& out) { DOQCommonFunctions::Repeat(n.get(), i.get(), out.get()); }
void zfnDays(const CH& f, const CH& t, const CH& c, TH& out) {
  DOQCommonFunctions::Days(f.get(), t.get(), c.get(), out.get());
}
void zfnLast(const CH& p, TH& out) { DOQCommonFunctions::Last(p.get(), out.get()); }
void zfnProportion(const CH& y, const CH& s, const CH& e, TH& out) {
  DOQCommonFunctions::Proportion(y.get(), s.get(), e.get(), out.get());
}
void zfnFunds(const CH& a, const CH& s, TH& out) { DOQCommonFunctions::Funds(a.get(), s.get(), out.get()); }

void zfnSeasonalSimulation(const CH& m, const CH& p, const CH& param, TH& out) {
  DOQSeasonalSimulation o{m.get(), p.get(), param.get(), out.get()};
  o.execute();
}
void zfnTime(const CH& scale, const CH& start, const CH& sw, const CH& info, TH& out) {
  DOQTime o{scale.get(), start.get(), sw.get(), info.get(), out.get()};
  o.execute();
}

void zfnDelayStock(const CH& p, const CH& d, const CH& l, const CH& dy, const CH& i, TH& out) {
  DOQDelayStock o{p.get(), d.get(), l.get(), dy.get(), i.get(), out.get()};
  o.execute();
}
void zfnDelayDebt(const CH& ind, const CH& p, const CH& inv, const CH& dur, const CH& lev, const CH& d, int flag,
                  TH& out) {
  DOQDaysOutstanding_DelayDebt o{ind.get(), p.get(), inv.get(), dur.get(), lev.get(), d.get(), out.get(), flag};
  o.execute();
}
void zfnDaysOutstanding(const CH& ind, const CH& p, const CH& inv, const CH& dur, const CH& lev, const CH& d, int flag,
                        TH& out) {
  DOQDaysOutstanding_DelayDebt o{ind.get(), p.get(), inv.get(), dur.get(), lev.get(), d.get(), out.get(), flag};
  o.execute();
}
void zfnFeed(const CH& p, const CH& i, const CH& o, TH& out) {
  DOQFeed f{p.get(), i.get(), o.get(), out.get()};
  f.execute();
}
void zfnFeedOverflow(const CH& p, const CH& i, const CH& f, const CH& ind, TH& out) {
  DOQFeedOverflow o{p.get(), i.get(), f.get(), ind.get(), out.get()};
  o.execute();
}
void zfnLeaseVariable(const CH& adv, const CH& res, const CH& per, const CH& when, const CH& rate, const CH& red,
                      const CH& comp, const CH& recalc, TH& out) {
  DOQLease_LeaseVariable o{1,          adv.get(), res.get(),  per.get(),    when.get(),
                           rate.get(), red.get(), comp.get(), recalc.get(), out.get()};
  o.execute();
}
void zfnLease(const CH& adv, const CH& res, const CH& per, const CH& when, const CH& rate, const CH& red, TH& out) {
  DOQLease_LeaseVariable o{0,          adv.get(), res.get(), per.get(), when.get(),
                           rate.get(), red.get(), nullptr,   nullptr,   out.get()};
  o.execute();
}

void zfnStockFlow(const CH& prime, const CH& time, const CH& fs, const CH& fc, const CH& as, const CH& asu,
                  const CH& ac, const CH& sw, const CH& swd, const CH& cu, const CH& pl, const CH& mx, const CH& mn,
                  const CH& wr, const CH& rm, const CH& em, const CH& om, TH& out) {
  DOQStockFlow o{prime.get(), time.get(), fs.get(), fc.get(), as.get(), asu.get(), ac.get(), sw.get(), swd.get(),
                 cu.get(),    pl.get(),   mx.get(), mn.get(), wr.get(), rm.get(),  em.get(), om.get(), out.get()};
  o.execute();
}
void zfnStockFlowReverse(const CH& prime, const CH& time, const CH& fs, const CH& fc, const CH& as, const CH& asu,
                         const CH& ac, const CH& ff, const CH& cu, const CH& pl, const CH& mx, const CH& mn,
                         const CH& wr, const CH& rm, const CH& em, const CH& om, TH& out) {
  DOQStockFlowReverse o{prime.get(), time.get(), fs.get(), fc.get(), as.get(), asu.get(),
                        ac.get(),    ff.get(),   cu.get(), pl.get(), mx.get(), mn.get(),
                        nullptr,     wr.get(),   rm.get(), em.get(), om.get(), out.get()};
  o.execute();
}
void zfnStockFlowBatch(const CH& prime, const CH& time, const CH& fs, const CH& fc, const CH& as, const CH& asu,
                       const CH& ac, const CH& ff, const CH& cu, const CH& pl, const CH& mx, const CH& mn, const CH& bq,
                       const CH& wr, const CH& rm, const CH& em, const CH& om, TH& out) {
  DOQStockFlowReverse o{prime.get(), time.get(), fs.get(), fc.get(), as.get(), asu.get(),
                        ac.get(),    ff.get(),   cu.get(), pl.get(), mx.get(), mn.get(),
                        bq.get(),    wr.get(),   rm.get(), em.get(), om.get(), out.get()};
  o.execute();
}

void zfnLag(const CH& v, const CH& p, const CH& per, TH& out) {
  DOQLag o{v.get(), p.get(), per.get(), out.get()};
  o.execute();
}
void zfnDelay(const TH& p, const TH& i, const TH& paid, TH& out) {
  DOQDelay o{p.get(), i.get(), paid.get(), out.get()};
  o.execute();
}
void zfnLinearAverage(const CH& s, TH& out) {
  DOQLinearAverage o{s.get(), out.get()};
  o.execute();
}
void zfnMovingMedian(const CH& v, const CH& l, const CH& o, const CH& x, TH& out) {
  DOQMovingMedian m{v.get(), l.get(), o.get(), x.get(), out.get()};
  m.execute();
}
void zfnSeasonalSimple(const CH& m, const CH& f, const CH& o, const CH& p, const CH& fp, TH& out) {
  DOQSeasonalSimple s{m.get(), f.get(), o.get(), p.get(), fp.get(), out.get()};
  s.execute();
}
void zfnSeasonalComplex(const CH& o, const CH& w, const CH& c, const CH& ov, const CH& ovv, const CH& cfg, TH& out) {
  DOQSeasonalComplex s{o.get(), w.get(), c.get(), ov.get(), ovv.get(), cfg.get(), out.get()};
  s.execute();
}
void zfnMovingAverageAndSum(const TH& o, const TH& s, const TH& m, const TH& p, const TH& w, const TH& g, TH& out) {
  DOQMovingAverageAndSum a{o.get(), s.get(), m.get(), p.get(), w.get(), g.get(), out.get()};
  a.execute();
}

void zfnAnnualDepreciation(const CH& method, const CH& asset, const CH& rate, const CH& ind, const CH& type,
                           const CH& periods, TH& out) {
  // METHOD row 0 is read before any check of the function object.
  DOQDepreciation o{cellInt(method.get() == nullptr ? nullptr : method.get(), 0),
                    asset.get(),
                    rate.get(),
                    ind.get(),
                    type.get(),
                    periods.get(),
                    out.get()};
  o.execute();
}
void zfnDbDepreciation(const CH& asset, const CH& rate, const CH& ind, const CH& type, const CH& periods, TH& out) {
  DOQDepreciation o{2, asset.get(), rate.get(), ind.get(), type.get(), periods.get(), out.get()};
  o.execute();
}
void zfnSldDepreciation(const CH& asset, const CH& life, const CH& ind, TH& out) {
  DOQDepreciation o{0, asset.get(), life.get(), ind.get(), nullptr, nullptr, out.get()};
  o.execute();
}
void zfnSoyDepreciation(const CH& asset, const CH& life, const CH& ind, TH& out) {
  DOQDepreciation o{1, asset.get(), life.get(), ind.get(), nullptr, nullptr, out.get()};
  o.execute();
}

void zfnNumberPeriods(const CH& rate, const CH& present, const CH& payment, const CH& future, const CH& method,
                      TH& out) {
  DOQAccountCalculate o{2, payment.get(), rate.get(), nullptr, present.get(), future.get(), method.get(), out.get()};
  o.execute();
}
void zfnPayment(const CH& rate, const CH& periods, const CH& present, const CH& future, const CH& method, TH& out) {
  DOQAccountCalculate o{0, nullptr, rate.get(), periods.get(), present.get(), future.get(), method.get(), out.get()};
  o.execute();
}
void zfnPresentValue(const CH& rate, const CH& periods, const CH& payment, const CH& future, const CH& method,
                     TH& out) {
  DOQAccountCalculate o{3, payment.get(), rate.get(), periods.get(), nullptr, future.get(), method.get(), out.get()};
  o.execute();
}
void zfnInternalRate(const CH& values, const CH& flag, const CH& date, const CH& estimate, const CH& method,
                     const CH& days, TH& out) {
  zfnInternalRateImpl(values.get(), flag.get(), date.get(), estimate.get(), method.get(), days.get(), out.get());
}
void zfnNetPresentValue(const CH& rate, const CH& values, const CH& flag, const CH& payDate, const CH& days, TH& out) {
  DOQNetPresentValue o{rate.get(), values.get(), flag.get(), payDate.get(), days.get(), out.get()};
  o.execute();
}
void zfnRate(const CH& present, const CH& periods, const CH& payment, const CH& future, const CH& method, TH& out) {
  DOQAccountCalculate o{1, payment.get(), nullptr, periods.get(), present.get(), future.get(), method.get(), out.get()};
  o.execute();
}
void zfnFuture(const CH& periods, const CH& rate, const CH& original, const CH& payment, const CH& type, TH& out) {
  DOQAccountCalculate o{4, payment.get(), rate.get(), periods.get(), original.get(), nullptr, type.get(), out.get()};
  o.execute();
}
void zfnDiscountedCashFlow(const CH& p, const CH& t, const CH& r, const CH& a, const CH& s, const CH& sd, TH& out) {
  DOQCashFlow o(0, p.get(), t.get(), r.get(), a.get(), s.get(), sd.get(), out.get());
  o.execute();
}
void zfnInflatedCashFlow(const CH& p, const CH& t, const CH& r, const CH& a, const CH& s, const CH& sd, TH& out) {
  DOQCashFlow o(1, p.get(), t.get(), r.get(), a.get(), s.get(), sd.get(), out.get());
  o.execute();
}

void zfnVolumeDriver(const CH& s, const CH& p, const CH& b, TH& out) {
  DOQVolumeDriver o{s.get(), p.get(), b.get(), out.get()};
  o.execute();
}
void zfnDriver(const TH& h, const TH& t, const TH& s, const TH& sd, const TH& d, TH& out) {
  DOQDriver o(h.get(), t.get(), s.get(), sd.get(), d.get(), out.get());
  o.execute();
}
void zfnTimeSum(const TH& d, const TH& n, const TH& m, const TH& days, const TH& c, TH& out) {
  DOQTimeSum t;
  t.data = d.get();
  t.numPeriods = n.get();
  t.methods = m.get();
  t.days = days.get();
  t.config = c.get();
  t.result = out.get();
  t.execute();
}
void zfnGrow(const CH& v, const CH& p, const CH& r, const CH& t, const CH& s, const CH& d, TH& out) {
  DOQGrow o{v.get(), p.get(), r.get(), t.get(), s.get(), d.get(), out.get()};
  o.execute();
}
void zfnForecastMix(const CH& a, const CH& p, const CH& s, const CH& d, const CH& f, TH& out) {
  DOQForecastMix o{a.get(), p.get(), s.get(), d.get(), f.get(), out.get()};
  o.execute();
}
void zfnOutlook(const CH& p, const CH& a, const CH& m, const CH& s, const CH& d, TH& out) {
  DOQOutlook o{p.get(), a.get(), m.get(), s.get(), d.get(), out.get()};
  o.execute();
}
void zfnForecastAgents(const CH& m, const CH& sla, const CH& st, const CH& srph, const CH& aht, TH& out) {
  DOQForecastAgents o{m.get(), sla.get(), st.get(), srph.get(), aht.get(), out.get()};
  o.execute();
}
void zfnForecastSensitivity(const CH& n, const CH& srph, const CH& aht, const CH& st, const CH& cqt, const CH& cql,
                            TH& out) {
  DOQForecastSensitivity o{n.get(), srph.get(), aht.get(), st.get(), cqt.get(), cql.get(), out.get()};
  o.execute();
}
void zfnForecast(const CH& period, const CH& budget, const CH& actual, const CH& flag, const CH& num, const CH& ovr,
                 const CH& days, const CH& pflag, int method, int indicator, TH& out) {
  DOQForecast o{period.get(), budget.get(), actual.get(), flag.get(), num.get(), ovr.get(),
                days.get(),   pflag.get(),  out.get(),    method,     indicator};
  o.execute();
}

void zfnYearToDateStatistical(const CH& s, const CH& d, TH& out) {
  DOQYeartoDateStatistical o{s.get(), d.get(), out.get()};
  o.execute();
}
void zfnYearOverYearDifference(const CH& b, const CH& s, TH& out) {
  DOQYearOverYearDifference o{b.get(), s.get(), out.get()};
  o.execute();
}
void zfnYearToDate(const CH& s, const CH& d, TH& out) {
  DOQYeartoDate o{s.get(), d.get(), out.get()};
  o.execute();
}

}  // namespace businessFunctions
