// Each operation from the export call to the host's message, next to the
// same request made with bare libcurl against the same reference-service
// endpoint, alternating the two; then 1, 7 and 50 operations in flight
// across the workers next to as many bare transfers at once.
//
//   orvu_bench_requests [--samples N] [--rounds N] [--only K] [--requests N]
//
// --only K runs the K-th operation of the first table alone (from 1), and
// no scale rounds: for profiling one path. --requests N runs only N record
// requests one after another and prints what the process holds before and
// after.
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/library_session.h"
#include "bench/measure.h"
#include "bench/request_urls.h"
#include "bench/service_process.h"
#include "orvumember/netsdk.h"
#include "tests/support/process_resources.h"
#include "tests/support/scoped_registry.h"

namespace orvu::bench {
namespace {

// One operation both ways: the library through its export, bare libcurl
// with the request bytes the library sends.
struct Operation {
  std::string name;
  // The message number that means success; a first message with another number makes the sample a
  // failed one.
  std::uint32_t resultMessage;
  // Only starts the work: the result comes later, as a message to the session's window.
  std::function<void()> callExport;
  std::function<bool()> bare;  // false when a transfer failed
};

// The targets the first table's heading names, operation by operation (in
// the order of Operations()), and the verdict its last column gives.
struct Target {
  double ratio;
  double cpuBeyondUs;
};
constexpr Target kTargets[] = {{1.25, 80}, {1.25, 80}, {1.03, 50}, {1.04, 160}};
constexpr double kExportReturnsUs = 30;

std::string Verdict(const Target& target, double ratio, double cpuBeyondUs, double exportUs) {
  std::string missed;
  const auto miss = [&missed](const std::string& what) { missed += (missed.empty() ? "" : ", ") + what; };
  if (ratio > target.ratio) miss("ratio > " + Fixed(target.ratio, 2));
  if (cpuBeyondUs > target.cpuBeyondUs) miss("CPU > " + Fixed(target.cpuBeyondUs, 0) + " us");
  if (exportUs >= kExportReturnsUs) miss("export >= " + Fixed(kExportReturnsUs, 0) + " us");
  return missed.empty() ? "met" : "missed: " + missed;
}

std::vector<Operation> Operations(const Requests& r) {
  std::vector<Operation> operations;
  operations.push_back({"user information (HTTP, encrypted)", WM_NETSDK_USERINFO,
                        [&r] { NetSDK_GetUserInfo(r.userId.c_str()); },
                        [&r] { return BareUserInfo(r); }});
  operations.push_back({"office user information (HTTP, encrypted)", WM_NETSDK_OFFICEUSERINFO,
                        [&r] { NetSDK_GetOfficeUserInfo(r.userId.c_str()); },
                        [&r] { return BareOfficeUserInfo(r); }});
  operations.push_back({"e-mail check (one HTTPS request)", WM_NETSDK_CHECKEMAIL,
                        [&r] { NetSDK_CheckEmail(r.email.c_str()); },
                        [&r] { return BareCheckEmail(r); }});
  operations.push_back({"login (two HTTPS requests)", WM_NETSDK_LOGIN,
                        [&r] { NetSDK_Login(r.email.c_str(), r.password.c_str()); },
                        [&r] { return BareLogin(r); }});
  return operations;
}

TimedSample LibrarySample(LibrarySession& session, const Operation& operation) {
  session.Clear();
  const auto cpu = ProcessCpuTime();
  const auto start = Clock::now();
  operation.callExport();
  const auto returned = Clock::now();
  const auto arrivals = session.WaitFor(1);
  TimedSample sample;
  sample.exportUs = Microseconds(returned - start);
  sample.cpuUs = std::chrono::duration<double, std::micro>(ProcessCpuTime() - cpu).count();
  if (arrivals.empty()) return sample;
  sample.wallUs = Microseconds(arrivals.front().at - start);
  sample.ok = arrivals.front().number == operation.resultMessage;
  return sample;
}

// Whether the library answers the operation at all (a build may lack it).
bool Answers(LibrarySession& session, const Operation& operation) {
  session.Clear();
  operation.callExport();
  // Five seconds instead of the default thirty, so that an operation without an answer does not
  // hold up the run for long.
  const auto arrivals = session.WaitFor(1, std::chrono::seconds(5));
  return !arrivals.empty() && arrivals.front().number == operation.resultMessage;
}

// `firstTarget`: the row of kTargets that the first operation is judged by
// (an operation run alone with --only keeps its own).
void OneInFlight(LibrarySession& session, ServiceProcess& services,
                 const std::vector<Operation>& operations, int samples, std::size_t firstTarget = 0) {
  constexpr int kWarmUp = 10;
  std::printf("\nOne operation in flight: medians of %d alternating pairs (targets: ratio and\n"
              "library CPU beyond the bare transfer at most 1.25 and 80 us for the two records,\n"
              "1.03 and 50 us for the e-mail check, 1.04 and 160 us for the login; every export\n"
              "returns in under 30 us)\n\n",
              samples);
  Table table({"operation", "library", "bare", "ratio", "library CPU", "bare CPU", "CPU beyond bare",
               "export returns", "targets"});
  for (std::size_t index = 0; index < operations.size(); ++index) {
    const Operation& operation = operations[index];
    if (!Answers(session, operation)) {
      table.Add({operation.name, "no answer"});
      continue;
    }
    const PairedSamples pairs = AlternatingPairs(
        kWarmUp, samples, [&] { return LibrarySample(session, operation); },
        [&] { return BareSample(operation.bare); });
    services.ClearLog();
    if (pairs.failures > 0) {
      table.Add(FailedRow(operation.name, pairs.failures));
      continue;
    }
    const double lib = Median(pairs.libraryWall);
    const double bare = Median(pairs.bareWall);
    const double libCpu = Median(pairs.libraryCpu);
    const double bareCpuMedian = Median(pairs.bareCpu);
    const double exportUs = Median(pairs.exportReturns);
    std::vector<std::string> row = ComparisonRow(operation.name, lib, bare, libCpu, bareCpuMedian, exportUs);
    const std::size_t target = firstTarget + index;
    row.push_back(target < std::size(kTargets)
                      ? Verdict(kTargets[target], lib / bare, libCpu - bareCpuMedian, exportUs)
                      : "");
    table.Add(std::move(row));
  }
  table.Print();
}

// `level` operations at once, spread over the workers in turn.
// `exportsUs`: how long the host's thread spent in the export calls, per call.
double LibraryRound(LibrarySession& session, const std::vector<const Operation*>& mix, int level,
                    bool& ok, double& exportsUs) {
  session.Clear();
  const auto start = Clock::now();
  // Call i uses mix[i % size]: with three operations, level 7 makes 3, 2 and 2 calls. The window
  // is not pumped during this loop, so a result that is ready early is stamped no sooner than in
  // WaitFor.
  for (int i = 0; i < level; ++i) mix[static_cast<std::size_t>(i) % mix.size()]->callExport();
  // An average over the round: 50 calls in 400 us give 8 us.
  exportsUs = Microseconds(Clock::now() - start) / level;
  const auto arrivals = session.WaitFor(static_cast<std::size_t>(level));
  if (arrivals.size() < static_cast<std::size_t>(level)) {
    // `ok` is shared by the rounds of a level and is lowered but not raised again here, so one bad
    // round marks the level as failed. The time returned in this case includes the whole timeout
    // and does not reach the table.
    ok = false;
    return Microseconds(Clock::now() - start);
  }
  // Results of different operations may arrive in mixed order, so a message is not matched to its
  // call; the check is that none of them is WM_NETSDK_FAILED.
  for (const Arrival& arrival : arrivals) ok = ok && arrival.number != WM_NETSDK_FAILED;
  // The round lasts until its last message, measured from before the first export call.
  return Microseconds(arrivals.back().at - start);
}

// As many bare transfers on one thread per worker, each thread running its
// share one after another as a worker runs its own: the same concurrency.
double BarePerWorkerRound(const std::vector<const Operation*>& mix, int level, bool& ok) {
  // char rather than bool: std::vector<bool> packs its elements into shared words, and threads
  // writing neighbouring results would then race.
  std::vector<char> results(static_cast<std::size_t>(level), 0);
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  for (std::size_t worker = 0; worker < mix.size(); ++worker) {
    threads.emplace_back([&mix, &results, level, worker] {
      // The step of mix.size() gives each thread the indexes that LibraryRound maps to the same
      // operation. With three operations and level 7 the threads take 0, 3, 6, then 1, 4, then 2,
      // 5; at level 1 two threads find nothing to do.
      for (std::size_t i = worker; i < static_cast<std::size_t>(level); i += mix.size()) {
        results[i] = mix[worker]->bare();
      }
    });
  }
  // The results may be read only after the joins, which also end the timed span.
  for (std::thread& thread : threads) thread.join();
  const double us = Microseconds(Clock::now() - start);
  for (char result : results) ok = ok && result;
  return us;
}

// Starts one thread per transfer, so at level 50 there are up to 50 at once, whatever the size of
// the mix. Creating and joining the threads is part of the measured time.
double BareRound(const std::vector<const Operation*>& mix, int level, bool& ok) {
  std::vector<char> results(static_cast<std::size_t>(level), 0);
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  for (int i = 0; i < level; ++i) {
    const Operation* operation = mix[static_cast<std::size_t>(i) % mix.size()];
    // `i` is captured by value because the loop goes on changing it while earlier threads run;
    // `results` can be captured by reference because the joins come before it goes out of scope.
    threads.emplace_back([operation, &results, i] { results[static_cast<std::size_t>(i)] = operation->bare(); });
  }
  for (std::thread& thread : threads) thread.join();
  const double us = Microseconds(Clock::now() - start);
  for (char result : results) ok = ok && result;
  return us;
}

void Scale(LibrarySession& session, ServiceProcess& services, const std::vector<Operation>& operations,
           int rounds) {
  // The single-request operations, one per worker: user information,
  // office user information, e-mail check.
  std::vector<const Operation*> mix;
  // An operation that does not answer would make each library round wait out its timeout, so it is
  // left out of the mix. The pointers refer into `operations`, which must stay unchanged while the
  // mix is in use.
  for (std::size_t i = 0; i < 3; ++i) {
    if (Answers(session, operations[i])) mix.push_back(&operations[i]);
  }
  if (mix.empty()) {
    std::printf("\nOperations in flight: none of the operations answers\n");
    return;
  }
  std::printf("\nOperations in flight across the workers (user information, office user\n"
              "information, e-mail check in turn): medians of %d alternating rounds; each\n"
              "worker runs its own transfers one after another. \"bare\" runs every transfer on\n"
              "a thread of its own, \"per worker\" one thread per worker, each running its share\n"
              "one after another: the library's own concurrency. \"export call\": the host's\n"
              "thread in each export call of the round\n\n",
              rounds);
  Table table({"in flight", "library round", "bare round", "ratio", "per worker round", "ratio",
               "library ops/s", "bare ops/s", "export call"});
  for (const int level : {1, 7, 50}) {
    std::vector<double> library, bare, perWorker, exports;
    bool ok = true;
    // Two extra rounds, one in each order, serve as warm-up: with 20 rounds `i` runs from 0 to 21
    // and the last 20 are kept. A failure in the first two still clears `ok`.
    for (int i = 0; i < rounds + 2; ++i) {
      double l = 0;
      double b = 0;
      double w = 0;
      double e = 0;
      // The order is reversed in odd rounds, so the library and the per-worker round swap first
      // and last place while the bare round stays in the middle.
      if (i % 2 == 0) {
        l = LibraryRound(session, mix, level, ok, e);
        b = BareRound(mix, level, ok);
        w = BarePerWorkerRound(mix, level, ok);
      } else {
        w = BarePerWorkerRound(mix, level, ok);
        b = BareRound(mix, level, ok);
        l = LibraryRound(session, mix, level, ok, e);
      }
      if (i < 2) continue;
      library.push_back(l);
      bare.push_back(b);
      perWorker.push_back(w);
      exports.push_back(e);
    }
    services.ClearLog();
    if (!ok) {
      table.Add({std::to_string(level), "failed"});
      continue;
    }
    const double l = Median(library);
    const double b = Median(bare);
    const double w = Median(perWorker);
    // The medians are in microseconds, so / 1000 gives milliseconds and / 1e6 seconds: 50
    // operations in 20000 us print as 20.00 ms and 2500 ops/s.
    table.Add({std::to_string(level), Fixed(l / 1000, 2) + " ms", Fixed(b / 1000, 2) + " ms",
               Fixed(l / b, 2), Fixed(w / 1000, 2) + " ms", Fixed(l / w, 2),
               Fixed(level / (l / 1e6), 0), Fixed(level / (b / 1e6), 0),
               Fixed(Median(exports), 1) + " us"});
  }
  table.Print();
}

// The shared objects mapped into the process now (each file once).
std::size_t MappedSharedObjects() {
  std::ifstream maps("/proc/self/maps");
  std::set<std::string> files;
  for (std::string line; std::getline(maps, line);) {
    const std::size_t slash = line.find('/');
    if (slash == std::string::npos) continue;
    const std::string file = line.substr(slash);
    if (file.find(".so") != std::string::npos) files.insert(file);
  }
  return files.size();
}

// Many requests one after another, the two records in turn: what the
// process holds before and after (memory, threads, descriptors, shared
// objects).
void Soak(LibrarySession& session, ServiceProcess& services, const std::vector<Operation>& operations,
          int requests) {
  const auto runOne = [&](const Operation& operation) {
    session.Clear();
    operation.callExport();
    const auto arrivals = session.WaitFor(1);
    return !arrivals.empty() && arrivals.front().number == operation.resultMessage;
  };
  for (int i = 0; i < 200; ++i) runOne(operations[static_cast<std::size_t>(i % 2)]);  // warm
  services.ClearLog();
  const testing::ProcessResources before = testing::CurrentResources();
  const std::size_t sharedBefore = MappedSharedObjects();
  int failures = 0;
  for (int i = 0; i < requests; ++i) {
    if (!runOne(operations[static_cast<std::size_t>(i % 2)])) ++failures;
    if (i % 1000 == 999) services.ClearLog();
  }
  const testing::ProcessResources after = testing::SettledResources(before);
  std::printf("\n%d requests one after another (user information and office user information\n"
              "in turn, after 200 to warm up)%s\n\n",
              requests, failures > 0 ? (" - " + std::to_string(failures) + " failed").c_str() : "");
  Table table({"process holds", "before", "after"});
  table.Add({"resident memory", Mebibytes(static_cast<long long>(before.residentKb) * 1024),
             Mebibytes(static_cast<long long>(after.residentKb) * 1024)});
  table.Add({"threads", std::to_string(before.threads), std::to_string(after.threads)});
  table.Add({"descriptors", std::to_string(before.openFds), std::to_string(after.openFds)});
  table.Add({"shared objects", std::to_string(sharedBefore), std::to_string(MappedSharedObjects())});
  table.Print();
}

}  // namespace
}  // namespace orvu::bench

int main(int argc, char** argv) {
  using namespace orvu::bench;
  const int samples = CountOption(argc, argv, "--samples", 200);
  const int rounds = CountOption(argc, argv, "--rounds", 20);
  const int only = CountOption(argc, argv, "--only", 0);
  const int soakRequests = CountOption(argc, argv, "--requests", 0);
  signal(SIGPIPE, SIG_IGN);
  try {
    // A registry that names the system; the adapters are this machine's.
    const orvu::testing::ScopedRegistry registry(
        "[HKEY_CURRENT_USER\\Software\\Devazed]\n\"os\"=\"Windows10\"\n");
    ServiceProcess services;  // forked before any thread starts
    LibrarySession session(services.Endpoints());
    const Requests requests = PrepareRequests(services.Endpoints(), services.UserId());
    std::vector<Operation> operations = Operations(requests);
    if (only > 0 && static_cast<std::size_t>(only) <= operations.size()) {
      const auto chosen = static_cast<std::size_t>(only) - 1;
      OneInFlight(session, services, {operations[chosen]}, samples, chosen);
      return 0;
    }
    if (soakRequests > 0) {
      Soak(session, services, operations, soakRequests);
      return 0;
    }
    OneInFlight(session, services, operations, samples);
    Scale(session, services, operations, rounds);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "orvu_bench_requests: %s\n", failure.what());
    return 1;
  }
  return 0;
}
