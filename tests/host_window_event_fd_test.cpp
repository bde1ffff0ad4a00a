// The host window's event fd: readable exactly while messages wait, owned
// and closed by the window, and a wake-up for an owner that sleeps in its
// own loop (here poll) rather than in NetHost_PumpMessages.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "orvumember/netsdk.h"
#include "platform/host_windows.h"
#include "platform/test_control.h"
#include "platform/threads.h"

namespace orvu {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kMessage = WM_NETSDK_CHECKEMAIL;

struct Received {
  std::vector<std::uintptr_t> wParams;
};

intptr_t Record(void* user, uint32_t message, uintptr_t wParam, intptr_t) {
  if (message == kMessage) static_cast<Received*>(user)->wParams.push_back(wParam);
  return 0;
}

bool Readable(int fd, int timeoutMs = 0) {
  pollfd entry{fd, POLLIN, 0};
  return poll(&entry, 1, timeoutMs) == 1 && (entry.revents & POLLIN) != 0;
}

// A send from another thread, as the library's workers make them.
std::future<bool> SendFromAnotherThread(const NetChar* title, std::uintptr_t wParam) {
  return std::async(std::launch::async, [title, wParam] {
    return platform::SendMessageAbortIfHung(platform::FindWindowByTitle(title), kMessage, wParam, 0);
  });
}

// Whether the thread is asleep in the kernel (state S in its stat line).
bool Sleeping(pid_t thread) {
  std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto end = line.rfind(')');
  return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'S';
}

void WaitUntilSleeping(pid_t thread) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!Sleeping(thread) && std::chrono::steady_clock::now() < deadline) platform::SleepMs(1);
  ASSERT_TRUE(Sleeping(thread));
}

class HostWindowEventFdTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::SetTestSwitch(platform::TestSwitch::TimeDivisor, 1); }
};

TEST_F(HostWindowEventFdTest, ReadableWhileMessagesWaitAndClearedOnceTaken) {
  static NetChar title[] = u"Event fd window";
  Received received;
  void* window = NetHost_CreateWindow(title, Record, &received);
  ASSERT_NE(window, nullptr);
  const int fd = NetHost_WindowEventFd(window);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(NetHost_WindowEventFd(window), fd) << "one fd per window";
  EXPECT_FALSE(Readable(fd)) << "nothing waits yet";

  auto first = SendFromAnotherThread(title, 1);
  ASSERT_TRUE(Readable(fd, 10000));
  EXPECT_TRUE(Readable(fd)) << "stays readable until the message is taken";
  auto second = SendFromAnotherThread(title, 2);

  int dispatched = 0;
  while (received.wParams.size() < 2) {
    ASSERT_TRUE(Readable(fd, 10000));
    dispatched += NetHost_PumpMessages(window, 0);
  }
  EXPECT_EQ(dispatched, 2);
  EXPECT_TRUE(first.get());
  EXPECT_TRUE(second.get());
  EXPECT_FALSE(Readable(fd)) << "cleared when the queue is empty";
  EXPECT_EQ(NetHost_PumpMessages(window, 0), 0);
  NetHost_DestroyWindow(window);
}

TEST_F(HostWindowEventFdTest, BelongsToTheWindowAndClosesWithIt) {
  static NetChar title[] = u"Event fd window, destroyed";
  Received received;
  void* window = NetHost_CreateWindow(title, Record, &received);
  const int fd = NetHost_WindowEventFd(window);
  ASSERT_GE(fd, 0);
  EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "not inherited by child processes";

  NetHost_DestroyWindow(window);
  errno = 0;
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(NetHost_WindowEventFd(window), -1);
  EXPECT_EQ(NetHost_WindowEventFd(nullptr), -1);
  // A send to the destroyed window is refused; nothing touches the old fd.
  EXPECT_FALSE(SendFromAnotherThread(title, 1).get());
}

// The owner sleeps in poll for longer than the hung threshold, as a GLib or
// Qt loop does between events: it is idle, not hung, and a send from
// another thread wakes it.
TEST_F(HostWindowEventFdTest, ASendWakesAnOwnerSleepingInPollPastTheHungThreshold) {
  platform::SetTestSwitch(platform::TestSwitch::TimeDivisor, 50);  // a 100 ms hung threshold
  static NetChar title[] = u"Event fd window, sleeping";
  std::promise<pid_t> ownerThread;
  std::atomic<int> wakeUps{0};
  Received received;
  std::thread owner([&] {
    void* window = NetHost_CreateWindow(title, Record, &received);
    const int fd = NetHost_WindowEventFd(window);
    ownerThread.set_value(static_cast<pid_t>(syscall(SYS_gettid)));
    while (received.wParams.empty() && Readable(fd, 20000)) {
      ++wakeUps;
      NetHost_PumpMessages(window, 0);
    }
    NetHost_DestroyWindow(window);
  });
  const pid_t thread = ownerThread.get_future().get();
  WaitUntilSleeping(thread);
  std::this_thread::sleep_for(platform::Scaled(5000ms) * 3);  // well past the threshold
  ASSERT_TRUE(Sleeping(thread));

  EXPECT_TRUE(SendFromAnotherThread(title, 7).get());
  owner.join();
  EXPECT_EQ(received.wParams, std::vector<std::uintptr_t>{7});
  EXPECT_EQ(wakeUps, 1);
}

// An owner that has the fd but does not take a waiting message is hung once
// the message has waited for the threshold: the send gives up, the message
// leaves the queue and the fd is no longer readable.
TEST_F(HostWindowEventFdTest, AMessageLeftWaitingIsGivenUpAndClearsTheFd) {
  platform::SetTestSwitch(platform::TestSwitch::TimeDivisor, 50);
  static NetChar title[] = u"Event fd window, not answering";
  Received received;
  void* window = NetHost_CreateWindow(title, Record, &received);
  const int fd = NetHost_WindowEventFd(window);
  auto send = SendFromAnotherThread(title, 3);
  ASSERT_TRUE(Readable(fd, 10000));
  EXPECT_FALSE(send.get());
  EXPECT_FALSE(Readable(fd));
  EXPECT_EQ(NetHost_PumpMessages(window, 0), 0);
  EXPECT_TRUE(received.wParams.empty());
  NetHost_DestroyWindow(window);
}

}  // namespace
}  // namespace orvu
