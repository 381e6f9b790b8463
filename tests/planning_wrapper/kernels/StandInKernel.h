// Stand-in planning kernels for tests and examples (the real kernel is not
// part of this project). What an operation does is scripted through the
// environment variable ZFN_STANDIN_KERNEL, read at every call, a
// comma-separated list of:
//   rc=N       store N behind every scalar output (N, N+1, ... in order)
//   rows=N     append N rows (default 1) to the tables an operation fills
//   unequal    append one more value to the first column of the first output
//   missing    read a column that no table has
//   readint    read an integer from a text column of the first input
//   throw      throw std::runtime_error("stand-in kernel failure")
//   terminate  throw QuvexTerminateException
//   renamed    read column 0 by its name, then column 0 under a name no
//              table has (the view must not hand out the first column)
//   rewritten  read column 0 twice by its name, then column 0 under the
//              name shortened by its last letter, all from one buffer that
//              the kernel rewrites (the view must not hand out the column)
//   selfcheck  ECHO checks the views' promises: a text read keeps its pointer
//              until the next read, appends return the column's new size
//   meet=N     wait (at most 5 s) until N calls are inside the kernel at once
//   noifc      the library's interface factory answers null
// Without a script: ECHO and TEST_INTEGER_COPY copy their input rows,
// HELLO_WORLD and APS_HELLO_WORLD append "Hello World", the others append one
// row to ET_RC (RC 0) and, APS_COM_VERSION_GET, one row to ET_VERSION.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "Quvex/Quvex.h"
#include "ZamoxiMorvane/ItabWrapperInterfaces.h"

namespace standin_kernel {

struct Script {
  int rc = 0;
  bool setRc = false;
  int rows = 1;
  int meet = 0;
  bool unequal = false, missing = false, readInt = false, fail = false, terminate = false, renamed = false,
       selfCheck = false, noInterface = false, rewritten = false;

  static Script current() {
    Script s;
    const char* env = std::getenv("ZFN_STANDIN_KERNEL");
    std::string text = env ? env : "";
    size_t pos = 0;
    while (pos <= text.size()) {
      size_t comma = text.find(',', pos);
      std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
      if (item.rfind("rc=", 0) == 0) {
        s.rc = std::atoi(item.c_str() + 3);
        s.setRc = true;
      } else if (item.rfind("rows=", 0) == 0) {
        s.rows = std::atoi(item.c_str() + 5);
      } else if (item.rfind("meet=", 0) == 0) {
        s.meet = std::atoi(item.c_str() + 5);
      } else if (item == "noifc") {
        s.noInterface = true;
      } else if (item == "selfcheck") {
        s.selfCheck = true;
      } else if (item == "renamed") {
        s.renamed = true;
      } else if (item == "rewritten") {
        s.rewritten = true;
      } else if (item == "unequal") {
        s.unequal = true;
      } else if (item == "missing") {
        s.missing = true;
      } else if (item == "readint") {
        s.readInt = true;
      } else if (item == "throw") {
        s.fail = true;
      } else if (item == "terminate") {
        s.terminate = true;
      }
      if (comma == std::string::npos) break;
      pos = comma + 1;
    }
    return s;
  }

  // What a library's interface factory answers: its package, or null when
  // the script says so.
  template <class Package>
  static Package* factoryAnswer(Package& package) {
    return current().noInterface ? nullptr : &package;
  }

  // The steps every operation takes before its own work.
  template <class In>
  void before(In* firstInput) const {
    if (fail) throw std::runtime_error("stand-in kernel failure");
    if (terminate) throw QuvexTerminateException();
    if (missing && firstInput) {
      int v = 0;
      firstInput->readFromCol(0, 99, "NO_SUCH_COLUMN", v);
    }
    if (renamed && firstInput) {
      const char* v = nullptr;
      firstInput->readFromCol(0, 0, firstColumnOf(firstInput), v);
      firstInput->readFromCol(0, 0, "NO_SUCH_COLUMN", v);
    }
    if (rewritten && firstInput) {
      char name[32];
      const char* v = nullptr;
      std::snprintf(name, sizeof name, "%s", firstColumnOf(firstInput));
      firstInput->readFromCol(0, 0, name, v);
      firstInput->readFromCol(0, 0, name, v);
      name[std::strlen(name) - 1] = '\0';  // a prefix of the column's name
      firstInput->readFromCol(0, 0, name, v);
    }
    if (meet > 0) waitForOthers();
    if (readInt && firstInput) {
      int v = 0;
      firstInput->readFromCol(0, 1, firstColumnOf(firstInput), v);
    }
  }
  void waitForOthers() const {
    static std::atomic<int> arrived{0};
    ++arrived;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (arrived.load() < meet) {
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the calls did not run together");
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  void store(int* p, int k) const {
    if (setRc && p) *p = rc + k;
  }
  void after(ZamoxiMorvane::OutputItabWrapperInterface& out, const char* firstColumn) const {
    if (unequal) out.appendToCol(0, firstColumn, "extra");
  }

  template <class In>
  static const char* firstColumnOf(In* in) {
    const char* n = in->getName();
    if (std::strcmp(n, "InputTable") == 0) return "CHAR100";
    return "SIMSESSION";
  }
};

// One ET_RC row (with or without ERROR_TIME).
inline void appendRcRow(ZamoxiMorvane::OutputItabWrapperInterface& etRc, const char* simVersion, bool withTime) {
  unsigned c = 0;
  etRc.appendToCol(c++, "SIMVERSION", simVersion);
  etRc.appendToCol(c++, "OBJECTKEY", "KEY");
  etRc.appendToCol(c++, "OBJECT_TYPE", 1);
  if (withTime) etRc.appendToCol(c++, "ERROR_TIME", 0L);
  etRc.appendToCol(c++, "ERROR_OBJECT_KEY", "");
  etRc.appendToCol(c++, "ERROR_OBJECT_TYPE", 0);
  etRc.appendToCol(c++, "RC", 0);
}

}  // namespace standin_kernel
