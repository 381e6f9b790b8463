// Captures the trace lines that a piece of a test writes: the named topics
// are switched on at a level while it runs, their lines go to a scratch
// file, and the topics are switched off again afterwards.
#pragma once

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>
#include <qtk/string.h>
#include <zfnhost/TestHooks.h>

namespace zfntest {

// A scratch trace file of this test process: CTest runs several test
// programs at once in the same temporary directory, and one program's trace
// lines must not land in another's file.
inline std::string scratchTracePath(const std::string& name) {
  return ::testing::TempDir() + name + "." + std::to_string(::getpid()) + ".txt";
}

// The trace text written while f runs with the topics of `topics` (names
// separated by commas) at `level`. A failure of f ends the run and is not
// reported.
inline std::string traceOf(const std::string& topics, int level, const std::function<void()>& f) {
  const std::string path = scratchTracePath("zfn_captured_trace");
  std::remove(path.c_str());
  auto levels = [&](int l) {
    std::string config, name;
    std::istringstream in(topics);
    while (std::getline(in, name, ',')) config += (config.empty() ? "" : ",") + name + "=" + std::to_string(l);
    return config;
  };
  zfnhost::test::setTraceFile(path);
  zfnhost::test::setSessionTraceLevel(-1);
  zfnhost::test::setTraceConfig(levels(level));
  try {
    f();
  } catch (...) {
  }
  zfnhost::test::setTraceConfig(levels(0));
  zfnhost::test::setTraceFile("");
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  file.close();
  std::remove(path.c_str());
  return text.str();
}

// The text written to the host's standard output while f runs. A failure of
// f ends the run and is not reported.
inline std::string standardOutputOf(const std::function<void()>& f) {
  std::ostringstream out;
  qtk::setStandardOutput(&out);
  try {
    f();
  } catch (...) {
  }
  qtk::setStandardOutput(nullptr);
  return out.str();
}

// True when the lines occur in `text` in this order.
inline ::testing::AssertionResult inOrder(const std::string& text, std::initializer_list<const char*> lines) {
  std::size_t at = 0;
  for (const char* line : lines) {
    const std::size_t found = text.find(line, at);
    if (found == std::string::npos)
      return ::testing::AssertionFailure() << "\"" << line << "\" missing or out of order in\n" << text;
    at = found + 1;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace zfntest
