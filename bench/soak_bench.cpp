// The library under a host that does everything at once: many threads
// calling exports picked at random (start-ups and clean-ups among them)
// against the reference services, for minutes. Prints what the process
// holds as it goes: resident memory, what the C library's allocator has
// handed out and what it keeps from the system, what is still handed out
// once the load has stopped and the library is cleaned up, threads and
// descriptors.
//
//   orvu_bench_soak [--seconds N] [--threads N] [--report N]
//
// --seconds N: how long the load runs (600); --threads N: the calling
// threads (32); --report N: the seconds of one round (30), after which the
// callers end, the library is cleaned up, a line is printed and new
// callers start.
#include <malloc.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/measure.h"
#include "bench/service_process.h"
#include "net/service_endpoints.h"
#include "orvumember/netsdk.h"
#include "tests/support/process_resources.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/scoped_registry.h"
#include "tests/support/test_host.h"

namespace orvu::bench {
namespace {

// The host's window, pumped without pause by a thread of its own, whose
// procedure copies every text payload and takes it apart as a host does.
class PumpedWindow {
 public:
  PumpedWindow() : pump_([this] { Pump(); }) {
    std::unique_lock<std::mutex> lock(mutex_);
    created_.wait(lock, [this] { return window_ != nullptr || stop_; });
  }
  ~PumpedWindow() {
    stop_ = true;
    pump_.join();
  }
  PumpedWindow(const PumpedWindow&) = delete;
  PumpedWindow& operator=(const PumpedWindow&) = delete;

  NetChar* Title() { return title_.data(); }
  long long Messages() const { return messages_; }

 private:
  void Pump() {
    void* window = NetHost_CreateWindow(title_.c_str(), &PumpedWindow::Procedure, this);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      window_ = window;
      if (window == nullptr) stop_ = true;
    }
    created_.notify_all();
    while (!stop_) NetHost_PumpMessages(window, 50);
    if (window != nullptr) NetHost_DestroyWindow(window);
  }

  static intptr_t Procedure(void* user, uint32_t message, uintptr_t wParam, intptr_t) {
    auto* self = static_cast<PumpedWindow*>(user);
    ++self->messages_;
    if (testing::CarriesWideText(message, wParam)) {
      self->copy_ = reinterpret_cast<const char16_t*>(wParam);
      NetSDK_Free(NetSDK_GetParamsW(self->copy_.data(), 1));
      NetSDK_Free(NetSDK_GetUp_ParamsW(self->copy_.data(), 0));
      NetSDK_GetInt(self->copy_.data(), 0);
    }
    return 0;
  }

  std::u16string title_ = u"OrvuMember soak host";
  std::u16string copy_;
  std::atomic<long long> messages_{0};
  std::mutex mutex_;
  std::condition_variable created_;
  void* window_ = nullptr;
  std::atomic<bool> stop_{false};
  std::thread pump_;
};

// What the calling threads choose from: every export, start-up and
// clean-up included, with the arguments a host would pass.
struct Load {
  PumpedWindow& window;
  std::u16string userId;
  std::u16string loginAddress;   // a QQ login result with the account's picture
  std::u16string payAddress;     // a payment result
  std::u16string attachment;     // a small file for feedback
  std::atomic<long long> calls{0};
};

using Call = void (*)(Load&, std::mt19937&);

const Call kCalls[] = {
    [](Load& load, std::mt19937&) { NetSDK_Init(load.window.Title()); },
    [](Load&, std::mt19937&) { NetSDK_CleanUp(); },
    [](Load&, std::mt19937&) { NetSDK_Bind_Mid(); },
    [](Load&, std::mt19937&) { NetSDK_GetBalance(); },
    [](Load&, std::mt19937& random) {
      const std::u16string email = u"soak" + std::u16string(1, u'a' + random() % 26) +
                                   std::u16string(1, u'a' + random() % 26) + u"@example.test";
      NetSDK_Register(email.c_str(), u"soak password", u"Soak");
    },
    [](Load&, std::mt19937&) { NetSDK_Login(u"bench@example.test", u"bench password"); },
    [](Load& load, std::mt19937&) { NetSDK_Signout(load.userId.c_str()); },
    [](Load&, std::mt19937&) { NetSDK_GetAuth(u"bench@example.test"); },
    [](Load&, std::mt19937&) { NetSDK_Verfity(u"bench@example.test", u"123456"); },
    [](Load&, std::mt19937&) { NetSDK_ResetPWD(u"bench@example.test", u"bench password"); },
    [](Load&, std::mt19937&) { NetSDK_CheckEmail(u"bench@example.test"); },
    [](Load& load, std::mt19937&) { NetSDK_LoginPoll(load.userId.c_str()); },
    [](Load& load, std::mt19937&) { NetSDK_GetUserInfo(load.userId.c_str()); },
    [](Load& load, std::mt19937&) { NetSDK_SetUserID(load.userId.c_str()); },
    [](Load& load, std::mt19937&) { NetSDK_GetOfficeUserInfo(load.userId.c_str()); },
    [](Load&, std::mt19937& random) {
      NetSDK_Third_Login(random() % 2 ? THIRD_LOGIN_WEIXIN : THIRD_LOGIN_QQ);
    },
    [](Load& load, std::mt19937& random) {
      std::u16string address = random() % 2 ? load.loginAddress : load.payAddress;
      std::vector<NetChar> buffer(NETSDK_GETURL_BUFFER_CAPACITY);
      NetSDK_GetUrl(address.data(), buffer.data());
    },
    [](Load&, std::mt19937&) { NetSDK_Pay(u"2"); },
    [](Load&, std::mt19937&) {
      std::vector<NetChar> buffer(NETSDK_GETCRYPTO_BUFFER_CAPACITY(64, 1));
      NetSDK_GetCrypto(buffer.data(), u"2");
    },
    [](Load& load, std::mt19937& random) {
      NetSDK_FB_AddAccessory(load.attachment.c_str(), random() % 2 != 0, random() % 4);
    },
    [](Load&, std::mt19937&) { NetSDK_FB_Submit(u"soak feedback", u"bench@example.test"); },
    [](Load&, std::mt19937&) {
      int count = 0;
      NetSDK_FB_AwardSize(count);
    },
    [](Load&, std::mt19937& random) {
      std::array<NetChar, NETSDK_AWARD_TEXT_CAPACITY> first{}, second{};
      NetSDK_FB_GetAwardItem(random() % 3, first.data(), second.data());
    },
    [](Load&, std::mt19937& random) {
      std::u16string text = u"0&1001&Bench&bench@example.test&";
      NetSDK_Free(NetSDK_GetParamsW(text.data(), random() % 5));
      NetSDK_GetInt(text.data(), 0);
    },
    [](Load&, std::mt19937& random) {
      std::u16string text = u"1001<?>nick=a&x<?>orvu_Default_icon<?>";
      NetSDK_Free(NetSDK_GetUp_ParamsW(text.data(), random() % 4));
      NetSDK_GetUp_Int(text.data(), 0);
    },
    [](Load&, std::mt19937& random) {
      NetWideString text = u"0&1001&Bench&";
      NetSDK_Free(NetSDK_GetParams(&text, random() % 4));
    },
};

// One calling thread: an export at random, then a pause of up to 10 ms,
// until told to stop.
void Caller(Load& load, unsigned seed, const std::atomic<bool>& stop) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kCalls) - 1);
  std::uniform_int_distribution<int> pause(0, 10);
  while (!stop) {
    kCalls[pick(random)](load, random);
    ++load.calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
  }
}

struct Sample {
  double seconds = 0;
  testing::ProcessResources resources;
  std::size_t anonymousKb = 0;  // of the resident size: not pages of files
  struct mallinfo2 heap {};
  int arenas = 0;
  std::size_t inUseAtRest = 0;  // after a clean-up with every caller stopped
};

std::size_t InUse(const struct mallinfo2& heap) { return heap.uordblks + heap.hblkhd; }

// The allocator's arenas (the main one and one per group of threads that
// met a locked one), counted in its own report.
int Arenas() {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* report = open_memstream(&text, &size);
  if (report == nullptr) return 0;
  malloc_info(0, report);
  std::fclose(report);
  int arenas = 0;
  for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at) ++arenas;
  std::free(text);
  return arenas;
}

// RssAnon of /proc/self/status: the resident pages no file backs, which the
// kernel cannot drop and read again when other programs want memory.
std::size_t AnonymousResidentKb() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  std::size_t kb = 0;
  while (std::fgets(line, sizeof line, status)) {
    if (std::sscanf(line, "RssAnon: %zu kB", &kb) == 1) break;
  }
  std::fclose(status);
  return kb;
}

Sample Take(Clock::time_point start) {
  Sample sample;
  sample.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  sample.resources = testing::CurrentResources();
  sample.anonymousKb = AnonymousResidentKb();
  sample.heap = mallinfo2();
  sample.arenas = Arenas();
  return sample;
}

void PrintHeading() {
  std::printf("%8s  %10s  %10s  %10s  %11s  %10s  %6s  %7s  %4s  %9s  %8s\n", "seconds",
              "resident", "anonymous", "in use", "from system", "at rest", "arenas", "threads", "fds",
              "calls", "messages");
}

void Print(const Sample& sample, long long calls, long long messages) {
  // In use: what the allocator has handed out and not had back (small and
  // mapped blocks); from system: what it holds from the system; at rest:
  // in use once the load has stopped and the library is cleaned up.
  const std::size_t fromSystem = sample.heap.arena + sample.heap.hblkhd;
  std::printf("%8.0f  %10s  %10s  %10s  %11s  %10s  %6d  %7zu  %4zu  %9lld  %8lld\n",
              sample.seconds,
              Mebibytes(static_cast<long long>(sample.resources.residentKb) * 1024).c_str(),
              Mebibytes(static_cast<long long>(sample.anonymousKb) * 1024).c_str(),
              Mebibytes(static_cast<long long>(InUse(sample.heap))).c_str(),
              Mebibytes(static_cast<long long>(fromSystem)).c_str(),
              Mebibytes(static_cast<long long>(sample.inUseAtRest)).c_str(), sample.arenas,
              sample.resources.threads,
              sample.resources.openFds, calls, messages);
  std::fflush(stdout);
}

}  // namespace
}  // namespace orvu::bench

int main(int argc, char** argv) {
  using namespace orvu::bench;
  using orvu::testing::ProcessResources;
  const int seconds = CountOption(argc, argv, "--seconds", 600);
  const int threads = CountOption(argc, argv, "--threads", 32);
  const int report = CountOption(argc, argv, "--report", 30);
  signal(SIGPIPE, SIG_IGN);
  try {
    const orvu::testing::ScopedRegistry registry(
        "[HKEY_CURRENT_USER\\Software\\Devazed]\n\"os\"=\"Windows10\"\n");
    ServiceProcess services;  // forked before any thread starts
    // The account's picture goes into a folder of this run.
    const orvu::testing::TempDir data;
    const orvu::testing::ScopedEnvironment dataHome("XDG_DATA_HOME", data.Path().string());
    const std::string attachment = (data.Path() / "attachment.txt").string();
    if (std::FILE* file = std::fopen(attachment.c_str(), "w")) {
      std::fputs("soak attachment\n", file);
      std::fclose(file);
    }
    orvu::OverrideEndpointsForTesting(services.Endpoints());
    PumpedWindow window;
    const std::string passport = services.Endpoints().passportBase;
    const std::string pay = services.Endpoints().payBase;
    const auto wide = [](const std::string& text) { return std::u16string(text.begin(), text.end()); };
    Load load{window,
              wide(services.UserId()),
              wide(passport + "pcuser_qqmessage?userinfo=" + services.UserId() + "&" + passport +
                   "userimage/" + services.UserId() + ".jpg&x&nickname=Bench"),
              wide(pay + "user_paysuccess?usertype=1&package=2&expire=2030-1-1&userid=" +
                   services.UserId()),
              wide(attachment)};

    std::printf("\n%d threads calling exports at random (NetSDK_Init and NetSDK_CleanUp among "
                "them) for %d s\n\n", threads, seconds);
    PrintHeading();
    const auto start = Clock::now();
    const Sample first = Take(start);
    Print(first, 0, 0);
    std::vector<Sample> samples;
    // Rounds of `report` seconds: the callers run, the process is measured
    // under load, then they end, the library is cleaned up and what is in
    // use is measured at rest (the callers' own allocator caches gone).
    for (auto next = start + std::chrono::seconds(report);
         next <= start + std::chrono::seconds(seconds); next += std::chrono::seconds(report)) {
      std::atomic<bool> stop{false};
      std::vector<std::thread> callers;
      for (int i = 0; i < threads; ++i) {
        callers.emplace_back(Caller, std::ref(load), static_cast<unsigned>(samples.size() * threads + i + 1),
                             std::cref(stop));
      }
      std::this_thread::sleep_until(next);
      samples.push_back(Take(start));
      stop = true;
      for (std::thread& caller : callers) caller.join();
      NetSDK_CleanUp();
      samples.back().inUseAtRest = InUse(mallinfo2());
      services.ClearLog();
      Print(samples.back(), load.calls, window.Messages());
    }
    orvu::OverrideEndpointsForTesting(std::nullopt);
    const ProcessResources settled = orvu::testing::SettledResources(first.resources);
    const std::size_t settledAnonymousKb = AnonymousResidentKb();
    if (samples.empty()) return 0;
    // The start is the first report, once every worker has run and every
    // kind of answer has been seen.
    const Sample& warm = samples.front();
    const Sample& last = samples.back();
    // What of the rest the allocator only keeps: its free pages given back.
    malloc_trim(0);
    const ProcessResources trimmed = orvu::testing::CurrentResources();
    const std::size_t trimmedAnonymousKb = AnonymousResidentKb();
    const auto both = [](std::size_t kb, std::size_t anonymousKb) {
      return Mebibytes(static_cast<long long>(kb) * 1024) + " (" +
             Mebibytes(static_cast<long long>(anonymousKb) * 1024) + ")";
    };
    std::printf("\nresident (anonymous) after %.0f s of load %s, at its end (%.0f s) %s;\n"
                "at rest %s, %s once the allocator has given its free pages back\n"
                "(threads %zu -> %zu, descriptors %zu -> %zu)\n",
                warm.seconds, both(warm.resources.residentKb, warm.anonymousKb).c_str(),
                last.seconds, both(last.resources.residentKb, last.anonymousKb).c_str(),
                both(settled.residentKb, settledAnonymousKb).c_str(),
                both(trimmed.residentKb, trimmedAnonymousKb).c_str(), first.resources.threads,
                settled.threads, first.resources.openFds, settled.openFds);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "orvu_bench_soak: %s\n", failure.what());
    return 1;
  }
  return 0;
}
