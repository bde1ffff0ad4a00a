// How long NetSDK_CleanUp takes with one operation stalled in flight, for
// every kind of operation and three places a transfer can stall; and how
// long each export keeps the caller with an argument of 64 Ki, 1 Mi and
// 16 Mi units.
//
//   orvu_bench_shutdown [--runs N] [--only-arguments]
//
// --runs N: samples per clean-up case (20). The stalls: a server whose
// connection queue is full (the handshake never completes), one that
// takes the connection and never reads or answers, and one that sends the
// first piece of its answer and then nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/measure.h"
#include "net/service_endpoints.h"
#include "orvumember/netsdk.h"
#include "platform/test_control.h"
#include "tests/support/local_server.h"
#include "tests/support/loopback_port.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/scoped_registry.h"
#include "tests/support/test_host.h"

namespace orvu::bench {
namespace {

using namespace std::chrono_literals;
using testing::LocalServer;
using testing::LoopbackPort;

double Milliseconds(Clock::duration duration) { return Microseconds(duration) / 1000.0; }

// --- The stalls --------------------------------------------------------------------

// Where every service's address points while a case runs.
class Stall {
 public:
  virtual ~Stall() = default;
  virtual ServiceEndpoints Endpoints() const = 0;
  // Lets go of whatever still waits on it (before the next case).
  virtual void Release() {}
};

ServiceEndpoints On(const std::string& httpsBase, const std::string& httpBase) {
  return ServiceEndpoints{httpsBase + "passport/", httpBase + "pay/", httpBase + "reader/",
                          testing::DevCaPem(), ""};
}

std::string At(const char* scheme, int port) {
  return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + "/";
}

// A port below HTTP: its handshake never completes, or it never answers.
class PortStall : public Stall {
 public:
  explicit PortStall(LoopbackPort::Mode mode) : port_(mode) {}
  ServiceEndpoints Endpoints() const override {
    // One port can stand for both schemes, because the transfer stalls before either side's
    // protocol would matter.
    return On(At("https", port_.Port()), At("http", port_.Port()));
  }

 private:
  LoopbackPort port_;
};

// Servers that answer every path with a first piece, then nothing until
// released.
class AnswerStall : public Stall {
 public:
  AnswerStall() : https_(LocalServer::Scheme::Https) {
    for (LocalServer* server : {&http_, &https_}) {
      // The same handler serves GET and POST on both servers. It captures this and not a copy of
      // the flag, so that one Release() lets go of all the answers still waiting.
      const auto handler = [this](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("text/plain", [this](std::size_t, httplib::DataSink& sink) {
          // The single byte gets the answer under way, so the client is left waiting inside a body
          // and not for its start.
          sink.write("0", 1);
          while (!released_) std::this_thread::sleep_for(5ms);
          // Closes the chunked body properly once released; the true below tells httplib that the
          // provider did not fail.
          sink.done();
          return true;
        });
      };
      server->Server().Get(".*", handler);
      server->Server().Post(".*", handler);
      server->Start();
    }
  }
  // The destructor's body runs before the members are destroyed, so providers still looping are
  // let go before their servers are taken down.
  ~AnswerStall() override { Release(); }
  ServiceEndpoints Endpoints() const override { return On(https_.BaseUrl(), http_.BaseUrl()); }
  void Release() override { released_ = true; }
  // Needed before each run: the run before it ended with Release(), and with the flag still set
  // the servers would finish their answers at once.
  void Arm() { released_ = false; }

 private:
  // Declared before the servers and so destroyed after them, because the providers they run read
  // it.
  std::atomic<bool> released_{false};
  LocalServer http_;
  LocalServer https_;
};

// --- The operations ------------------------------------------------------------------

struct Kind {
  const char* name;
  // Only labels the row, and so tells which of the two printed targets applies; the case runs the
  // same either way.
  bool write;
  // Starts the operation; returns what must be waited for after the
  // clean-up (a NetSDK_GetUrl on a thread of its own), or nothing.
  std::function<std::unique_ptr<std::thread>(const ServiceEndpoints&)> start;
};

// The empty pointer tells CleanUpTimes() that there is no thread to join.
std::unique_ptr<std::thread> Nothing() { return nullptr; }

// The entries take the endpoints because the picture download has to build its address from them;
// the others ignore them. The reward entry calls nothing, so its figures cover just what
// NetSDK_Init has set going by itself.
const Kind kKinds[] = {
    {"user information", false, [](auto&) { NetSDK_GetUserInfo(u"1001"); return Nothing(); }},
    {"office user information", false,
     [](auto&) { NetSDK_GetOfficeUserInfo(u"1001"); return Nothing(); }},
    {"login", false, [](auto&) { NetSDK_Login(u"a@example.test", u"pw"); return Nothing(); }},
    {"e-mail check", false, [](auto&) { NetSDK_CheckEmail(u"a@example.test"); return Nothing(); }},
    {"QQ login", false, [](auto&) { NetSDK_Third_Login(THIRD_LOGIN_QQ); return Nothing(); }},
    {"login watch", false, [](auto&) { NetSDK_LoginPoll(u"1001"); return Nothing(); }},
    {"reward fetch (start-up)", false, [](auto&) { return Nothing(); }},
    {"picture download", false,
     [](const ServiceEndpoints& endpoints) {
       // The pay service's picture address travels inside the passport address's query, so both
       // point at the stall being measured.
       const std::string address = endpoints.passportBase + "pcuser_qqmessage?userinfo=42&" +
                                   endpoints.payBase + "picture&x&nick=a";
       // The address is plain ASCII, so it can be widened character by character. The thread owns
       // its copy, since the local string is gone when this lambda returns.
       return std::make_unique<std::thread>([wide = std::u16string(address.begin(), address.end())] {
         // A capture is const in a lambda that is not mutable, while NetSDK_GetUrl is given a
         // writable pointer; hence this second copy.
         std::u16string text = wide;
         std::vector<NetChar> buffer(NETSDK_GETURL_BUFFER_CAPACITY);
         NetSDK_GetUrl(text.data(), buffer.data());
       });
     }},
    {"registration", true,
     [](auto&) { NetSDK_Register(u"a@example.test", u"pw", u"nick"); return Nothing(); }},
    {"verification code", true, [](auto&) { NetSDK_GetAuth(u"a@example.test"); return Nothing(); }},
    {"password reset", true,
     [](auto&) { NetSDK_ResetPWD(u"a@example.test", u"new"); return Nothing(); }},
    {"sign-out", true, [](auto&) { NetSDK_Signout(u"1001"); return Nothing(); }},
    {"feedback upload", true,
     [](auto&) { NetSDK_FB_Submit(u"feedback", u"a@example.test"); return Nothing(); }},
};

struct Figures {
  double median;
  double worst;
};

// Each run goes through a whole life of the library: endpoints, NetSDK_Init, the operation, the
// wait into the stall, NetSDK_CleanUp. Only the last is timed. There must be at least one run, as
// the worst figure is the last of the sorted samples.
Figures CleanUpTimes(testing::TestHost& host, Stall& stall, const Kind& kind, int runs) {
  std::vector<double> samples;
  for (int run = 0; run < runs; ++run) {
    // Only the servers that begin an answer have a state to set back; the port stalls behave alike
    // in all runs.
    if (auto* answer = dynamic_cast<AnswerStall*>(&stall)) answer->Arm();
    const ServiceEndpoints endpoints = stall.Endpoints();
    // Set before NetSDK_Init, so that requests the library makes while starting up meet the stall
    // too.
    OverrideEndpointsForTesting(endpoints);
    NetSDK_Init(host.Title());
    std::unique_ptr<std::thread> waiter = kind.start(endpoints);
    // Well into the stall (the watch's first step comes after 100 ms).
    std::this_thread::sleep_for(400ms);
    const Clock::time_point start = Clock::now();
    NetSDK_CleanUp();
    samples.push_back(Milliseconds(Clock::now() - start));
    // Joined after the sample is taken, so the thread's own ending is not in the figure, and
    // before Release(), so that it is not the server finishing its answer that lets the call
    // return.
    if (waiter) waiter->join();
    stall.Release();
  }
  std::sort(samples.begin(), samples.end());
  return {Median(samples), samples.back()};
}

void PrintCleanUpTable(int runs) {
  testing::TestHost host(u"OrvuMember shutdown bench host");
  testing::TempDir data;
  testing::ScopedEnvironment dataHome("XDG_DATA_HOME", data.Path().string());
  platform::SetTestSwitch(platform::TestSwitch::PeriodDivisor, 600);  // a watch period of 100 ms
  PortStall connect(LoopbackPort::Mode::Backlogged);
  PortStall request(LoopbackPort::Mode::Silent);
  AnswerStall answer;
  const std::pair<const char*, Stall*> places[] = {
      {"connect", &connect}, {"mid-request", &request}, {"mid-answer", &answer}};

  std::printf("\nNetSDK_CleanUp with one operation stalled in flight: median and worst of %d runs, ms\n"
              "(targets: 250 ms with a read in flight; the 2000 ms write grace + 250 ms with a write)\n\n",
              runs);
  Table table({"operation", "kind", "connect", "worst", "mid-request", "worst", "mid-answer", "worst",
               "target"});
  for (const Kind& kind : kKinds) {
    std::vector<std::string> row = {kind.name, kind.write ? "write" : "read"};
    double worst = 0;
    for (const auto& [name, stall] : places) {
      const Figures figures = CleanUpTimes(host, *stall, kind, runs);
      row.push_back(Fixed(figures.median, 1));
      row.push_back(Fixed(figures.worst, 1));
      worst = std::max(worst, figures.worst);
    }
    const double limit = kind.write ? 2250 : 250;  // the heading's targets
    row.push_back((worst <= limit ? "met (worst <= " : "missed (worst > ") + Fixed(limit, 0) + ")");
    table.Add(row);
  }
  table.Print();
  platform::SetTestSwitch(platform::TestSwitch::PeriodDivisor, 0u);
  OverrideEndpointsForTesting(std::nullopt);
}

// --- Arguments of any length ------------------------------------------------------------

struct ArgumentExport {
  const char* name;
  std::function<void(const NetChar* argument)> call;
};

void PrintArgumentTable() {
  testing::TestHost host(u"OrvuMember argument bench host");
  // Every transfer fails at once: what is timed is the caller's thread.
  LoopbackPort refusing(LoopbackPort::Mode::Refusing);
  OverrideEndpointsForTesting(On(At("https", refusing.Port()), At("http", refusing.Port())));
  std::vector<NetChar> output;
  // The first entry holds output by reference and asks for its data at the time of the call,
  // because assign() may move the buffer between lengths.
  const ArgumentExport exports[] = {
      {"NetSDK_GetCrypto (package)", [&](const NetChar* a) { NetSDK_GetCrypto(output.data(), a); }},
      {"NetSDK_Pay (current user id)",
       [](const NetChar* a) {
         // The long text is the user id and not the argument of NetSDK_Pay, so this row times both
         // calls together.
         NetSDK_SetUserID(a);
         NetSDK_Pay(u"1");
       }},
      {"NetSDK_GetUserInfo", [](const NetChar* a) { NetSDK_GetUserInfo(a); }},
      {"NetSDK_GetOfficeUserInfo", [](const NetChar* a) { NetSDK_GetOfficeUserInfo(a); }},
      {"NetSDK_Login (account)", [](const NetChar* a) { NetSDK_Login(a, u"pw"); }},
      {"NetSDK_Register (nickname)", [](const NetChar* a) { NetSDK_Register(u"a@x", u"pw", a); }},
      {"NetSDK_CheckEmail", [](const NetChar* a) { NetSDK_CheckEmail(a); }},
      {"NetSDK_GetAuth", [](const NetChar* a) { NetSDK_GetAuth(a); }},
      {"NetSDK_ResetPWD (password)", [](const NetChar* a) { NetSDK_ResetPWD(u"a@x", a); }},
      {"NetSDK_Signout", [](const NetChar* a) { NetSDK_Signout(a); }},
      {"NetSDK_LoginPoll", [](const NetChar* a) { NetSDK_LoginPoll(a); }},
      {"NetSDK_FB_Submit (text)", [](const NetChar* a) { NetSDK_FB_Submit(a, u"c"); }},
  };
  // The order matters: it matches the columns, and the ratio picks the second and third entries by
  // index.
  const std::size_t lengths[] = {64 * 1024, 1024 * 1024, 16 * 1024 * 1024};
  std::printf("\nThe caller's thread per export call with an argument of 64 Ki, 1 Mi and 16 Mi\n"
              "units ('7'), then NetSDK_CleanUp right after it, ms\n\n");
  Table table({"export", "64 Ki", "1 Mi", "16 Mi", "ratio 16 Mi / 1 Mi", "clean-up after 16 Mi"});
  for (const ArgumentExport& entry : exports) {
    std::vector<std::string> row = {entry.name};
    double oneMi = 0;
    double sixteenMi = 0;
    double cleanUp = 0;
    for (const std::size_t length : lengths) {
      const std::u16string argument(length, u'7');
      // Argument and buffer are made before the clock starts, so filling them is not timed. For 64
      // Ki units the buffer has 4 x 65536 + 4096 = 266240.
      output.assign(4 * length + 4096, 0);
      NetSDK_Init(host.Title());
      const Clock::time_point start = Clock::now();
      entry.call(argument.c_str());
      const double took = Milliseconds(Clock::now() - start);
      const Clock::time_point cleanUpStart = Clock::now();
      NetSDK_CleanUp();
      // Overwritten for each length, so the value left for the table is the one after 16 Mi.
      cleanUp = Milliseconds(Clock::now() - cleanUpStart);
      // Replaces the long id that the NetSDK_Pay row has set, so that it does not weigh on the
      // calls that follow.
      NetSDK_SetUserID(u"");
      row.push_back(Fixed(took, 2));
      if (length == lengths[1]) oneMi = took;
      if (length == lengths[2]) sixteenMi = took;
    }
    // Work that grows in step with the length gives about 16 here, and quadratic work about 256. A
    // 1 Mi call too short for the clock gives 0 instead of a division by zero.
    row.push_back(Fixed(oneMi > 0 ? sixteenMi / oneMi : 0, 1));
    row.push_back(Fixed(cleanUp, 1));
    table.Add(row);
  }
  table.Print();
  OverrideEndpointsForTesting(std::nullopt);
}

}  // namespace
}  // namespace orvu::bench

int main(int argc, char** argv) {
  const int runs = orvu::bench::CountOption(argc, argv, "--runs", 20);
  bool onlyArguments = false;
  for (int i = 1; i < argc; ++i) onlyArguments = onlyArguments || std::strcmp(argv[i], "--only-arguments") == 0;
  // Runs with or without --only-arguments; that option drops the clean-up table, and --runs has no
  // effect on this one.
  orvu::bench::PrintArgumentTable();
  if (!onlyArguments) orvu::bench::PrintCleanUpTable(runs);
  return 0;
}
