// The transport's GET against real servers on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <iterator>
#include <fstream>
#include <mutex>
#include <thread>

#include "net/network_library.h"
#include "net/transport.h"
#include "net/service_endpoints.h"
#include "diag/log.h"
#include "platform/test_control.h"
#include "tests/support/local_server.h"
#include "tests/support/loopback_port.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/transfer_code.h"
#include "tests/support/unresolvable.h"
#include "workers/transfer_failure.h"

namespace orvu {
namespace {

using testing::LocalServer;

// A worker the way the real ones use the transport.
class RecordingWorker {
 public:
  // Joins the two parts with nothing between them, so the caller brings the "?" or "/" itself.
  // Each call overwrites all three fields, and the return value is the code a host would see: 0
  // for Ok, otherwise the public failure code.
  std::int16_t Get(const std::string& base, const std::string& rest) {
    const Answer answer = transport_.Get(base + rest);
    arrived = answer.bodyArrived;
    status = answer.status;
    body = answer.body;
    return testing::TransferCode(answer.result);
  }
  bool arrived = false;  // a piece of a body arrived
  long status = 0;
  std::string body;

 private:
  Transport transport_;
};

class TransportTest : public ::testing::Test {
 protected:
  // As a fixture member it is built before SetUp and destroyed after TearDown, so it outlives
  // every worker and transport that a test body creates.
  const NetworkLibrary network_;  // what the manager sets up for its transfers
  void SetUp() override {
    // Makes the development CA the trusted one. The HTTPS test rests on this: one server's
    // certificate has to pass and the other's has to fail.
    OverrideEndpointsForTesting(ServiceEndpoints{"", "", "", testing::DevCaPem(), ""});
  }
  // Resetting the divisor here rather than in the test that sets it means that a test which ends
  // early cannot pass shortened time-outs on to the next one.
  void TearDown() override {
    OverrideEndpointsForTesting(std::nullopt);
    platform::SetTestSwitch(platform::TestSwitch::TimeDivisor, 1);
  }
};

TEST_F(TransportTest, BaseUrlAndRestFormTheAddressUnchanged) {
  LocalServer server;
  // The handler runs on a server thread while the test body reads the target, so both sides take
  // this lock, and seenTarget returns a copy made under it.
  std::mutex lock;
  std::string target;
  server.Server().Get(R"(/svc/.*)", [&](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard guard(lock);
    target = request.target;
    response.set_content("0&ok&", "text/plain");
  });
  auto seenTarget = [&] {
    std::lock_guard guard(lock);
    return target;
  };
  server.Start();
  RecordingWorker worker;
  // Values are not escaped, except what cannot stand in a URL at all.
  EXPECT_EQ(worker.Get(server.BaseUrl() + "svc/path?", "a=1&b=x y#&c=\xC4\xE3&flag=z"), 0);
  EXPECT_EQ(worker.body, "0&ok&");
  // The space arrives as %20 and the "#" as %23. A bare "#" would begin a fragment, and "&c=" with
  // all that follows would never be sent. The two non-ASCII bytes go out raw, not percent-encoded.
  EXPECT_EQ(seenTarget(), "/svc/path?a=1&b=x%20y%23&c=\xC4\xE3&flag=z");

  RecordingWorker empty;
  // An empty rest adds nothing to the address, not even a "?".
  EXPECT_EQ(empty.Get(server.BaseUrl() + "svc/only", ""), 0);
  EXPECT_EQ(seenTarget(), "/svc/only");
}

TEST_F(TransportTest, StatusOtherThan200EndsTheTransferWithOrWithoutABody) {
  LocalServer server;
  server.Server().Get("/with-body", [](const httplib::Request&, httplib::Response& response) {
    response.status = 500;
    response.set_content("broken", "text/plain");
  });
  server.Server().Get("/no-body", [](const httplib::Request&, httplib::Response& response) {
    response.status = 500;
  });
  server.Start();

  RecordingWorker withBody;
  EXPECT_EQ(withBody.Get(server.BaseUrl() + "with-body", ""), -1);
  EXPECT_EQ(withBody.status, 500);
  // The server did send "broken", but the text of an error answer is not handed on; only the
  // status tells the caller what happened.
  EXPECT_EQ(withBody.body, "");

  RecordingWorker noBody;
  EXPECT_EQ(noBody.Get(server.BaseUrl() + "no-body", ""), -1);
  EXPECT_FALSE(noBody.arrived);
  EXPECT_EQ(noBody.status, 500);
}

TEST_F(TransportTest, UnresolvableHostGives6WithoutCallingBack) {
  RecordingWorker worker;
  // 6 is libcurl's own code for a host it could not resolve. It reaches the caller unchanged,
  // while a refused connection or a bad certificate is reduced to -1.
  EXPECT_EQ(worker.Get(std::string("http://") + testing::kUnresolvableHost + "/x?", ""), 6);
  EXPECT_FALSE(worker.arrived);
}

TEST_F(TransportTest, StallPastTheTimeOutGives28) {
  platform::SetTestSwitch(platform::TestSwitch::TimeDivisor, 100);  // 150 ms instead of 15 s
  LocalServer server;
  std::atomic<bool> release{false};
  server.Server().Get("/stall", [&](const httplib::Request&, httplib::Response& response) {
    // Holds the answer for up to 300 x 10 ms = 3 s, far beyond the 150 ms limit, so the client
    // gives up first. Setting release afterwards spares the handler the rest of its wait.
    for (int i = 0; i < 300 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    response.set_content("late", "text/plain");
  });
  server.Start();
  RecordingWorker worker;
  EXPECT_EQ(worker.Get(server.BaseUrl() + "stall", ""), 28);
  release = true;
}

TEST_F(TransportTest, RefusedConnectionGivesMinusOne) {
  int port;
  {
    // A server is started only to learn a port number that could be bound. The number is copied
    // out before the block ends, because the server is gone when the connection is tried.
    LocalServer closed;
    closed.Start();
    port = closed.Port();
  }
  RecordingWorker worker;
  EXPECT_EQ(worker.Get("http://127.0.0.1:" + std::to_string(port) + "/", ""), -1);
}

TEST_F(TransportTest, HttpsVerifiesTheCertificateAgainstTheTrustedCa) {
  LocalServer trusted(LocalServer::Scheme::Https);
  trusted.Server().Get("/", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("secure", "text/plain");
  });
  trusted.Start();
  RecordingWorker good;
  EXPECT_EQ(good.Get(trusted.BaseUrl(), ""), 0);
  EXPECT_EQ(good.body, "secure");

  LocalServer untrusted(LocalServer::Scheme::HttpsUntrusted);
  untrusted.Server().Get("/", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("impostor", "text/plain");
  });
  untrusted.Start();
  RecordingWorker refused;
  EXPECT_EQ(refused.Get(untrusted.BaseUrl(), ""), -1);
  // The failure has to come during the handshake: had any piece of "impostor" been passed on,
  // arrived would be true even though the result is -1.
  EXPECT_FALSE(refused.arrived);
}

TEST_F(TransportTest, RedirectsAreFollowedButNeverToAnotherScheme) {
  LocalServer server;
  server.Server().Get("/moved", [](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("/target");
  });
  server.Server().Get("/target", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("arrived", "text/plain");
  });
  server.Server().Get("/to-file", [](const httplib::Request&, httplib::Response& response) {
    // The redirect leaves HTTP for a local file. If it were followed, the file's text would become
    // the body, which the search for "root:" below would reveal.
    response.set_redirect("file:///etc/passwd");
  });
  server.Server().Get("/loop", [](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("/loop");
  });
  server.Start();

  RecordingWorker followed;
  EXPECT_EQ(followed.Get(server.BaseUrl() + "moved", ""), 0);
  EXPECT_EQ(followed.body, "arrived");

  RecordingWorker file;
  EXPECT_EQ(file.Get(server.BaseUrl() + "to-file", ""), -1);
  EXPECT_EQ(file.body.find("root:"), std::string::npos);

  RecordingWorker loop;
  // The address redirects to itself, so the transfer can end only by a limit on redirects or by
  // time. Expecting -1 and not 28 means that the redirect limit must stop it first.
  EXPECT_EQ(loop.Get(server.BaseUrl() + "loop", ""), -1);

  RecordingWorker direct;
  // The scheme is refused for the first address as well, not only for the target of a redirect.
  EXPECT_EQ(direct.Get("file:///etc/passwd", ""), -1);
  EXPECT_FALSE(direct.arrived);
}

TEST_F(TransportTest, BodyInManyPiecesReachesTheCallbackWhole) {
  LocalServer server;
  server.Server().Get("/chunks", [](const httplib::Request&, httplib::Response& response) {
    // Writes 50 pieces of 2 bytes, 100 in all, with pauses so that they tend to arrive separately.
    // Without done() the server would call the provider again for more data.
    response.set_chunked_content_provider("text/plain", [](std::size_t, httplib::DataSink& sink) {
      for (int i = 0; i < 50; ++i) {
        sink.write("ab", 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      sink.done();
      return true;
    });
  });
  server.Start();
  RecordingWorker worker;
  EXPECT_EQ(worker.Get(server.BaseUrl() + "chunks", ""), 0);
  EXPECT_EQ(worker.body.size(), 100u);
}


}  // namespace
}  // namespace orvu

namespace orvu {
namespace {

TEST_F(TransportTest, GetWholeCollectsPiecesAndReportsABadStatusOnce) {
  LocalServer server;
  server.Server().Get("/pieces", [](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("text/plain", [](std::size_t, httplib::DataSink& sink) {
      sink.write("reg_", 4);
      // The pause splits the body in the middle of a word, so "reg_key=abc" comes out right only
      // if the pieces are appended in order with nothing between them.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      sink.write("key=abc", 7);
      sink.done();
      return true;
    });
  });
  server.Server().Get("/missing", [](const httplib::Request&, httplib::Response& response) {
    response.status = 404;
    // The body is longer than the 16 KB libcurl passes on at a time by default, so a status
    // reported once per piece could show up as more than one 404.
    response.set_content(std::string(20000, 'x'), "text/html");
  });
  server.Start();

  Transport transport;
  // Turns an answer into the codes a host would be sent, in their order. An Ok answer adds no
  // outcome and gives an empty list; every outcome there is must be a WM_NETSDK_FAILED message.
  const auto failures = [](const Answer& answer) {
    Outcomes outcomes;
    if (answer.result != TransferResult::Ok) AppendTransferFailure(answer, outcomes);
    std::vector<std::intptr_t> codes;
    for (const Outcome& outcome : outcomes) {
      EXPECT_EQ(outcome.message, static_cast<std::uint32_t>(WM_NETSDK_FAILED));
      codes.push_back(static_cast<std::intptr_t>(outcome.wParam));
    }
    return codes;
  };
  Answer answer = transport.Get(server.BaseUrl() + "pieces");
  EXPECT_EQ(answer.result, TransferResult::Ok);
  EXPECT_TRUE(answer.bodyArrived);
  EXPECT_EQ(answer.body, "reg_key=abc");
  EXPECT_TRUE(failures(answer).empty());

  answer = transport.Get(server.BaseUrl() + "missing");
  EXPECT_EQ(answer.result, TransferResult::Failed);
  EXPECT_EQ(answer.status, 404);
  EXPECT_EQ(answer.body, "");
  // The status once, then the failure of the cut-short transfer.
  EXPECT_EQ(failures(answer), (std::vector<std::intptr_t>{404, -1}));
}


// --- Ending transfers from another thread -------------------------------------------

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Where a transfer waits when it is ended: a connection whose handshake
// the server never completes, a request the server never answers, and an
// answer that stops after its first piece.
struct StalledPlace {
  // Labels the trace, so that a failed check tells which of the three waits it belongs to.
  const char* name;
  std::function<std::string()> url;
};

TEST_F(TransportTest, AnEndedReadReturnsAtOnceWhereverItWaits) {
  testing::LoopbackPort backlogged(testing::LoopbackPort::Mode::Backlogged);
  testing::LoopbackPort silent(testing::LoopbackPort::Mode::Silent);
  LocalServer answering;
  std::atomic<bool> release{false};
  answering.Server().Get("/half", [&](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("text/plain", [&](std::size_t, httplib::DataSink& sink) {
      sink.write("first", 5);
      while (!release) std::this_thread::sleep_for(10ms);
      sink.done();
      return true;
    });
  });
  answering.Start();
  const auto on = [](int port) { return "http://127.0.0.1:" + std::to_string(port) + "/"; };
  const StalledPlace places[] = {
      {"in the handshake", [&] { return on(backlogged.Port()); }},
      {"before the answer", [&] { return on(silent.Port()); }},
      {"in the answer", [&] { return answering.BaseUrl() + "half"; }},
  };
  for (const StalledPlace& place : places) {
    SCOPED_TRACE(place.name);
    // Each place needs a fresh Transport, because one whose transfers have been ended refuses
    // every later read.
    Transport transport;
    Answer answer;
    // Atomic because it is read while the reader still runs. The plain answer is read only after
    // join, which makes the reader's write visible here.
    std::atomic<bool> returned{false};
    std::thread reader([&] {
      answer = transport.Get(place.url());
      returned = true;
    });
    std::this_thread::sleep_for(300ms);  // well into the stall
    // Shows that the read is really waiting; one that had already failed by itself would make the
    // timing check below pass without testing anything.
    EXPECT_FALSE(returned);
    const auto ended = Clock::now();
    // The time given is 10 s but the check allows only 2 s, so a read that waited for it would
    // fail the test.
    transport.EndTransfers(Clock::now() + 10s);  // a read does not wait for the writes' time
    reader.join();
    // The stall would last until the 15-second time-out.
    EXPECT_LT(Clock::now() - ended, 2s);
    EXPECT_EQ(answer.result, TransferResult::Failed);
    // Every later read fails without going anywhere.
    EXPECT_EQ(transport.Get(answering.BaseUrl() + "half").result, TransferResult::Failed);
  }
  release = true;
}

TEST_F(TransportTest, AnEndedWriteGoesOnUntilItsTimeThenEndsAndPausesEndAtOnce) {
  testing::LoopbackPort silent(testing::LoopbackPort::Mode::Silent);
  const std::string url = "http://127.0.0.1:" + std::to_string(silent.Port()) + "/upload";
  Transport transport;
  TransferResult result = TransferResult::Ok;
  std::thread writer([&] { result = transport.PostForm(url, "text", "bytes", "file.txt"); });
  // Gives the upload time to get under way, so that the end meets a write in progress and not one
  // that has yet to start.
  std::this_thread::sleep_for(200ms);
  const auto ended = Clock::now();
  transport.EndTransfers(ended + 500ms);
  writer.join();
  const auto took = Clock::now() - ended;
  // The write may use its 500 ms; 450 leaves room for timing differences. The upper bound lies
  // well below the upload's own 30-second time-out, so it is the given time that ends the write.
  EXPECT_GE(took, 450ms);
  EXPECT_LT(took, 2s);
  EXPECT_EQ(result, TransferResult::Failed);
  const auto pauseStart = Clock::now();
  // On an ended transport the pause returns false at once instead of lasting 10 s, which tells its
  // caller to stop.
  EXPECT_FALSE(transport.PauseUnlessEnded(10s));
  EXPECT_LT(Clock::now() - pauseStart, 2s);
}

// An option libcurl refuses (here the address, longer than the 8 MB
// libcurl takes in a text option) fails the transfer before anything is
// sent, and the log names libcurl's code and that the transfer was not
// sent.
TEST_F(TransportTest, AnOptionLibcurlRefusesFailsTheTransferBeforeAnythingIsSent) {
  LocalServer server;
  std::atomic<int> requests{0};
  server.Server().Get(R"(/svc/.*)", [&](const httplib::Request&, httplib::Response& response) {
    ++requests;
    response.set_content("answer", "text/plain");
  });
  server.Start();
  const testing::ScratchFolder folder("orvu-option");
  const std::string logFile = (folder.Path() / "transfer.log").string();
  {
    // The variable is needed only while the log is configured. It is restored at the end of this
    // block, before the transfer runs.
    const testing::ScopedEnvironment log("ORVUMEMBER_LOG", logFile);
    diag::ConfigureLogFromEnvironment({});
  }
  RecordingWorker worker;
  EXPECT_EQ(worker.Get(server.BaseUrl() + "svc/a?", std::string(9'000'000, 'x')), -1);
  // Closed before the file is read, so that the log's lines are in it, and before the folder is
  // removed with the file.
  diag::CloseLog();
  EXPECT_EQ(requests, 0);
  std::ifstream in(logFile);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The caller sees only -1; libcurl's code 43, a bad function argument, appears in the log alone.
  // The spaces around the text make both fields match whole.
  EXPECT_NE(text.find(" curl=43 not-sent=option-refused "), std::string::npos) << text;
}

}  // namespace
}  // namespace orvu
