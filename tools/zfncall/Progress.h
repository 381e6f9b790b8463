// The progress line of a long call: after a delay (2 s by default) one line
// on standard error shows the elapsed time and, where the plug-in reports
// progress, how many of its steps are done, the fraction and the latest
// report's text (the trainer's own stage); it is rewritten in place and
// cleared when the call ends (elsewhere than on a terminal the final state
// ends the line). Reports of earlier calls in the process are forgotten.
#pragma once

#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace zfncall {

class ProgressLine {
public:
  // Shows nothing unless `enabled`.
  ProgressLine(std::string function, bool enabled, double afterSeconds);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Whether standard error is a terminal.
  static bool stderrIsTerminal();

private:
  void run();
  void draw();
  std::string text(double seconds) const;

  std::string m_function;
  double m_after;
  bool m_terminal;
  std::chrono::steady_clock::time_point m_start;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_stop = false;
  bool m_shown = false;
  size_t m_width = 0;
  std::thread m_thread;
};

}  // namespace zfncall
