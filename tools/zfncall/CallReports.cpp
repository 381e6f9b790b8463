#include "CallReports.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Commands.h"
#include "Common.h"
#include "Outputs.h"
#include "zfnhost/Csv.h"
#include "zfnhost/TestHooks.h"

namespace zfncall {

namespace {

// One CSV row of texts (quoted where needed).
std::string row(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) line += ',';
    if (fields[i].empty())
      line += "\"\"";  // an empty text, not NULL
    else
      zfnhost::appendCsvField(line, fields[i]);
  }
  line += '\n';
  return line;
}

void writeFile(const std::string& path, bool add, const std::string& header, const std::string& rows) {
  std::ofstream f(path, add ? std::ios::binary | std::ios::app : std::ios::binary | std::ios::trunc);
  if (!f) throw WriteError("cannot write " + path + " (" + std::strerror(errno) + ")");
  if (!add || f.tellp() == 0) f << header;
  f << rows;
  f.flush();
  if (!f) throw WriteError("cannot write " + path + " (" + std::strerror(errno) + ")");
}

}  // namespace

CallReports::CallReports(const CallOptions& o)
    : m_jobs(o.jobsFile), m_allocators(o.allocatorsFile), m_addJobs(o.addToJobs), m_addAllocators(o.addToAllocators) {
  if (!m_jobs.empty()) {
    zfnhost::test::clearJobLog();
    zfnhost::test::setJobLogEnabled(true);
  }
  if (!m_allocators.empty()) {
    zfnhost::test::clearAllocatorLog();
    zfnhost::test::setAllocatorLogEnabled(true);
  }
}

CallReports::~CallReports() {
  if (!m_jobs.empty()) {
    zfnhost::test::setJobLogEnabled(false);
    zfnhost::test::clearJobLog();
  }
  if (!m_allocators.empty()) {
    zfnhost::test::setAllocatorLogEnabled(false);
    zfnhost::test::clearAllocatorLog();
  }
}

void CallReports::write() {
  if (!m_jobs.empty()) {
    zfnhost::test::setJobLogEnabled(false);
    std::string rows;
    for (const auto& j : zfnhost::test::jobLog()) rows += row({j.context, j.method, j.details});
    writeFile(m_jobs, m_addJobs, "CONTEXT:VARCHAR,METHOD:VARCHAR,DETAILS:VARCHAR\n", rows);
  }
  if (!m_allocators.empty()) {
    zfnhost::test::setAllocatorLogEnabled(false);
    std::string rows;
    // the nodes the call made, then those made before it that it took memory from
    for (const auto& a : zfnhost::test::allocatorReport())
      rows += row({a.path, a.name, std::to_string(a.peakBytes), std::to_string(a.endBytes)});
    for (const auto& a : zfnhost::test::allocatorsUsedReport())
      rows += row({a.path, a.name, std::to_string(a.peakBytes), std::to_string(a.endBytes)});
    writeFile(m_allocators, m_addAllocators, "PATH:VARCHAR,NAME:VARCHAR,PEAK_BYTES:BIGINT,END_BYTES:BIGINT\n", rows);
  }
}

void CallReports::start(const std::string& path, const char* option) {
  if (path.empty()) return;
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) throw UsageError(std::string(option) + ": cannot write " + path + " (" + std::strerror(errno) + ")");
}

}  // namespace zfncall
