// The request benchmark through the DLL under Wine: each operation from
// the export call to the host window's message, next to the same request
// made with bare libcurl in this process (the same static libcurl and
// OpenSSL build that the DLL links, the same options), alternating the
// two; then NetSDK_GetCrypto with a long current user.
//
//   orvu_bench_windows.exe [--dll PATH] [--samples N] [--crypto-runs N]
//
// The DLL and this program are built with the same settings, so both
// reach the same reference services (started by scripts/bench-windows.sh)
// and trust the same CA. The account is registered and signed in through
// the DLL first.
#include <winsock2.h>  // before windows.h, as libcurl's header wants
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench/get_crypto_timing.h"
#include "bench/measure.h"
#include "bench/request_urls.h"
#include "net/service_endpoints.h"
#include "tests/win32/host_window.h"
#include "tests/win32/library_exports.h"

namespace orvu::bench {
namespace {

using win32test::HostWindow;
using win32test::LibraryExports;
using win32test::ReceivedMessage;

constexpr auto kWait = std::chrono::seconds(15);
constexpr LPARAM kRewardsFetched = 2;

// One operation both ways.
struct Operation {
  const char* name;
  std::uint32_t resultMessage;
  std::function<void()> callExport;
  std::function<bool()> bare;
};

// The host window with the time each library message arrived at it (taken
// in its window procedure, as a host would see it).
class TimedWindow {
 public:
  TimedWindow() : window_(L"OrvuMember Windows bench host") {
    window_.OnMessage([this](const ReceivedMessage& message, WPARAM, LPARAM) {
      if (message.number == awaited_.load()) arrivedAt_.store(Clock::now().time_since_epoch().count());
    });
  }
  wchar_t* Title() { return window_.Title(); }
  HostWindow& Window() { return window_; }

  // Calls `start` and waits for `message`: its arrival time, or nullopt.
  std::optional<Clock::time_point> Await(std::uint32_t message, const std::function<void()>& start,
                                         Clock::time_point* returned = nullptr) {
    window_.Clear();
    arrivedAt_.store(0);
    awaited_.store(message);
    start();
    if (returned) *returned = Clock::now();
    const auto received = window_.WaitFor(message, kWait);
    awaited_.store(0);
    if (!received) return std::nullopt;
    return Clock::time_point(Clock::duration(arrivedAt_.load()));
  }

 private:
  HostWindow window_;
  std::atomic<std::uint32_t> awaited_{0};
  std::atomic<Clock::rep> arrivedAt_{0};
};

std::wstring Field(LibraryExports& lib, const std::wstring& text, unsigned index) {
  wchar_t* field = lib.GetParamsW(const_cast<wchar_t*>(text.c_str()), index);
  std::wstring copy = field ? field : L"";
  lib.Free(field);
  return copy;
}

// Registers the bench account (once per services' data) and signs it in:
// the user id of the login answer.
std::string SignIn(LibraryExports& lib, TimedWindow& host, const Requests& r) {
  lib.Register(r.email.c_str(), r.password.c_str(), L"Bench user");
  host.Window().WaitFor(WM_NETSDK_REGISTER, kWait);
  host.Window().Clear();
  lib.Login(r.email.c_str(), r.password.c_str());
  const auto login = host.Window().WaitFor(WM_NETSDK_LOGIN, kWait);
  if (!login || !login->text || Field(lib, *login->text, 0) != L"0") {
    throw std::runtime_error("the bench account could not sign in");
  }
  const std::wstring id = Field(lib, *login->text, 1);
  return std::string(id.begin(), id.end());
}

TimedSample LibrarySample(TimedWindow& host, const Operation& operation) {
  TimedSample sample;
  const auto cpu = ProcessCpuTime();
  const auto start = Clock::now();
  Clock::time_point returned;
  const auto arrived = host.Await(operation.resultMessage, operation.callExport, &returned);
  sample.cpuUs = std::chrono::duration<double, std::micro>(ProcessCpuTime() - cpu).count();
  sample.exportUs = Microseconds(returned - start);
  if (!arrived) return sample;
  sample.wallUs = Microseconds(*arrived - start);
  sample.ok = true;
  return sample;
}

// The process's CPU clock under Wine advances in ticks of 10 ms or more, so
// CPU is given as the mean over all samples, not as a median.
double Mean(const std::vector<double>& values) {
  double sum = 0;
  for (const double value : values) sum += value;
  return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

void OneInFlight(TimedWindow& host, const std::vector<Operation>& operations, int samples) {
  constexpr int kWarmUp = 10;
  std::printf("\nOne operation in flight through the DLL: medians of %d alternating pairs (CPU:\n"
              "means)\n\n", samples);
  Table table({"operation", "DLL", "bare", "ratio", "DLL CPU", "bare CPU", "CPU beyond bare",
               "export returns"});
  for (const Operation& operation : operations) {
    const PairedSamples pairs = AlternatingPairs(
        kWarmUp, samples, [&] { return LibrarySample(host, operation); },
        [&] { return BareSample(operation.bare); });
    if (pairs.failures > 0) {
      table.Add(FailedRow(operation.name, pairs.failures));
      continue;
    }
    table.Add(ComparisonRow(operation.name, Median(pairs.libraryWall), Median(pairs.bareWall),
                            Mean(pairs.libraryCpu), Mean(pairs.bareCpu), Median(pairs.exportReturns)));
  }
  table.Print();
}

std::wstring Argument(int argc, wchar_t** argv, const wchar_t* name, std::wstring fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::wcscmp(argv[i], name) == 0) return argv[i + 1];
  }
  return fallback;
}

int Count(int argc, wchar_t** argv, const wchar_t* name, int fallback) {
  const int value = std::wcstol(Argument(argc, argv, name, L"0").c_str(), nullptr, 10);
  return value > 0 ? value : fallback;
}

}  // namespace
}  // namespace orvu::bench

int wmain(int argc, wchar_t** argv) {
  using namespace orvu::bench;
  const std::wstring dll = Argument(argc, argv, L"--dll", L"orvumember.dll");
  const int samples = Count(argc, argv, L"--samples", 200);
  const int cryptoRuns = Count(argc, argv, L"--crypto-runs", 5);
  try {
    HMODULE library = LoadLibraryW(dll.c_str());
    if (!library) throw std::runtime_error("cannot load the DLL");
    LibraryExports lib;
    if (!lib.Resolve(library).empty()) throw std::runtime_error("the DLL lacks exports");
    TimedWindow host;
    lib.Init(host.Title());
    host.Window().WaitFor(WM_NETSDK_FEEDBACK, kRewardsFetched, kWait);

    Requests r;
    r = PrepareRequests(orvu::CurrentEndpoints(), SignIn(lib, host, r));
    const std::vector<Operation> operations = {
        {"user information (HTTP, encrypted)", WM_NETSDK_USERINFO,
         [&] { lib.GetUserInfo(r.userId.c_str()); }, [&] { return BareUserInfo(r); }},
        {"office user information (HTTP, encrypted)", WM_NETSDK_OFFICEUSERINFO,
         [&] { lib.GetOfficeUserInfo(r.userId.c_str()); }, [&] { return BareOfficeUserInfo(r); }},
        {"e-mail check (one HTTPS request)", WM_NETSDK_CHECKEMAIL,
         [&] { lib.CheckEmail(r.email.c_str()); }, [&] { return BareCheckEmail(r); }},
        {"login (two HTTPS requests)", WM_NETSDK_LOGIN,
         [&] { lib.Login(r.email.c_str(), r.password.c_str()); }, [&] { return BareLogin(r); }},
    };
    OneInFlight(host, operations, samples);

    std::printf("\nNetSDK_GetCrypto with a current user of N units ('7'), median of %d calls\n\n",
                cryptoRuns);
    for (const std::size_t units : kCryptoUserUnits) {
      const double ms = GetCryptoMilliseconds<wchar_t>(lib.SetUserID, lib.GetCrypto, units, cryptoRuns);
      std::printf("getcrypto %zu %.1f\n", units, ms);
    }
    std::fflush(stdout);
    lib.CleanUp();
    FreeLibrary(library);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "orvu_bench_windows: %s\n", failure.what());
    return 1;
  }
  return 0;
}
