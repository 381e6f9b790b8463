// Studentized range distribution (k means, df degrees of freedom of their
// standard error): distribution function by fixed-grid integration, a
// closed-form first guess of a quantile and a secant search.
#pragma once

namespace ZFN_KIB {

double studentized_range_cdf(double q, int df, int k, bool upper);
double studentized_range_quantile_initial(double p, int df, int k, bool upper);
double studentized_range_quantile(double p, int df, int k);

}  // namespace ZFN_KIB
