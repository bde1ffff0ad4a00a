// Threads.
#ifndef ORVU_PLATFORM_THREADS_H
#define ORVU_PLATFORM_THREADS_H

#include <cstdint>
#include <functional>
#include <memory>

namespace orvu::platform {

// A thread that starts at once. Joined (waited for) by Join or destruction;
// a thread that joins itself detaches instead of deadlocking.
class Thread {
 public:
  Thread();
  explicit Thread(std::function<void()> body);
  Thread(Thread&& other) noexcept;
  Thread& operator=(Thread&& other) noexcept;  // joins the thread it held
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  ~Thread();

  void Join();
  bool Joinable() const;
  // True when called on the thread this object runs.
  bool IsCurrent() const;

 private:
  struct State;  // each half's own
  struct StateDeleter {
    void operator()(State* state) const;
  };
  std::unique_ptr<State, StateDeleter> state_;
};

void SleepMs(std::uint32_t milliseconds);

// The system's id of the calling thread (what a debugger or `top -H` shows).
std::uint64_t CurrentThreadId();

}  // namespace orvu::platform

#endif
