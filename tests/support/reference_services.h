// The reference services inside a test process: passport (HTTPS with the
// development CA's certificate), pay and reader-user (HTTP) on ephemeral
// loopback ports, each with a fresh data folder, so that tests run in
// parallel. Every request is logged as the service saw it; any path can be
// scripted to answer differently or to misbehave; the store can be seeded.
//
//   ReferenceServices services;
//   orvu::OverrideEndpointsForTesting(services.Endpoints());
//   services.AddAccount("a@example.test", "secret");
//   services.Script(Service::Passport, "officeuser_login", ScriptedAnswer::Body("1&no"), 1);
//   auto requests = services.WaitForRequests(2);
//
// LibraryTest (below) does the start-up and clean-up for a test of the
// library's exports.
#ifndef ORVU_TESTS_REFERENCE_SERVICES_H
#define ORVU_TESTS_REFERENCE_SERVICES_H

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/service_endpoints.h"
#include "services/exchange.h"
#include "services/records.h"
#include "services/settings.h"
#include "tests/support/fixed_machine.h"
#include "tests/support/test_host.h"

namespace orvu::testing {

using services::Account;
using services::Decryption;
using services::FeedbackRecord;
using services::Field;
using services::Membership;
using services::ReceivedPart;
using services::ReceivedRequest;
using services::RewardEntry;
using services::Service;
using services::SignatureVerdict;

// How a scripted path answers instead of the service.
struct ScriptedAnswer {
  int status = 200;
  // The body, sent piece by piece with `pause` between two pieces; no
  // pieces: no body at all (Content-Length 0).
  std::vector<std::string> pieces;
  std::chrono::milliseconds pause{0};
  // Nothing is sent for this long; a stall past the client's time-out.
  std::chrono::milliseconds stall{0};
  // Announces `pieces` plus `missingBytes` more, sends the pieces, then
  // closes the connection: a dropped connection mid-body.
  std::size_t missingBytes = 0;
  // After the pieces, this many filler bytes ('x'), made as they are sent.
  std::size_t fillerBytes = 0;
  // After the pieces, filler until the client goes away (or the services stop).
  bool endless = false;
  // Sent in chunks without announcing the length (always for `endless`).
  bool chunked = false;
  // A Location header, for a redirect status.
  std::string location;
  std::string contentType = "text/plain; charset=utf-8";

  static ScriptedAnswer Body(std::string body, int status = 200);
  static ScriptedAnswer Pieces(std::vector<std::string> pieces, std::chrono::milliseconds pause,
                               int status = 200);
  static ScriptedAnswer NoBody(int status = 200);
  // Waits `duration` (the services' stop cuts it short), then an empty 200.
  static ScriptedAnswer Stall(std::chrono::milliseconds duration);
  // Sends `firstPart` of a longer announced body and closes the connection.
  static ScriptedAnswer DropMidBody(std::string firstPart, std::size_t missingBytes = 64);
  // `firstPart`, then filler up to `totalBytes`; announced, or chunked.
  static ScriptedAnswer Oversized(std::size_t totalBytes, bool announced,
                                  std::string firstPart = "", int status = 200);
  // `firstPart`, then filler that never ends, in chunks.
  static ScriptedAnswer Endless(std::string firstPart = "");
  // A redirect to `location` with a small body.
  static ScriptedAnswer Redirect(std::string location, int status = 307);
};

class ReferenceServices {
 public:
  struct Options {
    // Empty: a fresh temporary folder, removed with the services. Given: kept,
    // so a second ReferenceServices on it finds the state of the first.
    std::string dataDir;
    // The ANSI code page of the clients; 0: UTF-8 (65001).
    unsigned ansiCodePage = 0;
    // Where the services listen: an address (empty: 127.0.0.1) in a named
    // network namespace (empty: the test's own). Another address needs a
    // server certificate of the development CA that names it.
    std::string listenAddress;
    std::string networkNamespace;
    std::string certificateFile;  // PEM; empty: the development server's
    std::string certificateKeyFile;
  };

  static constexpr int kAlways = 0;
  using Responder = std::function<ScriptedAnswer(const ReceivedRequest&)>;

  ReferenceServices();
  explicit ReferenceServices(Options options);
  ~ReferenceServices();
  ReferenceServices(const ReferenceServices&) = delete;
  ReferenceServices& operator=(const ReferenceServices&) = delete;

  // --- Addresses ------------------------------------------------------------
  // The three base URLs and the development CA, for OverrideEndpointsForTesting.
  ServiceEndpoints Endpoints() const;
  // "https://127.0.0.1:PORT/passport/", "http://127.0.0.1:PORT/pay/", ".../reader/".
  std::string BaseUrl(Service service) const;
  // The account picture of a user (a small JPEG on the passport).
  std::string PictureUrl(const std::string& userId) const;
  const std::string& DataDir() const;
  const services::ServiceKeys& Keys() const;
  // The clients' ANSI code page from the next request on (0: UTF-8).
  void SetAnsiCodePage(unsigned codePage);

  // --- Scripting --------------------------------------------------------------
  // The next `times` requests to the path (kAlways: every one until cleared)
  // get `answer` instead of the service's. Scripts of one path queue up in
  // the order given; the path is the log's form, a trailing "?" is ignored.
  void Script(Service service, const std::string& path, ScriptedAnswer answer,
              int times = kAlways);
  // The same with an answer computed from the request.
  void ScriptWith(Service service, const std::string& path, Responder responder,
                  int times = kAlways);
  void ClearScripts();

  // --- Request log --------------------------------------------------------------
  std::vector<ReceivedRequest> Requests() const;
  std::vector<ReceivedRequest> RequestsTo(Service service, const std::string& path) const;
  // Waits until at least `count` requests have arrived (or the time is up)
  // and returns all of them.
  std::vector<ReceivedRequest> WaitForRequests(
      std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
  std::vector<ReceivedRequest> WaitForRequestsTo(
      Service service, const std::string& path, std::size_t count,
      std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
  void ClearRequests();

  // --- Store --------------------------------------------------------------------------
  // A registered account whose password hash is the MD5 hex of `password`,
  // as the library sends it. Returns the new user id.
  std::string AddAccount(const std::string& email, const std::string& password,
                         const std::string& nickname = "");
  std::optional<Account> FindAccount(const std::string& email) const;
  void SetMembership(const std::string& userId, const Membership& record);
  std::optional<Membership> FindMembership(const std::string& userId) const;
  // A login session of the user on the machine (as a login would leave it).
  void StartSession(const std::string& userId, const std::string& mid);
  // Ends every session of the user: the login status answers 0 from now on.
  void ForceLogout(const std::string& userId);
  bool SessionActive(const std::string& userId, const std::string& mid) const;
  void SetRewards(std::int64_t vipCount, const std::vector<RewardEntry>& entries);
  // The password-recovery code that the next reset of this address must carry.
  void SetVerificationCode(const std::string& email, const std::string& code);
  // The code issued last for the address (by "officeuser_findpwd" or seeded).
  std::optional<std::string> VerificationCode(const std::string& email) const;
  std::vector<FeedbackRecord> Feedback() const;
  // The bytes of a stored attachment.
  std::string ReadStoredFile(const FeedbackRecord& record) const;

  // --- Raw requests -------------------------------------------------------------------
  struct RawAnswer {
    int status = 0;  // 0: no answer (connection failed)
    std::string body;
    std::string location;  // the Location header of a redirect
  };
  // A GET of BaseUrl(service) followed by `target` (path and query) exactly
  // as given, nothing escaped, as a client built by hand would send it. It
  // is logged like any other request; redirects are not followed.
  RawAnswer RawGet(Service service, const std::string& target) const;

  // --- Browser stand-in -------------------------------------------------------------
  // Completes the QQ or WeChat page that a login answer names, as its user
  // would, and returns the hand-off address ("...pcuser_qqmessage?userinfo=...")
  // that the browser reaches next; nullopt when the page refuses.
  std::optional<std::string> CompleteExternalLogin(const std::string& pageAddress,
                                                   const std::string& nickname = "Orvu user");
  // Buys a package on the payment page that NetSDK_Pay names ("1": one month,
  // user type 1; "2": twelve months, user type 2) and returns the
  // "...user_paysuccess?..." address; nullopt when the page refuses.
  std::optional<std::string> CompletePayment(const std::string& pageAddress,
                                             const std::string& mealId = "2",
                                             const std::string& buyerEmail = "buyer@example.test");

  // --- Codec --------------------------------------------------------------------------
  // The plain signed text of an encrypted parameter form (as in a query, with
  // "%2B"), or nullopt when it does not decrypt.
  std::optional<std::string> Decrypt(const std::string& encryptedForm) const;
  // "flag=" and the digest a service expects over `params` with that key.
  std::string Sign(const std::string& params, bool paySigningText = false) const;
  // A text in the clients' ANSI code page as UTF-8, converted the services' way.
  std::string Utf8FormOf(const std::string& clientText) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Base of the end-to-end tests of the library's exports: reference services
// and a test host window start, the library's endpoints point at the
// services, and NetSDK_Init runs with the host's title. TearDown calls
// NetSDK_CleanUp, restores the endpoints and resets the time divisor and the
// ANSI code page override to their defaults.
//
// A derived fixture that must prepare something before NetSDK_Init (a time
// divisor, an ANSI code page, a seeded reward list, a script for the reward
// fetch) does it in its SetUp before calling LibraryTest::SetUp(), or sets
// initLibrary_ = false and calls InitLibrary() itself.
class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // NetSDK_Init with the host's title (SetUp does it unless initLibrary_ is false).
  void InitLibrary();
  // The ANSI code page of the library (its test override) and of the
  // services alike. SetUp makes it UTF-8, or serviceOptions_.ansiCodePage.
  void UseAnsiCodePage(unsigned codePage);
  // Waits for the end of the reward fetch that NetSDK_Init starts
  // (WM_NETSDK_FEEDBACK with lParam 2), then forgets the messages and the
  // requests so far. Returns false when it did not arrive in time.
  bool SettleStartup(std::chrono::milliseconds timeout = std::chrono::seconds(10));

  ReferenceServices& Services() { return *services_; }
  TestHost& Host() { return *host_; }

  ReferenceServices::Options serviceOptions_;  // read by SetUp
  bool initLibrary_ = true;                    // read by SetUp

 private:
  FixedMachine machine_;  // the library sends kFixedMachineId and kFixedOsText
  std::unique_ptr<ReferenceServices> services_;
  std::unique_ptr<TestHost> host_;
};

}  // namespace orvu::testing

#endif
