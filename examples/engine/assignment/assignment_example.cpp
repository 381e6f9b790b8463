// Five drivers are assigned to five delivery routes, one route each, at least
// total driving time (minutes); two driver-route pairs are forbidden. The plan
// is solved with COREHelpers::Hungar and printed as UTF-8 by fprintfU16.
//
// scipy 1.10.1 scipy.optimize.linear_sum_assignment on the same costs (the
// forbidden pairs at 1e9) gives routes [1, 0, 2, 4, 3], total 166 minutes;
// the program exits 1 when its total differs.
#include <cstdio>

#include "charrt/QzvPrintfU16.h"
#include "core_combinatorial/CoreHungar.h"
#include "core_common/CoreSession.h"
#include "core_supervisor/CoreGlobalInit.h"

using charrt::fprintfU16;

namespace {

constexpr int kN = 5;
const char16_t* const kDrivers[kN] = {u"Zo\u00EB", u"J\u00FCrgen", u"Ana-Mar\u00EDa", u"\u0141ukasz", u"S\u00F8ren"};
const char16_t* const kRoutes[kN] = {u"K\u00F6ln \u2192 Bonn", u"Gen\u00E8ve \u2192 Lyon", u"Malm\u00F6 \u2192 Lund",
                                     u"Gda\u0144sk \u2192 Sopot", u"Porto \u2192 Braga"};
const int kMinutes[kN][kN] = {
    {42, 35, 51, 28, 60}, {30, 44, 38, 47, 33}, {55, 29, 40, 36, 48}, {39, 52, 27, 45, 31}, {46, 38, 49, 30, 41}};
const int kForbidden[][2] = {{0, 3}, {3, 2}};
constexpr long long kExpectedTotal = 166;

}  // namespace

int main() {
  CORE::GlobalInit(CORE::standalone);
  int rc = 0;
  {
    CORE::CoreSession session(L"assignment");
    CORE::CoreSession::setSession(&session);
    {
      COREHelpers::Hungar plan(kN);
      for (int i = 0; i < kN; ++i)
        for (int j = 0; j < kN; ++j) plan.setCost(i, j, kMinutes[i][j]);
      for (const auto& arc : kForbidden) plan.setForbiddenArc(arc[0], arc[1]);
      if (plan.optimize2() != 1) {
        fprintfU16(stdout, u"no complete assignment\n");
        rc = 1;
      } else {
        fprintfU16(stdout, u"%-12s %-18s %7s\n", u"driver", u"route", u"minutes");
        for (int i = 0; i < kN; ++i) {
          long long j = plan.getConsumer(i);
          fprintfU16(stdout, u"%-12s %-18s %7d\n", kDrivers[i], kRoutes[j], kMinutes[i][j]);
        }
        long long total = plan.getTotalCost();
        fprintfU16(stdout, u"%-31s %7lld\n", u"total", total);
        if (total != kExpectedTotal) {
          fprintfU16(stdout, u"expected a total of %lld minutes\n", kExpectedTotal);
          rc = 1;
        }
      }
    }
    CORE::CoreSession::setSession(nullptr);
  }
  CORE::GlobalClear();
  return rc;
}
