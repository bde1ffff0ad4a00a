// Threads of the runtime library (_beginthreadex, waited for with
// WaitForSingleObject), critical sections and Sleep.
#include "platform/win/win32.h"  // first: the headers below need it
#include <process.h>

#include <cerrno>
#include <system_error>

#include "platform/test_control.h"
#include "platform/threads.h"

namespace orvu::platform {
namespace {

unsigned __stdcall RunBody(void* argument) {
  const std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
  (*body)();
  return 0;
}

}  // namespace

struct Thread::State {
  HANDLE handle = nullptr;
  unsigned id = 0;
};

Thread::Thread(std::function<void()> body) : state_(new State) {
  if (TestSwitchValue(TestSwitch::ThreadStartsFail) != 0) {
    throw std::system_error(EAGAIN, std::generic_category(), "_beginthreadex");
  }
  auto owned = std::make_unique<std::function<void()>>(std::move(body));
  const std::uintptr_t handle =
      _beginthreadex(nullptr, 0, RunBody, owned.get(), 0, &state_->id);
  if (handle == 0) {
    throw std::system_error(errno, std::generic_category(), "_beginthreadex");
  }
  owned.release();  // the thread owns its body now
  state_->handle = reinterpret_cast<HANDLE>(handle);
}

void Thread::StateDeleter::operator()(State* state) const { delete state; }

void Thread::Join() {
  if (!state_ || state_->handle == nullptr) return;
  // A thread cannot wait for itself: it lets go of its handle instead.
  if (!IsCurrent()) WaitForSingleObject(state_->handle, INFINITE);
  CloseHandle(state_->handle);
  state_->handle = nullptr;
}

bool Thread::Joinable() const { return state_ && state_->handle != nullptr; }

bool Thread::IsCurrent() const {
  return Joinable() && state_->id == GetCurrentThreadId();
}

void SleepMs(std::uint32_t milliseconds) { Sleep(milliseconds); }

std::uint64_t CurrentThreadId() { return GetCurrentThreadId(); }

}  // namespace orvu::platform
