/*
 * Draws a status line on standard error from a background thread that sleeps until the delay has
 * passed, then redraws every 250 ms. The thread holds the mutex except while it waits on the
 * condition variable. The destructor sets the stop flag, wakes and joins the thread, and only then
 * touches the drawing state itself, so the final output needs no lock.
 */
#include "Progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "zfnhost/Observe.h"

namespace zfncall {

namespace {
constexpr auto kRefresh = std::chrono::milliseconds(250);
}

bool ProgressLine::stderrIsTerminal() { return ::isatty(2) == 1; }

ProgressLine::ProgressLine(std::string function, bool enabled, double afterSeconds)
    : m_function(std::move(function)),
      m_after(afterSeconds),
      m_terminal(stderrIsTerminal()),
      m_start(std::chrono::steady_clock::now()) {
  // Comes before the thread starts, so its first line cannot show an earlier call's steps.
  zfnhost::resetLatestProgress();
  if (enabled) m_thread = std::thread([this] { run(); });
}

ProgressLine::~ProgressLine() {
  // No thread was started when the line is disabled, so nothing is printed either.
  if (!m_thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Set under the mutex, so the change cannot fall between the thread's test of the flag and its
    // sleep and be missed.
    m_stop = true;
  }
  m_cv.notify_all();
  m_thread.join();
  // A call that ends after the delay shows its final state even when the
  // drawing thread had no turn yet.
  const bool late = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count() >= m_after;
  if (m_shown || (late && !m_terminal)) {
    // A terminal gets its line back; elsewhere the line shows the final state
    // and is ended.
    if (!m_terminal) draw();
    if (m_terminal)
      std::fprintf(stderr, "\r%*s\r", static_cast<int>(m_width), "");
    else
      std::fputc('\n', stderr);
    std::fflush(stderr);
  }
}

std::string ProgressLine::text(double seconds) const {
  char head[64];
  std::snprintf(head, sizeof head, " running %.1f s", seconds);
  std::string s = "zfncall: " + m_function + head;
  zfnhost::ProgressSnapshot p = zfnhost::latestProgress();
  if (p.count > 0) {
    const uint64_t done = p.count;
    s += ", step " + std::to_string(done);
    if (p.total > 0) {
      s += " of " + std::to_string(p.total);
      char pct[32];
      // Capped, so 12 steps of 10 show 100 %.
      std::snprintf(pct, sizeof pct, " (%.0f %%)", 100.0 * std::min(1.0, static_cast<double>(done) / p.total));
      s += pct;
    }
    if (!p.message.empty()) s += ": " + p.message;
  }
  if (s.size() > 200) s.resize(200);
  return s;
}

void ProgressLine::run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  const auto first =
      m_start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(m_after));
  // A call that ends before the delay returns here without drawing.
  if (m_cv.wait_until(lock, first, [this] { return m_stop; })) return;
  for (;;) {
    draw();
    if (m_cv.wait_for(lock, kRefresh, [this] { return m_stop; })) return;
  }
}

void ProgressLine::draw() {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
  std::string s = text(seconds);
  // Blanks cover the rest of a longer earlier line: 60 characters followed by 52 need 8.
  const size_t pad = m_width > s.size() ? m_width - s.size() : 0;
  std::fprintf(stderr, "\r%s%*s", s.c_str(), static_cast<int>(pad), "");
  std::fflush(stderr);
  // Keeps the widest line so far, which is what the destructor must blank on a terminal.
  m_width = std::max(m_width, s.size());
  m_shown = true;
}

}  // namespace zfncall
