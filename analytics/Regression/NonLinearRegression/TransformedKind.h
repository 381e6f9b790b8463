// The four transformed-linear regressions and what is particular to each:
//
//   kind         model                          fitted by least squares on
//   exponential  y = b0 exp(b1 x1 + ... + bp xp)  ln y = ln b0 + b1 x1 + ...
//   geometric    y = b0 x^b1                      ln y = ln b0 + b1 ln x
//   logarithmic  y = b0 + b1 ln x                 y = b0 + b1 ln x
//   polynomial   y = b0 + b1 x + ... + bd x^d     the powers of x
//
// The stored coefficients are those of the data's scale (b0 = exp of the
// fitted intercept for the exponential and geometric kinds).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace KoltCommonObjects {
class InternalTable;
}

namespace ZFN_KIB::transformed {

enum class Kind { Exponential, Geometric, Logarithmic, Polynomial };

// "ExponentialRegression", "GeometricRegression", "LogarithmicRegression",
// "PolynomialRegression".
const char* algorithmName(Kind kind);

// One information line on the kind's trace topic (level 3).
void traceInfo(Kind kind, const std::string& message);

// The thread count of a call: "THREAD_RATIO" when the table has it (training:
// 0 one thread, r in (0, 1] ceil(r x cores), any other value all cores;
// forecast: r in (0, 1] ceil(r x cores), any other value one thread), else
// "THREAD_NUMBER" (1 to 512; default all cores for training, 1 for a
// forecast).
std::uint32_t readThreadNumber(const KoltCommonObjects::InternalTable* params, bool forecast);

// Raises ERR_KIB_COMM_TABLE_COL_SIZE when the table has fewer columns.
void requireColumns(const KoltCommonObjects::InternalTable* table, std::size_t columns);

}  // namespace ZFN_KIB::transformed
