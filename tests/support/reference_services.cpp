/*
 * Runs the passport, pay and reader services inside the test process and lets a test script, watch
 * and seed them. A request reaches State through two hooks: observe appends it to the log, and
 * intercept looks for a matching script and writes its answer, or leaves the request to the
 * service. Handler threads and the test thread share the log, the scripts and the stop flag under
 * one mutex, with one condition variable for new requests and for the stop. LibraryTest puts the
 * services, the test host and the library together in a fixed order and takes them apart again in
 * TearDown.
 */
#include "tests/support/reference_services.h"

#include <fcntl.h>
#include <httplib.h>
#include <sched.h>
#include <stdlib.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "net/easy_handle.h"
#include "platform/code_pages.h"
#include "platform/test_control.h"
#include "services/code_page.h"
#include "services/query_text.h"
#include "services/service_host.h"
#include "services/signature.h"
#include "tests/support/local_server.h"

namespace orvu::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The log's form of a path: no leading "/", no trailing "?".
std::string NormalisedPath(std::string path) {
  // At most one character goes from either end: "/officeuser_login?" becomes "officeuser_login".
  // Scripts and log queries both pass through here, so they compare equal to the logged path.
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (!path.empty() && path.back() == '?') path.pop_back();
  return path;
}

std::string MakeTemporaryFolder() {
  // mkdtemp overwrites the six X in place, so the pattern must be a writable string; afterwards it
  // holds the name of the folder made.
  std::string pattern = (std::filesystem::temp_directory_path() / "orvu-services-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary data folder");
  return pattern;
}

services::ServiceSettings HarnessSettings(const ReferenceServices::Options& options) {
  std::string error;
  auto settings = services::LoadServiceSettings(services::BuildSettingsFile(), error);
  if (!settings) throw std::runtime_error("reference services: " + error);
  const std::string host = options.listenAddress.empty() ? "127.0.0.1" : options.listenAddress;
  // Port 0 asks the system for a free port. The real one is known once the host has started, which
  // is why callers build addresses from BaseUrl and not from these settings.
  settings->passportBase = "https://" + host + ":0/passport/";
  settings->payBase = "http://" + host + ":0/pay/";
  settings->readerBase = "http://" + host + ":0/reader/";
  settings->certificateFile = options.certificateFile.empty() ? CredentialsDir() + "/server.pem"
                                                              : options.certificateFile;
  settings->certificateKeyFile = options.certificateKeyFile.empty()
                                     ? CredentialsDir() + "/server.key"
                                     : options.certificateKeyFile;
  return *settings;
}

// Binds the listeners from a thread in the named network namespace: a
// socket stays in the namespace it was made in, whichever thread serves it.
void StartIn(const std::string& networkNamespace, services::ServiceHost& host) {
  if (networkNamespace.empty()) {
    host.Start();
    return;
  }
  std::exception_ptr failure;
  // setns moves just the calling thread, so a short-lived thread enters the namespace and the
  // test's own thread stays where it was. The join keeps StartIn synchronous and makes reading
  // `failure` afterwards free of a race.
  std::thread([&] {
    try {
      const std::string path = "/var/run/netns/" + networkNamespace;
      const int ns = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      const bool entered = ns >= 0 && ::setns(ns, CLONE_NEWNET) == 0;
      if (ns >= 0) ::close(ns);
      if (!entered) throw std::runtime_error("reference services: cannot enter " + path);
      host.Start();
    } catch (...) {
      // An exception that left the thread function would terminate the process, so it is carried
      // over and thrown again on the caller's thread.
      failure = std::current_exception();
    }
  }).join();
  if (failure) std::rethrow_exception(failure);
}

// A libcurl write callback: a return value other than the byte count it was given would abort the
// transfer.
std::size_t AppendBody(char* data, std::size_t size, std::size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

// libcurl passes one header line per call, without a terminating zero, hence the copy into a
// string. For "Location: /a\r\n" the value starts at index 10 and ends at 11, which keeps "/a".
// With an empty value `end` falls before `start` and the location stays as it was.
std::size_t KeepLocation(char* data, std::size_t size, std::size_t count, void* location) {
  const std::string line(data, size * count);
  const std::string name = "location:";
  if (line.size() > name.size() && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0) {
    const auto start = line.find_first_not_of(' ', name.size());
    const auto end = line.find_last_not_of("\r\n");
    if (start != std::string::npos && end >= start) {
      *static_cast<std::string*>(location) = line.substr(start, end - start + 1);
    }
  }
  return size * count;
}

// A GET of the address exactly as given, as the host's browser sends it:
// redirects are reported, not followed.
ReferenceServices::RawAnswer GetAddress(const std::string& url) {
  ReferenceServices::RawAnswer answer;
  EasyHandle handle(curl_easy_init());
  if (!handle) return answer;
  const std::string ca = DevCaPem();
  curl_blob blob{const_cast<char*>(ca.data()), ca.size(), CURL_BLOB_COPY};
  curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
  // Keeps libcurl from using signals for its time-outs, which matters in a process with many
  // threads.
  curl_easy_setopt(handle.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle.get(), CURLOPT_CAINFO_BLOB, &blob);
  curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT, 20L);
  curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, &AppendBody);
  curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &answer.body);
  curl_easy_setopt(handle.get(), CURLOPT_HEADERFUNCTION, &KeepLocation);
  curl_easy_setopt(handle.get(), CURLOPT_HEADERDATA, &answer.location);
  // A failed transfer returns a fresh answer, so that a partly received body is dropped and the
  // status is 0.
  if (curl_easy_perform(handle.get()) != CURLE_OK) return ReferenceServices::RawAnswer{};
  long status = 0;
  curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
  answer.status = static_cast<int>(status);
  return answer;
}

// Accepts a 302 with a Location and nothing else; a 307, a 200 or a failed connection (status 0)
// gives nullopt.
std::optional<std::string> RedirectOf(const ReferenceServices::RawAnswer& answer) {
  if (answer.status != 302 || answer.location.empty()) return std::nullopt;
  return answer.location;
}

// The value of the query field `name` in an address.
std::string QueryValue(const std::string& url, const std::string& name) {
  const auto question = url.find('?');
  if (question == std::string::npos) return {};
  // The first field of that name wins. A missing field and an empty one both give an empty string.
  for (const Field& field : services::SplitFields(url.substr(question + 1), services::PercentDecodeAll)) {
    if (field.name == name) return field.value;
  }
  return {};
}

}  // namespace

ScriptedAnswer ScriptedAnswer::Body(std::string body, int status) {
  ScriptedAnswer answer;
  answer.status = status;
  answer.pieces.push_back(std::move(body));
  return answer;
}

ScriptedAnswer ScriptedAnswer::Pieces(std::vector<std::string> pieces,
                                      std::chrono::milliseconds pause, int status) {
  ScriptedAnswer answer;
  answer.status = status;
  answer.pieces = std::move(pieces);
  answer.pause = pause;
  return answer;
}

ScriptedAnswer ScriptedAnswer::NoBody(int status) {
  ScriptedAnswer answer;
  answer.status = status;
  return answer;
}

ScriptedAnswer ScriptedAnswer::Stall(std::chrono::milliseconds duration) {
  ScriptedAnswer answer;
  answer.stall = duration;
  return answer;
}

ScriptedAnswer ScriptedAnswer::DropMidBody(std::string firstPart, std::size_t missingBytes) {
  ScriptedAnswer answer;
  answer.pieces.push_back(std::move(firstPart));
  // Write takes 0 missing bytes as a complete answer, so a request for 0 is raised to 1 to make
  // sure the connection still drops.
  answer.missingBytes = missingBytes == 0 ? 1 : missingBytes;
  return answer;
}

ScriptedAnswer ScriptedAnswer::Oversized(std::size_t totalBytes, bool announced,
                                         std::string firstPart, int status) {
  ScriptedAnswer answer;
  answer.status = status;
  // A total of 100 with a first part of 10 bytes leaves 90 of filler. A first part longer than the
  // total is sent whole, and the test keeps the unsigned subtraction from wrapping. The size must
  // be read before the next line moves the string away.
  answer.fillerBytes = totalBytes > firstPart.size() ? totalBytes - firstPart.size() : 0;
  answer.pieces.push_back(std::move(firstPart));
  answer.chunked = !announced;
  return answer;
}

ScriptedAnswer ScriptedAnswer::Endless(std::string firstPart) {
  ScriptedAnswer answer;
  answer.pieces.push_back(std::move(firstPart));
  answer.endless = true;
  // A body without an end has no length to announce, so it has to go out in chunks.
  answer.chunked = true;
  return answer;
}

ScriptedAnswer ScriptedAnswer::Redirect(std::string location, int status) {
  ScriptedAnswer answer = Body("moved", status);
  answer.location = std::move(location);
  return answer;
}

// What the service threads and the test share. `lock` guards log, scripts and stopping; `changed`
// is notified when the log grows and when the services stop. The hooks and content providers hold
// a plain pointer to this object, so the host must be stopped before its members go.
struct ReferenceServices::State {
  struct Script {
    Service service;
    std::string path;
    Responder responder;
    int remaining;  // kAlways: until cleared
  };

  std::string dataDir;
  bool ownsDataDir = false;
  std::unique_ptr<services::ServiceHost> host;
  // Atomic because it is read and written without taking `lock`.
  std::atomic<unsigned> ansiCodePage{services::kUtf8CodePage};

  mutable std::mutex lock;
  mutable std::condition_variable changed;
  std::vector<ReceivedRequest> log;
  std::deque<Script> scripts;
  bool stopping = false;

  // The flag is set under the lock, so a thread about to wait in Pause cannot miss the
  // notification. Waiting handlers must wake before Stop, or stopping could last as long as their
  // stalls. The folder goes last, once the host that uses it is gone.
  ~State() {
    {
      std::lock_guard guard(lock);
      stopping = true;
    }
    changed.notify_all();
    if (host) host->Stop();
    host.reset();
    if (ownsDataDir) {
      std::error_code ignored;
      std::filesystem::remove_all(dataDir, ignored);
    }
  }

  // Waits unless the services stop first; false when they do.
  bool Pause(std::chrono::milliseconds duration) {
    std::unique_lock guard(lock);
    // Record notifies the same condition variable; the predicate keeps a newly logged request from
    // cutting the pause short.
    return !changed.wait_for(guard, duration, [this] { return stopping; });
  }

  void Record(const ReceivedRequest& request) {
    {
      std::lock_guard guard(lock);
      log.push_back(request);
    }
    changed.notify_all();
  }

  // Picks the oldest script for the service and path and uses up one of its turns. With one script
  // given for 2 times and a second for 1, requests one and two get the first, request three the
  // second, and request four goes to the service. A kAlways script is not used up, so it hides
  // later ones for the same path until ClearScripts.
  std::optional<Responder> TakeScript(const ReceivedRequest& request) {
    std::lock_guard guard(lock);
    for (auto it = scripts.begin(); it != scripts.end(); ++it) {
      if (it->service != request.service || it->path != request.path) continue;
      // Copied before the erase below destroys the entry, and so that the caller can run it after
      // the lock is released.
      Responder responder = it->responder;
      // kAlways is 0 and is tested first, so it is not decremented; a count of 2 goes to 1, then
      // to 0 and out of the queue.
      if (it->remaining != kAlways && --it->remaining == 0) scripts.erase(it);
      return responder;
    }
    return std::nullopt;
  }

  bool Intercept(const ReceivedRequest& request, httplib::Response& response) {
    const auto responder = TakeScript(request);
    if (!responder) return false;
    // The responder runs without the lock, so it may itself call methods such as Requests or
    // Script, which take it.
    Write((*responder)(request), response);
    return true;
  }

  bool Stopping() {
    std::lock_guard guard(lock);
    return stopping;
  }

  // The pieces, then the filler (made in blocks as it goes out); false when
  // the client or the services went away.
  bool SendBody(const ScriptedAnswer& answer, httplib::DataSink& sink) {
    for (std::size_t i = 0; i < answer.pieces.size(); ++i) {
      // The pause falls between two pieces, so the first one goes out at once.
      if (i > 0 && answer.pause.count() > 0 && !Pause(answer.pause)) return false;
      const std::string& piece = answer.pieces[i];
      if (!piece.empty() && !sink.write(piece.data(), piece.size())) return false;
    }
    // One shared block of 64 KiB serves bodies of whatever size, so that a huge answer costs no
    // matching memory.
    static const std::string kFiller(64 * 1024, 'x');
    // 150000 filler bytes go out as 65536, 65536 and 18928. For an endless answer `left` is not
    // touched, and the loop ends when a write fails or the services stop.
    for (std::size_t left = answer.fillerBytes; answer.endless || left > 0;) {
      const std::size_t size = answer.endless ? kFiller.size() : std::min(left, kFiller.size());
      if (Stopping() || !sink.write(kFiller.data(), size)) return false;
      if (!answer.endless) left -= size;
    }
    return true;
  }

  // Sits out the stall, then picks one of four forms: chunked, announced with filler, empty, or
  // pieces with an announced length. The providers run after this method has returned, so they
  // capture copies of the answer's data and not references to it. `missingBytes` counts in the
  // last two forms alone.
  void Write(ScriptedAnswer answer, httplib::Response& response) {
    if (answer.stall.count() > 0 && !Pause(answer.stall)) {
      // The stall was cut short by the stop, so the scripted answer is dropped.
      response.status = 503;
      return;
    }
    response.status = answer.status;
    if (!answer.location.empty()) response.set_header("Location", answer.location);
    if (answer.chunked) {
      response.set_chunked_content_provider(
          answer.contentType, [this, answer](std::size_t, httplib::DataSink& sink) {
            if (!SendBody(answer, sink)) return false;
            // Marks the regular end of a chunked body; without it the client would go on waiting
            // for more chunks.
            sink.done();
            return true;
          });
      return;
    }
    if (answer.fillerBytes > 0) {
      response.set_content_provider(
          answer.fillerBytes + [&] {
            std::size_t length = 0;
            for (const std::string& piece : answer.pieces) length += piece.size();
            return length;
          }(),
          answer.contentType,
          [this, answer](std::size_t, std::size_t, httplib::DataSink& sink) {
            return SendBody(answer, sink);
          });
      return;
    }
    if (answer.pieces.empty() && answer.missingBytes == 0) {
      response.set_content("", answer.contentType);
      return;
    }
    // DropMidBody("abc", 64) announces 67 bytes, sends 3 and then reports failure. With no missing
    // bytes the length matches the pieces and the provider returns true.
    std::size_t length = answer.missingBytes;
    for (const std::string& piece : answer.pieces) length += piece.size();
    response.set_content_provider(
        length, answer.contentType,
        [this, pieces = answer.pieces, pause = answer.pause, drop = answer.missingBytes > 0](
            std::size_t, std::size_t, httplib::DataSink& sink) {
          for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (i > 0 && pause.count() > 0 && !Pause(pause)) return false;
            if (!pieces[i].empty() && !sink.write(pieces[i].data(), pieces[i].size())) return false;
          }
          return !drop;  // false closes the connection short of the announced length
        });
  }
};

ReferenceServices::ReferenceServices() : ReferenceServices(Options{}) {}

// The hooks are in place and the code page is set before the listeners start, so the first request
// already finds both. They keep a plain pointer to State, which stays valid because State lives on
// the heap and stops the host in its own destructor. If a later step throws, that destructor still
// runs and removes a temporary folder.
ReferenceServices::ReferenceServices(Options options) : state_(std::make_unique<State>()) {
  state_->ownsDataDir = options.dataDir.empty();
  state_->dataDir = state_->ownsDataDir ? MakeTemporaryFolder() : options.dataDir;
  State* state = state_.get();
  services::ServiceHost::Hooks hooks;
  hooks.observe = [state](const ReceivedRequest& request) { state->Record(request); };
  hooks.intercept = [state](const ReceivedRequest& request, httplib::Response& response) {
    return state->Intercept(request, response);
  };
  state_->host = std::make_unique<services::ServiceHost>(
      services::ServiceHost::Config{HarnessSettings(options), state_->dataDir, options.ansiCodePage,
                                    false},
      std::move(hooks));
  SetAnsiCodePage(options.ansiCodePage);
  StartIn(options.networkNamespace, *state_->host);
}

// Defined here because the unique_ptr needs the complete State type to delete it, and the header
// just declares it.
ReferenceServices::~ReferenceServices() = default;

ServiceEndpoints ReferenceServices::Endpoints() const {
  return ServiceEndpoints{BaseUrl(Service::Passport), BaseUrl(Service::Pay),
                          BaseUrl(Service::Reader), DevCaPem(), {}};
}

std::string ReferenceServices::BaseUrl(Service service) const { return state_->host->BaseUrl(service); }

void ReferenceServices::SetAnsiCodePage(unsigned codePage) {
  // This copy serves Utf8FormOf, which needs a real code page number, so 0 is replaced here; the
  // host is handed the value as given.
  state_->ansiCodePage = codePage == 0 ? services::kUtf8CodePage : codePage;
  state_->host->SetAnsiCodePage(codePage);
}

std::string ReferenceServices::Utf8FormOf(const std::string& clientText) const {
  return services::AnsiToUtf8In(state_->ansiCodePage.load(), clientText);
}

std::string ReferenceServices::PictureUrl(const std::string& userId) const {
  return BaseUrl(Service::Passport) + "userimage/" + userId + ".jpg";
}

const std::string& ReferenceServices::DataDir() const { return state_->dataDir; }

const services::ServiceKeys& ReferenceServices::Keys() const { return state_->host->Settings().keys; }

void ReferenceServices::Script(Service service, const std::string& path, ScriptedAnswer answer,
                               int times) {
  ScriptWith(service, path, [answer](const ReceivedRequest&) { return answer; }, times);
}

void ReferenceServices::ScriptWith(Service service, const std::string& path, Responder responder,
                                   int times) {
  std::lock_guard guard(state_->lock);
  // A negative count is stored as kAlways. The path is normalised once here, since TakeScript
  // compares it as it stands.
  state_->scripts.push_back({service, NormalisedPath(path), std::move(responder), times < 0 ? kAlways : times});
}

void ReferenceServices::ClearScripts() {
  std::lock_guard guard(state_->lock);
  state_->scripts.clear();
}

// Returns a copy made under the lock, so the caller can walk through it while further requests
// arrive.
std::vector<ReceivedRequest> ReferenceServices::Requests() const {
  std::lock_guard guard(state_->lock);
  return state_->log;
}

std::vector<ReceivedRequest> ReferenceServices::RequestsTo(Service service, const std::string& path) const {
  const std::string wanted = NormalisedPath(path);
  std::vector<ReceivedRequest> matching;
  // Requests takes the lock itself, so this method must not be called with the lock held.
  for (const ReceivedRequest& request : Requests()) {
    if (request.service == service && request.path == wanted) matching.push_back(request);
  }
  return matching;
}

std::vector<ReceivedRequest> ReferenceServices::WaitForRequests(std::size_t count,
                                                                std::chrono::milliseconds timeout) const {
  std::unique_lock guard(state_->lock);
  // The result of the wait is dropped: after a time-out the log comes back with fewer than `count`
  // entries, and the caller has to check the size. Requests logged before the call count too, back
  // to the last ClearRequests.
  state_->changed.wait_for(guard, timeout, [&] { return state_->log.size() >= count; });
  return state_->log;
}

std::vector<ReceivedRequest> ReferenceServices::WaitForRequestsTo(Service service, const std::string& path,
                                                                  std::size_t count,
                                                                  std::chrono::milliseconds timeout) const {
  const std::string wanted = NormalisedPath(path);
  // Reads the log without locking, so it may run just as the predicate of the wait below, which
  // holds the lock at that moment.
  auto matches = [&] {
    return static_cast<std::size_t>(std::count_if(
        state_->log.begin(), state_->log.end(),
        [&](const ReceivedRequest& request) { return request.service == service && request.path == wanted; }));
  };
  {
    // The inner block releases the mutex before RequestsTo locks it again; std::mutex is not
    // recursive, so holding it across that call would deadlock.
    std::unique_lock guard(state_->lock);
    state_->changed.wait_for(guard, timeout, [&] { return matches() >= count; });
  }
  return RequestsTo(service, path);
}

void ReferenceServices::ClearRequests() {
  std::lock_guard guard(state_->lock);
  state_->log.clear();
}

std::string ReferenceServices::AddAccount(const std::string& email, const std::string& password,
                                          const std::string& nickname) {
  const auto userId = state_->host->GetStore().AddAccount(email, nickname, services::Md5HexOf(password));
  // An address already registered throws instead of returning an empty id, so a mistake in a
  // test's seeding shows up at once.
  if (!userId) throw std::runtime_error("the account " + email + " exists already");
  return *userId;
}

std::optional<Account> ReferenceServices::FindAccount(const std::string& email) const {
  return state_->host->GetStore().FindAccountByEmail(email);
}

void ReferenceServices::SetMembership(const std::string& userId, const Membership& record) {
  state_->host->GetStore().SetMembership(userId, record);
}

std::optional<Membership> ReferenceServices::FindMembership(const std::string& userId) const {
  return state_->host->GetStore().FindMembership(userId);
}

void ReferenceServices::StartSession(const std::string& userId, const std::string& mid) {
  state_->host->GetStore().StartSession(userId, mid);
}

void ReferenceServices::ForceLogout(const std::string& userId) {
  state_->host->GetStore().EndAllSessions(userId);
}

bool ReferenceServices::SessionActive(const std::string& userId, const std::string& mid) const {
  return state_->host->GetStore().SessionActive(userId, mid);
}

void ReferenceServices::SetRewards(std::int64_t vipCount, const std::vector<RewardEntry>& entries) {
  state_->host->GetStore().SetRewards(services::RewardList{vipCount, entries});
}

void ReferenceServices::SetVerificationCode(const std::string& email, const std::string& code) {
  state_->host->GetStore().SetVerificationCode(email, code);
}

std::optional<std::string> ReferenceServices::VerificationCode(const std::string& email) const {
  return state_->host->GetStore().VerificationCode(email);
}

std::vector<FeedbackRecord> ReferenceServices::Feedback() const {
  return state_->host->GetStore().Feedback();
}

std::string ReferenceServices::ReadStoredFile(const FeedbackRecord& record) const {
  if (record.storedFile.empty()) return {};
  // The stored name is relative to the data folder. A file that cannot be opened gives an empty
  // string, the same as a record without an attachment.
  std::ifstream in(std::filesystem::path(state_->dataDir) / record.storedFile, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::optional<std::string> ReferenceServices::CompleteExternalLogin(const std::string& pageAddress,
                                                                    const std::string& nickname) {
  const std::string passport = BaseUrl(Service::Passport);
  // Just pages of this instance's passport are accepted; an address with another host or port
  // gives nullopt before a request is sent.
  if (pageAddress.rfind(passport, 0) != 0) return std::nullopt;
  const std::string page = pageAddress.substr(passport.size());
  // The "?" in the prefix makes the page name match in full. With "qq_page?token=ab" and the
  // nickname Ann, the request that follows is "qq_complete?token=ab&nickname=Ann".
  const char* complete = page.rfind("qq_page?", 0) == 0       ? "qq_complete"
                         : page.rfind("weixin_page?", 0) == 0 ? "weixin_complete"
                                                              : nullptr;
  if (!complete) return std::nullopt;
  return RedirectOf(GetAddress(passport + complete + "?token=" +
                               services::PercentEncode(QueryValue(pageAddress, "token")) +
                               "&nickname=" + services::PercentEncode(nickname)));
}

// Plays the buyer in two requests: it loads the page, reads the order from the form field, then
// asks for the purchase and returns the redirect. A page holding name="order" value="A17" leads to
// "paypage_buy?order=A17" with the meal and the buyer's address after it. A failed load, or a page
// without the field, gives nullopt.
std::optional<std::string> ReferenceServices::CompletePayment(const std::string& pageAddress,
                                                              const std::string& mealId,
                                                              const std::string& buyerEmail) {
  const RawAnswer page = GetAddress(pageAddress);
  if (page.status != 200) return std::nullopt;
  const std::string marker = "name=\"order\" value=\"";
  const auto start = page.body.find(marker);
  if (start == std::string::npos) return std::nullopt;
  const auto valueStart = start + marker.size();
  const std::string order = page.body.substr(valueStart, page.body.find('"', valueStart) - valueStart);
  return RedirectOf(GetAddress(BaseUrl(Service::Pay) + "paypage_buy?order=" + order + "&meal=" +
                               services::PercentEncode(mealId) +
                               "&buyer_email=" + services::PercentEncode(buyerEmail)));
}

ReferenceServices::RawAnswer ReferenceServices::RawGet(Service service, const std::string& target) const {
  return GetAddress(BaseUrl(service) + target);
}

std::optional<std::string> ReferenceServices::Decrypt(const std::string& encryptedForm) const {
  return state_->host->Decryptor().Decrypt(encryptedForm);
}

std::string ReferenceServices::Sign(const std::string& params, bool paySigningText) const {
  const auto& keys = Keys();
  return "flag=" + services::SignatureDigest(params, paySigningText ? keys.paySigningText : keys.signingKey);
}

// The order matters: the services must be listening before Endpoints can name their ports, and the
// code page and endpoints must be overridden before NetSDK_Init, which starts a request of its
// own.
void LibraryTest::SetUp() {
  services_ = std::make_unique<ReferenceServices>(serviceOptions_);
  // The library and the services agree on the clients' code page, whatever
  // the machine's registry says.
  UseAnsiCodePage(serviceOptions_.ansiCodePage == 0 ? platform::kCodePageUtf8
                                                    : serviceOptions_.ansiCodePage);
  host_ = std::make_unique<TestHost>(u"OrvuMember test host");
  OverrideEndpointsForTesting(services_->Endpoints());
  if (initLibrary_) InitLibrary();
}

void LibraryTest::TearDown() {
  // The services stop first, so that a request still waiting on a stalled
  // path ends at once and the clean-up does not wait for its time-out.
  services_.reset();
  // Runs while the endpoint override and the test host still exist, so the library shuts down in
  // the surroundings it was started in.
  NetSDK_CleanUp();
  OverrideEndpointsForTesting(std::nullopt);
  platform::ResetTestSwitches();
  host_.reset();
}

// Uses services_, so it can be called from the moment SetUp has made them; before that, a fixture
// sets serviceOptions_.ansiCodePage instead.
void LibraryTest::UseAnsiCodePage(unsigned codePage) {
  platform::SetTestSwitch(platform::TestSwitch::AnsiCodePage, codePage);
  services_->SetAnsiCodePage(codePage);
}

void LibraryTest::InitLibrary() { NetSDK_Init(host_->Title()); }

// Polls the recorded messages every 5 ms. Call it before the test's own actions, because success
// clears the host's messages and the request log, whoever caused them. A time-out leaves both as
// they are.
bool LibraryTest::SettleStartup(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    for (const RecordedMessage& message : host_->Messages()) {
      if (message.number == WM_NETSDK_FEEDBACK && message.lParam == 2) {
        host_->Clear();
        services_->ClearRequests();
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace orvu::testing
