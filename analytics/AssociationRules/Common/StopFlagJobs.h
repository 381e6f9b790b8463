// Host jobs of one call that share a stop flag: the work job runs its body
// once and sets the flag when it ends (also by an error, which it passes
// on); a watcher looks while the flag is false, in runs of a few
// milliseconds after which it asks to be run again, so that it never holds a
// worker the work job needs for long. Its first run is a single look: the
// thread that waits for the context, which runs the watcher first, then
// takes the work job itself where no other worker is free.
//
//   std::atomic<bool> stop{false};
//   KoltUtils::Parallel::Context context(3);
//   pushStopFlagJob(context, new StopFlagJob("CancelParallel", StopFlagJob::watcher, stop, [&] { return look(); }));
//   pushStopFlagJob(context, new StopFlagJob("LAPINJob", StopFlagJob::work, stop, [&] { return search(); }));
//   context.runThrows(4);
#pragma once

#include <atomic>
#include <functional>
#include <iosfwd>
#include <utility>

#include <KoltUtils/Parallel.h>
#include <qtk/allocator.h>

namespace ZFN_KIB {

class StopFlagJob : public KoltUtils::Parallel::JobBase {
public:
  enum Kind { work, watcher };
  // step: the work job's body (its result is not used), or a watcher's look
  // (true when the watcher is done: it has set the flag). Either may raise.
  StopFlagJob(const char* method, Kind kind, std::atomic<bool>& stop, std::function<bool()> step)
      : m_method(method), m_kind(kind), m_stop(stop), m_step(std::move(step)) {}
  int run() override;
  bool isTransactional() const override { return true; }
  void getMethod(std::ostream& os) const override;
  void getDetails(std::ostream&) const override {}

  // A job of type J made in memory of `a` (the call's allocator); it returns
  // there when its last reference goes.
  template <class J, class... Args>
  static J* makeIn(qtk::allocator& a, Args&&... args) {
    void* mem = a.allocate(sizeof(J), alignof(J) < 16 ? 16 : alignof(J));
    J* job;
    try {
      job = ::new (mem) J(std::forward<Args>(args)...);
    } catch (...) {
      a.deallocate(mem);
      throw;
    }
    job->m_placed = true;
    return job;
  }

protected:
  void destroy() override;

private:
  bool m_placed = false;
  bool m_looked = false;  // a watcher's first run has been
  const char* m_method;
  Kind m_kind;
  std::atomic<bool>& m_stop;
  std::function<bool()> m_step;
};

// Pushes a job into the context, which takes its own reference.
void pushStopFlagJob(KoltUtils::Parallel::Context& context, KoltUtils::Parallel::JobBase* job);

}  // namespace ZFN_KIB
