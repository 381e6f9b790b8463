/*
 * Builds a lease schedule row by row: a row with an advance opens a new entry in adv, and a row
 * without one carries on the newest entry. Each row then ages the older entries, adds up payments,
 * interest and residuals, and closes the balance. The unrounded state in adv and the closing of
 * the row before feed the next row, so rows must be worked in order. Method 1 can also defer
 * interest and recalculate the payment from the whole balance.
 */
#include "kernels/doqLeaseKernel.h"

#include <cmath>
#include <exception>

#include "access/doqCommon.h"
#include "kernels/doqKernelCommon.h"

namespace businessFunctions {

// The level payment that takes B down to V in m payments at the end of each period. For B = 1000,
// V = 0, r = 0.1 and m = 2, f is 1.21 and the payment 121 / 0.21 = 576.19. Callers divide by 1 + r
// for payments at the start.
static double annuity(double B, double V, double r, int m) {
  if (m <= 0) return B - V;
  if (r == 0) return (B - V) / m;  // zero-rate annuity
  const double f = std::pow(1 + r, m);
  return (B * r * f - V * r) / (f - 1);
}

namespace {
// The rows written: the columns cut to them (ACCRUED is written a row ahead),
// no zero of them negative.
void keepRows(DOQVector<DOQVector<double>>& out, size_t written) {
  for (auto& c : out) {
    c.resize(written);
    for (double& v : c) v = withoutNegativeZero(v);
  }
}
}  // namespace

void lease(int method, const LeaseInputs& in, DOQVector<DOQVector<double>>& out) {
  if (method != 0 && method != 1) DOQ_RAISE(ERR_DOQ_LEASE_INVALID_METHOD);
  const size_t n = in.rate.size();
  const bool var = method == 1;
  const size_t ncols = var ? 11 : 10;
  out.assign(ncols, DOQVector<double>(n, 0.0));
  // Column positions.
  const size_t OPEN = 0, ADJ = 1, INT = 2, ACC = 3;
  // ACCRUED exists only in method 1 and moves the later columns by one, so CRES is column 9 or 10,
  // the last one.
  const size_t PAY = var ? 4 : 3, RED = PAY + 1, CAP = PAY + 2, RPO = PAY + 3, CLO = PAY + 4, PREM = PAY + 5,
               CRES = PAY + 6;
  // One advance as it stands after the latest row: left counts the payments still to come and bal
  // is the balance at the end of that row's period.
  struct Adv {
    double pay;
    int left;
    double bal;
    double rate;
    int timing;
    double resid;
  };
  DOQVector<Adv> adv;
  DOQVector<double> closing(n, 0.0);
  int w = 0, g = 0;
  double a = 0;
  size_t written = 0;
  // A failing row leaves the rows before it.
  struct CutOnFailure {
    DOQVector<DOQVector<double>>& out;
    const size_t& written;
    // Compared with the count on leaving, this tells a failure in lease from an exception that was
    // already in flight when it was called.
    const int failures = std::uncaught_exceptions();
    ~CutOnFailure() {
      if (std::uncaught_exceptions() > failures) keepRows(out, written);
    }
  } cut{out, written};
  for (size_t i = 0; i < n; ++i) {
    pollCancel();  // every row goes over the advances before it
    const double q = in.redemption[i], x = in.advance[i], r = in.rate[i];
    const int k = var ? wholeOf(in.compound[i]) : 0;
    double o = 0, B = 0;
    size_t j = 0;
    if (x == 0) {
      if (adv.empty()) badValue("ADVANCE", "The first row of a schedule must bring an advance");
      j = adv.size() - 1;
      // The newest advance is paid off: the schedule ends here and the remaining input rows
      // produce no output.
      if (adv[j].left <= 0) break;
      o = closing[i - 1];
      out[OPEN][i] = roundDouble(o);
      B = adv[j].bal;
      if (var) g = wholeOf(in.recalculate[i]);
      if (!var || g == 1) adv[j].pay = annuity(B, adv[j].resid, r, adv[j].left) / (w == 1 ? 1 + r : 1);
      const double P = adv[j].pay, L = closing[i - 1];
      double bal;
      if (w == 0)
        bal = (var && i > 0) ? r * L + (B - P) : (1 + r) * B - P;
      else
        bal = (var && i > 0) ? r * (L - P) + (B - P) : (1 + r) * (B - P);
      adv[j].bal = bal;
      adv[j].rate = r;
      adv[j].left -= 1;
      if (q != 0) {
        B *= (1 - q);
        adv[j].pay *= (1 - q);
        adv[j].resid *= (1 - q);
        adv[j].bal *= (1 - q);
      }
    } else {
      double V = in.residual[i];
      int m = wholeOf(in.periods[i]);
      if (m == 0) {
        if (adv.empty()) badValue("PERIODS", "The first advance needs a number of periods");
        // Zero periods take over the payments left on the previous advance, so that both end in
        // the same row.
        m = adv.back().left;
      }
      const double wv = in.whenToPay[i];
      if (wv != 0 && wv != 1)
        badValue(in.whenToPayName, "When to pay should be 0(at the end of period), 1(at the start of period).");
      w = static_cast<int>(wv);
      double pay = annuity(x, V, r, m) / (w == 1 ? 1 + r : 1);
      o = i == 0 ? x : closing[i - 1] + x;
      out[OPEN][i] = roundDouble(o);
      B = x;
      if (q != 0) {
        B = x * (1 - q);
        pay *= (1 - q);
        V *= (1 - q);
      }
      // The payment of this row is already taken, hence m - 1.
      adv.push_back({pay, m - 1, w == 0 ? r * B + (B - pay) : (1 + r) * (B - pay), r, w, V});
      j = adv.size() - 1;
    }
    double P = adv[j].pay, R = adv[j].resid;
    // Only the newest advance's own payment is in P here; a payment at the start lowers the
    // balance before interest, so this must come before the older advances are added.
    if (w == 1) B -= P;
    double I = r * B;
    double RP = 0;
    for (size_t t = 0; t < j; ++t) {
      Adv& ad = adv[t];
      if (ad.left == 0) continue;
      ad.left -= 1;
      // left was just lowered, so left + 1 counts this row's payment again.
      if (var && g == 1) ad.pay = annuity(ad.bal, ad.resid, r, ad.left + 1) / (ad.timing == 1 ? 1 + r : 1);
      if (q != 0) {
        ad.pay *= (1 - q);
        ad.resid *= (1 - q);
        ad.bal *= (1 - q);
      }
      if (ad.left == 0) RP += ad.resid;
      R += ad.resid;
      P += ad.pay;
      const double s = ad.rate, p = ad.pay;
      if (ad.timing == 1) {
        I += (ad.bal - p) * s;
        ad.bal = (s + 1) * (ad.bal - p);
      } else {
        I += ad.bal * s;
        ad.bal = ad.bal * (s + 1) - p;
      }
    }
    const double d = q != 0 ? o * (1 - q) : o;
    out[RED][i] = roundDouble(q * o);
    out[ADJ][i] = roundDouble(d);
    if (!var || i == 0) out[INT][i] = roundDouble(I);
    out[RPO][i] = 0;
    if (adv[j].left == 0) {
      out[RPO][i] = roundDouble(R);
      // When the newest advance ends, the residuals of all advances still running fall due with
      // it, not just those that ended in this row.
      RP = R;
    } else if (RP != 0) {
      out[RPO][i] = roundDouble(RP);
    }
    // For 1000 at 0.1 over two end payments: 1000 - 576.19 + 100 = 523.81, then 523.81 - 576.19 +
    // 52.38 = 0.
    double cl = roundDouble(d - P + I - RP);
    if (!var) {
      out[CLO][i] = cl;
    } else {
      if (i == 0) out[ACC][0] = 0;
      if (i > 0) {
        const double L = closing[i - 1];
        const double b = q != 0 ? (L + x) * (1 - q) : L + x;
        if (g == 1) {
          const int mp = adv[j].left;
          if (r == 0) {
            P = mp + 1 > 0 ? (b + a - R) / (mp + 1) : b + a - R;
          } else {
            const double f = std::pow(1 + r, mp + 1);
            P = ((b + a) * r * f - R * r) / (f - 1);
          }
          if (w == 1) P /= (1 + r);
        }
        I = w == 1 ? (b - P) * r : b * r;
        out[INT][i] = roundDouble(I);
      }
      if (k == 0) {
        // Deferred interest stays out of the closing and waits in a. With interest of 10, 9 and 8
        // on rows with k = 0, 0 and 1, a goes to 10 and 19, and the third row adds 27 to its
        // closing.
        a += I;
        if (i + 1 < n) out[ACC][i + 1] = roundDouble(a);
        cl = roundDouble(d - P - RP);
      } else {
        cl = roundDouble(d + I + a - P - RP);
        a = 0;
        if (i + 1 < n) out[ACC][i + 1] = 0;
      }
      // The last input row's CLOSING is written as 0; its computed closing
      // value is the one kept.
      out[CLO][i] = i + 1 == n ? 0.0 : cl;
    }
    out[PAY][i] = roundDouble(P);
    out[CAP][i] = roundDouble(P - I);
    out[PREM][i] = roundDouble(adv[j].left);
    out[CRES][i] = roundDouble(R);
    closing[i] = cl;
    // Set last, so that a failure anywhere in a row leaves that row out.
    written = i + 1;
  }
  keepRows(out, written);
}

}  // namespace businessFunctions
