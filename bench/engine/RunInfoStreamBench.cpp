// Timing drivers of bench/engine/runinfo_stream.compare and input_archive.compare:
//   engine_runinfo_stream_bench record N plain    records N run infos without an observer; prints ms
//   engine_runinfo_stream_bench record N stream   the same with the network observer and three clients on
//                                                 127.0.0.1 (two reading, one never reading); prints ms
//   engine_runinfo_stream_bench table FILE MB     writes a table file of about MB MB (untimed set-up)
//   engine_runinfo_stream_bench pack FILE ZIP     packs the table file into an archive (untimed set-up)
//   engine_runinfo_stream_bench read FILE         getInputDataFromFile of FILE (table file or archive); prints ms
// Only the recording (or the reading) is timed; set-up and the end of the session are not.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core_common/CoreRunInfo.h"
#include "core_common/CoreRunInfoObserver.h"
#include "core_common/CoreSession.h"
#include "core_extoptimizer/CoreExtOptimizer.h"
#include "core_helpers/CoreZipArchive.h"
#include "core_supervisor/CoreGlobalInit.h"
#include "vedivodo_extlib/vedivodo_extlib_rmitf.h"

namespace {

double msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

int connectTo(long long port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::exit(3);
  return fd;
}

int record(long n, bool stream, bool serverless = false) {
  CORE::CoreSession session(L"bench");
  CORE::CoreSession::setSession(&session);
  auto& manager = session.getSessionSingleton<CORE::CoreRunInformationManager>();
  CORE::SendRunInfoToNetworkObserver* observer = nullptr;
  std::vector<std::thread> readers;
  std::atomic<long long> received{0};
  int idle = -1;
  if (stream) {
    CORE::RunInfoStreamSettings s;
    s.firstPort = 0;
    if (serverless) s.address = "0.0.0.0";
    observer = new CORE::SendRunInfoToNetworkObserver(s);
    for (int c : {1, 2, 4, 5, 3, 14, 15, 7, 17, 19, 8, 9, 10, 11, 12, 13})
      manager.attach(*observer, static_cast<CORE::Category>(c));
    const long long port = observer->getServerSocket().getServerPort();
    for (int r = 0; r < (serverless ? 0 : 2); ++r) {
      const int fd = connectTo(port);
      readers.emplace_back([fd, &received] {
        std::vector<char> buf(1 << 16);
        for (;;) {
          const ssize_t got = ::recv(fd, buf.data(), buf.size(), 0);
          if (got <= 0) break;
          received += got;
        }
        ::close(fd);
      });
    }
    if (!serverless) {
      idle = connectTo(port);
      while (observer->getServerSocket().getNbOfClients() < 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  const auto t0 = std::chrono::steady_clock::now();
  for (long i = 0; i < n; ++i) {
    switch (i % 4) {
      case 0:
        manager.add(CORE::riAdd_nVorpex_Nodes, static_cast<CORE::CoreInt>(i));
        break;
      case 1:
        manager.add(CORE::ri_fInterimObjectiveFunctionValue, 1000.0 / static_cast<double>(i + 1));
        break;
      case 2:
        manager.add(CORE::ri_fInterimObjectiveFunctionRelativeGap, 1.0 / static_cast<double>(i + 3));
        break;
      default:
        manager.add(CORE::ri_bSuccess, (i & 8) != 0);
    }
  }
  const double ms = msSince(t0);
  std::size_t history = 0;
  if (observer) history = observer->getMessageHistorySize();
  delete observer;  // the readers get the rest and the end of the stream
  for (std::thread& t : readers) t.join();
  if (idle >= 0) ::close(idle);
  std::fprintf(stderr, "recorded %ld, history %zu bytes, received by the readers %lld bytes\n", n, history,
               received.load());
  session.clear(true, true);
  CORE::CoreSession::setSession(nullptr);
  std::printf("%.3f\n", ms);
  return 0;
}

int writeTable(const std::string& file, long mb) {
  std::ofstream out(file, std::ios::binary);
  out << "//\n// TABLE DEMANDS\n// ID         PRODUCT      PLANT   QUANTITY             DUE        FIRM\n"
         "// INT        STRING       STRING  REAL                 INT        BOOL\n";
  std::mt19937_64 g(121);
  char line[160];
  long long written = 0;
  for (long long id = 0; written < mb * 1000000LL; ++id) {
    const int len =
        std::snprintf(line, sizeof line, "   %-10lld P%-11llu W%-6llu %-20.17g %-10llu %d\n", id,
                      static_cast<unsigned long long>(g() % 100000), static_cast<unsigned long long>(g() % 500),
                      static_cast<double>(g() % 10000000) / 1000.0, static_cast<unsigned long long>(g() % 3650),
                      static_cast<int>(g() % 2));
    out.write(line, len);
    written += len;
  }
  return out.good() ? 0 : 1;
}

int pack(const std::string& file, const std::string& zip) {
  CORE::CoreSession session(L"pack");
  CORE::CoreSession::setSession(&session);
  bool ok;
  {
    std::ofstream out(zip, std::ios::binary);
    COREHelpers::ZipArchive archive(out);
    ok = archive.addFile(CORE::CoreString(file.begin(), file.end()).c_str(), nullptr, true);
    archive.close();
    ok = ok && archive.good();
  }
  session.clear(true, true);
  CORE::CoreSession::setSession(nullptr);
  return ok ? 0 : 1;
}

int read(const std::string& file) {
  CORE_EXT::CoreExtOptimizer* opt = CreateOptimizer("bench", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (!opt) return 1;
  opt->setParameter("general/bTraceOut", "false");
  const auto t0 = std::chrono::steady_clock::now();
  const bool ok = opt->getInputDataFromFile(file.c_str());
  const double ms = msSince(t0);
  std::fprintf(stderr, "read %s: %s, %zu rows\n", file.c_str(), ok ? "ok" : "FAILED",
               ok ? opt->getVedivodO()->getTable("DEMANDS")->getNbOfRows() : std::size_t(0));
  opt->release();
  if (!ok) return 1;
  std::printf("%.3f\n", ms);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: see the head of RunInfoStreamBench.cpp\n");
    return 2;
  }
  const std::string cmd = argv[1];
  if (cmd == "table" && argc == 4) return writeTable(argv[2], std::atol(argv[3]));
  CORE::GlobalInit(CORE::library);
  int rc = 2;
  if (cmd == "record" && argc == 4)
    rc = record(std::atol(argv[2]), std::string(argv[3]) != "plain", std::string(argv[3]) == "serverless");
  else if (cmd == "pack" && argc == 4)
    rc = pack(argv[2], argv[3]);
  else if (cmd == "read" && argc == 3)
    rc = read(argv[2]);
  CORE::GlobalClear();
  return rc;
}
