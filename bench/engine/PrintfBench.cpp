// snprintfU16 against glibc's swprintf, both into a buffer of 64 units, 10^6
// calls per case and round, alternating (ours, glibc, ours, ...) ROUNDS times:
//
//   engine_printf_bench [CALLS] [ROUNDS]
//
// Prints one line per case and round: "CASE ours_ms glibc_ms". Each call gets
// a different integer and floating value; the texts of the two sides are
// compared once per case (swprintf's wide characters against the units).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "BenchTurn.h"
#include "charrt/QzvPrintfU16.h"

namespace {

volatile int g_sink = 0;

template <class F>
double timeCalls(long calls, F f) {
  auto t0 = std::chrono::steady_clock::now();
  for (long i = 0; i < calls; ++i) g_sink = g_sink + f(i);
  auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

struct Case {
  const char* name;
  int (*ours)(long);
  int (*peer)(long);
};

char16_t g_u[64];
wchar_t g_w[64];

double value(long i) { return static_cast<double>(i) * 0.37 + 0.123; }

const Case kCases[] = {
    {"%d", [](long i) { return charrt::snprintfU16(g_u, 64, u"%d", static_cast<int>(i * 7919 - 3000000)); },
     [](long i) { return std::swprintf(g_w, 64, L"%d", static_cast<int>(i * 7919 - 3000000)); }},
    {"%s", [](long) { return charrt::snprintfU16(g_u, 64, u"%s", u"assignment"); },
     [](long) { return std::swprintf(g_w, 64, L"%ls", L"assignment"); }},
    {"%.3f", [](long i) { return charrt::snprintfU16(g_u, 64, u"%.3f", value(i)); },
     [](long i) { return std::swprintf(g_w, 64, L"%.3f", value(i)); }},
    {"%x", [](long i) { return charrt::snprintfU16(g_u, 64, u"%x", static_cast<unsigned>(i * 2654435761u)); },
     [](long i) { return std::swprintf(g_w, 64, L"%x", static_cast<unsigned>(i * 2654435761u)); }},
    {"%d %s %.3f %x",
     [](long i) {
       return charrt::snprintfU16(g_u, 64, u"%d %s %.3f %x", static_cast<int>(i), u"item", value(i),
                                  static_cast<unsigned>(i * 2654435761u));
     },
     [](long i) {
       return std::swprintf(g_w, 64, L"%d %ls %.3f %x", static_cast<int>(i), L"item", value(i),
                            static_cast<unsigned>(i * 2654435761u));
     }},
};

bool sameText(const Case& c, long i) {
  int a = c.ours(i), b = c.peer(i);
  if (a != b) return false;
  for (int k = 0; k <= a; ++k)
    if (static_cast<wchar_t>(g_u[k]) != g_w[k]) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  long calls = argc > 1 ? std::atol(argv[1]) : 1000000;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  for (const Case& c : kCases) {
    for (long i : {0L, 1L, 12345L, 999999L})
      if (!sameText(c, i)) {
        std::fprintf(stderr, "texts differ for %s at %ld\n", c.name, i);
        return 1;
      }
    for (int r = 0; r < rounds; ++r) {
      double ours = timeCalls(calls, c.ours);
      double peer = timeCalls(calls, c.peer);
      std::printf("%s\t%.3f\t%.3f\n", c.name, ours, peer);
      std::fflush(stdout);
      zfnbench::passTurn();
    }
  }
  return 0;
}
