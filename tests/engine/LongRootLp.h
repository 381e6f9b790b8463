// An LP file whose root LP takes the back end "scip" many seconds (about ten
// in the plain build, of which reading it is under one): min c'x over a dense
// system A x = b of 800 rows and 1600 columns, 0 <= x <= 100, coefficients of
// A drawn from -50..50, b = A x0 for a drawn x0 in 0..10 (a point exists),
// costs from 1..100. With `integers` the first 50 columns are general integers
// (a MIP whose root LP is the same long one).
//
// writeLongCrashLp: a packing LP whose first solve starts with Clp's idiot
// crash, several seconds of passes without a simplex iteration (the path of
// large LPs whose start at the bounds meets every row): max c'x subject to
// 20000 rows of 5 distinct random columns, coefficients in [1, 10], right-hand
// sides in [60, 150], costs in [1, 10], 0 <= x <= 100.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

// Seconds within which a stop or the time limit is to end such a solve:
// `plain` in the plain build, 4 under the sanitizers, which run the work
// between two looks several times slower.
constexpr double stopWithin(double plain) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return plain > 4.0 ? plain : 4.0;
#else
  return plain;
#endif
}

inline void writeLongRootLp(const std::string& file, bool integers = false) {
  constexpr int rows = 800, columns = 1600;
  unsigned long long state = 2027;
  auto draw = [&](int from, int to) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return from + static_cast<int>((state >> 33) % static_cast<unsigned long long>(to - from + 1));
  };
  std::vector<long long> x0(columns);
  for (long long& v : x0) v = draw(0, 10);
  std::string text = "Minimize\n obj:";
  for (int j = 0; j < columns; ++j) text += " + " + std::to_string(draw(1, 100)) + " x" + std::to_string(j);
  text += "\nSubject To\n";
  for (int i = 0; i < rows; ++i) {
    text += " c" + std::to_string(i) + ":";
    long long b = 0;
    for (int j = 0; j < columns; ++j) {
      const int a = draw(-50, 50);
      if (a == 0) continue;
      b += a * x0[static_cast<std::size_t>(j)];
      text += (a > 0 ? " + " : " - ") + std::to_string(a > 0 ? a : -a) + " x" + std::to_string(j);
    }
    text += " = " + std::to_string(b) + "\n";
  }
  text += "Bounds\n";
  for (int j = 0; j < columns; ++j) text += " x" + std::to_string(j) + " <= 100\n";
  if (integers) {
    text += "General\n";
    for (int j = 0; j < 50; ++j) text += " x" + std::to_string(j) + "\n";
  }
  text += "End\n";
  std::ofstream(file) << text;
}

inline void writeLongCrashLp(const std::string& file) {
  constexpr int size = 20000;
  unsigned long long state = 2028;
  auto draw = [&](int from, int to) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return from + static_cast<int>((state >> 33) % static_cast<unsigned long long>(to - from + 1));
  };
  // x.xxx from a draw of thousandths
  auto decimal = [&](int from, int to) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", draw(1000 * from, 1000 * to) / 1000.0);
    return std::string(text);
  };
  std::string text = "Maximize\n obj:";
  for (int j = 0; j < size; ++j) text += " + " + decimal(1, 10) + " x" + std::to_string(j);
  text += "\nSubject To\n";
  for (int i = 0; i < size; ++i) {
    text += " c" + std::to_string(i) + ":";
    int picked[5];
    for (int k = 0; k < 5; ++k) {
      bool again = true;
      while (again) {
        picked[k] = draw(0, size - 1);
        again = false;
        for (int l = 0; l < k; ++l) again = again || picked[l] == picked[k];
      }
      text += " + " + decimal(1, 10) + " x" + std::to_string(picked[k]);
    }
    text += " <= " + decimal(60, 150) + "\n";
  }
  text += "Bounds\n";
  for (int j = 0; j < size; ++j) text += " x" + std::to_string(j) + " <= 100\n";
  text += "End\n";
  std::ofstream(file) << text;
}
