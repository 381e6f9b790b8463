// LP files: generates a random covering LP (min c'x, Ax >= b, A and c
// positive, x >= 0: feasible and bounded) and times reading and writing one
// (bench/engine/lp_files.compare). The packing form has the shape of
// the model-build benchmark's LP (min c'x with c negative, Ax <= b, A and b
// positive, 0 <= x <= 100).
//   engine_lp_file_bench generate FILE ROWS COLS PER_ROW SEED [covering|packing]
//   engine_lp_file_bench io FILE OUT      (read FILE, write it to OUT)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core_common/CoreSession.h"
#include "core_supervisor/CoreGlobalInit.h"
#include "vorpex/vorpex_io.h"

namespace {

CORE::CoreString wide(const char* s) { return CORE::coreCharWiden(s); }

// PER_ROW distinct columns: LP readers refuse a variable twice in a row.
std::vector<long> distinctColumns(std::mt19937_64& rng, std::uniform_int_distribution<long>& column, long perRow) {
  std::vector<long> picked;
  while (static_cast<long>(picked.size()) < perRow) {
    const long j = column(rng);
    if (std::find(picked.begin(), picked.end(), j) == picked.end()) picked.push_back(j);
  }
  return picked;
}

int generate(const char* file, long rows, long cols, long perRow, unsigned seed, bool packing) {
  using namespace VORPEX;
  VorpexModel m(packing ? L"packing" : L"covering");
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<long> column(0, cols - 1);
  std::uniform_int_distribution<int> coef(1, 99);
  std::vector<VorpexVariable*> x;
  for (long j = 0; j < cols; ++j)
    x.push_back(m.createVariable(VorpexVariable::Continuous, 0.0, packing ? 100.0 : VORPEX_INFINITY,
                                 CORE::CoreString((L"x" + std::to_wstring(j)).c_str())));
  auto* o = m.createObjective(VorpexObjective::Minimize, L"cost");
  for (long j = 0; j < cols; ++j) o->addMonom((packing ? -coef(rng) : coef(rng)) / 10.0, *x[j]);
  for (long i = 0; i < rows; ++i) {
    const double rhs = packing ? 50.0 + coef(rng) : coef(rng);
    auto* c = m.createLinearConstraint(perRow, packing ? VorpexLinearConstraint::leq : VorpexLinearConstraint::geq, rhs,
                                       CORE::CoreString((L"r" + std::to_wstring(i)).c_str()));
    for (long j : distinctColumns(rng, column, perRow)) c->addMonom(coef(rng) / 7.0, *x[j]);
  }
  return WriteLpFile(m, wide(file)) ? 0 : 1;
}

int io(const char* file, const char* out) {
  VORPEX::VorpexModel m(L"");
  if (!VORPEX::ReadLpFileReporting(m, wide(file), nullptr)) return 1;
  return VORPEX::WriteLpFile(m, wide(out)) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const std::string form = mode == "generate" && argc == 8 ? argv[7] : "covering";
  if (!((mode == "generate" && (argc == 7 || argc == 8) && (form == "covering" || form == "packing")) ||
        (mode == "io" && argc == 4))) {
    std::fprintf(stderr, "usage: %s generate FILE ROWS COLS PER_ROW SEED [covering|packing] | io FILE OUT\n", argv[0]);
    return 2;
  }
  CORE::GlobalInit(CORE::library);
  auto* session = new CORE::CoreSession(L"lp-file-bench");
  CORE::CoreSession::setSession(session);
  const int rc = mode == "io" ? io(argv[2], argv[3])
                              : generate(argv[2], std::atol(argv[3]), std::atol(argv[4]), std::atol(argv[5]),
                                         static_cast<unsigned>(std::atol(argv[6])), form == "packing");
  session->clear(true, true);
  CORE::CoreSession::setSession(nullptr);
  delete session;
  CORE::GlobalClear();
  return rc;
}
