// Timing drivers of bench/engine/zip_files.compare and csv_writer.compare:
//   engine_table_files_bench traces DIR MIB     writes MIB MiB of trace-like files (untimed set-up)
//   engine_table_files_bench zip DIR NAME [T]   zipFiles of DIR/trace_*.log into DIR/NAME on T threads (the
//                                               caller and T - 1 workers of the session's pool); prints ms
//   engine_table_files_bench csv ROWS FILE      a store of ROWS x 10 mixed columns (untimed), then the
//                                               CSV writer into FILE (open, write, close); prints ms
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include "core_common/CoreSession.h"
#include "core_common/CoreThreadPool.h"
#include "core_common/CoreUtfConverter.h"
#include "core_common/CoreUtf8Stream.h"
#include "core_helpers/CoreZipArchive.h"
#include "core_supervisor/CoreGlobalInit.h"
#include "vedivodo/rm_csvconverter.h"

namespace {

CORE::CoreString benchWide(const std::string& s) {
  return CORE::CoreUTF8ToUTF32(reinterpret_cast<const unsigned char*>(s.c_str()));
}

double msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

int writeTraces(const std::string& dir, long mib) {
  std::mt19937_64 g(53);
  const char* levels[] = {"<i> ", "<w> ", "<0> ", "<1> "};
  const long files = mib >= 16 ? mib / 16 : 1;
  const long bytesPerFile = mib * 1048576 / files;
  char line[256];
  for (long f = 0; f < files; ++f) {
    std::ofstream out(dir + "/trace_" + std::to_string(f) + ".log", std::ios::binary);
    long written = 0, n = 0;
    while (written < bytesPerFile) {
      const int len =
          std::snprintf(line, sizeof line,
                        "%s[%05ld] 2026/12/19 06:%02ld:%02ld.%03ld <vorpex> node %llu bound %.6f gap %.4f%% "
                        "open %llu\n",
                        levels[g() % 4], n % 99999, (n / 60000) % 60, (n / 1000) % 60, n % 1000,
                        static_cast<unsigned long long>(g() % 1000000), static_cast<double>(g() % 100000) / 7.0,
                        static_cast<double>(g() % 10000) / 100.0, static_cast<unsigned long long>(g() % 5000));
      out.write(line, len);
      written += len;
      ++n;
    }
  }
  return 0;
}

void fillCsvStore(RM::VedivodO& rm, long rows) {
  RM::RowStructure rs;
  const wchar_t* names[] = {L"I1", L"I2", L"I3", L"R1", L"R2", L"R3", L"S1", L"S2", L"S3", L"B"};
  const RM::FIELD_TYPE types[] = {RM::INT,  RM::INT,    RM::INT,    RM::REAL,   RM::REAL,
                                  RM::REAL, RM::STRING, RM::STRING, RM::STRING, RM::BOOL};
  for (int c = 0; c < 10; ++c) rs.addColumn(RM::Column(names[c], types[c]));
  RM::Table& t = rm.createTable(L"DATA", rs, static_cast<CORE::CoreSizeType>(rows));
  std::mt19937_64 g(7);
  std::uniform_real_distribution<double> u(-1e6, 1e6);
  wchar_t text[32];
  for (long r = 0; r < rows; ++r) {
    RM::Row& row = t.addRow();
    row.set(0, static_cast<CORE::CoreInt>(r));
    row.set(1, static_cast<CORE::CoreInt>(g() % 1000000) - 500000);
    row.set(2, static_cast<CORE::CoreInt>(g()));
    row.set(3, u(g));
    row.set(4, u(g) / 1e9);
    row.set(5, static_cast<double>(g() % 1000) / 8.0);
    std::swprintf(text, 32, L"item%ld", r % 1000);
    row.set(6, text);
    std::swprintf(text, 32, L"plant-%llu", static_cast<unsigned long long>(g() % 50));
    row.set(7, text);
    std::swprintf(text, 32, L"note %ld", r);
    row.set(8, text);
    row.set(9, g() % 2 == 0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && !(argc == 5 && std::string(argv[1]) == "zip")) {
    std::cerr << "usage: engine_table_files_bench traces|zip|csv ...\n";
    return 2;
  }
  const std::string mode = argv[1];
  if (mode == "traces") return writeTraces(argv[2], std::stol(argv[3]));
  CORE::GlobalInit(CORE::library);
  int rc = 0;
  {
    CORE::CoreSession session(L"bench");
    CORE::CoreSession::setSession(&session);
    if (mode == "zip") {
      const long threads = argc == 5 ? std::stol(argv[4]) : 1;
      if (threads > 1)
        session.getSessionSingleton<CORE::ThreadPoolSessionSingleton>().increaseNumberOfThreadsBy(
            static_cast<std::size_t>(threads - 1));
      const auto t0 = std::chrono::steady_clock::now();
      const bool ok = COREHelpers::zipFiles(benchWide(argv[2]), benchWide(argv[3]), L"trace_*.log", false);
      const double ms = msSince(t0);
      if (!ok) rc = 1;
      std::cout << ms << "\n";
    } else if (mode == "csv") {
      RM::VedivodO& rm = RM::VedivodO::current();
      fillCsvStore(rm, std::stol(argv[2]));
      const auto t0 = std::chrono::steady_clock::now();
      {
        CORE::UTF8OFStream out(benchWide(argv[3]).c_str(), std::ios::trunc, false);
        RM::writeCSVStream(out, L"DATA", rm);
      }
      const double ms = msSince(t0);
      std::cout << ms << "\n";
    } else {
      rc = 2;
    }
    session.clear(true, true);
    CORE::CoreSession::setSession(nullptr);
  }
  CORE::GlobalClear();
  return rc;
}
