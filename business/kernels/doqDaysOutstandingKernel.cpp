/*
 * Computes a closing balance for each period from invoices and derives receipts from it. Rows run
 * in order because each closing becomes the next row's opening, with the prime value opening row
 * 0. The mode picks how the closing is found: walking back a number of periods, walking back a
 * number of days, or summing a span of periods given as text.
 */
#include "kernels/doqDaysOutstandingKernel.h"

#include <algorithm>

#include "access/doqCommon.h"
#include "kernels/doqKernelCommon.h"

namespace businessFunctions {

void daysOutstanding(const DebtInputs& in, DOQVector<DOQVector<double>>& out) {
  const size_t n = std::max(in.invoice.size(), in.level.size());
  out.assign(3, DOQVector<double>());
  for (DOQVector<double>& c : out) c.reserve(n);
  // DAYS[j] where a formula divides by it.
  auto divisor = [&](size_t j) {
    const double d = in.days[j];
    if (!(d > 0)) badValue(in.daysName, "Days should be greater than 0");
    return d;
  };
  double o = in.prime;
  for (size_t i = 0; i < n; ++i) {
    pollCancel();  // a level or a duration may reach back over every row
    double r = 0;
    if (in.mode == 0) {
      double L = in.level[i];
      if (L < 0 || L > 12) badValue(in.levelName, "Level should be in [1,12]");
      size_t j = i;
      while (L > 0) {
        const double v = in.invoice[j];
        // Level 2.5 at row 3 takes rows 3 and 2 whole plus half of row 1. Row 0 absorbs whatever
        // level is left, so 2.5 there gives 2.5 times its invoice.
        if (L > 1 && j > 0) {
          r += v;
          --j;
          L -= 1;
        } else {
          r += L * v;
          L = 0;
        }
      }
    } else if (in.mode == 1) {
      double L = in.level[i];
      size_t j = i;
      while (L > 0) {
        const double v = in.invoice[j], d = in.days[j];
        // With 30-day periods, 75 days take two whole invoices and 15/30 of a third. On row 0 the
        // ratio may exceed 1, extending that row's daily amount backwards.
        if (j == 0 || L <= d) {
          r += (L / divisor(j)) * v;
          L = 0;
        } else {
          r += v;
          --j;
          L -= d;
        }
      }
    } else {
      const std::string& t = in.duration[i];
      const size_t comma = t.find(',');
      const std::string sp = comma == std::string::npos ? t : t.substr(0, comma);
      const std::string ep = comma == std::string::npos ? t : t.substr(comma + 1);
      auto split = [](const std::string& part, long& per, long& day) {
        const size_t dot = part.find('.');
        per = parseIntPrefix(dot == std::string::npos ? part : part.substr(0, dot));
        day = parseIntPrefix(dot == std::string::npos ? part : part.substr(dot + 1));
      };
      long s = 0, a = 0, e = 0, b = 0;
      split(sp, s, a);
      split(ep, e, b);
      const long nn = static_cast<long>(n);
      if (s < 0) {
        r = (-s - a / divisor(0)) * in.invoice[0];
        s = 0;
      }
      if (e >= nn) {
        r += (b / divisor(n - 1) + static_cast<double>(e - nn + 1)) * in.invoice[n - 1];
        e = nn - 1;
      }
      for (long p = s; p <= e; ++p) {
        // The start day itself counts: a = 11 in a 30-day period keeps 20/30 of the invoice. With
        // a = 1 nothing is cut from the front, so the later branches decide.
        if (p == s && a != 1)
          r += (in.days[p] - a + 1) * in.invoice[p] / divisor(p);
        else if (p == e)
          r += b * in.invoice[p] / divisor(p);
        else
          r += in.invoice[p];
      }
    }
    out[0].push_back(o);
    out[1].push_back(r);
    // Receipts balance the row: opening 100, invoice 50 and closing 30 give 120.
    out[2].push_back(in.invoice[i] + o - r);
    o = r;
  }
}

}  // namespace businessFunctions
