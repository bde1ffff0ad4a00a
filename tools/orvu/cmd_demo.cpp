// The demo: the reference services on loopback in a temporary folder, and
// the whole journey of a host against them, each step checked.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "tools/orvu/browser.h"
#include "tools/orvu/commands.h"
#include "tools/orvu/exit_codes.h"
#include "tools/orvu/local_services.h"
#include "tools/orvu/utf.h"

namespace orvu::tool {
namespace {

namespace fs = std::filesystem;

// The library asks for the login status once a minute.
constexpr auto kPollPeriod = std::chrono::seconds(60);

// Served by the reference services and compared again in Rewards(). The count of 3 differs from
// the two entries on purpose of the check: a count taken from the list length would not match.
const services::RewardList kDemoRewards{3, {{"Lin", "VIP 12 months"}, {"Ana", "VIP 1 month"}}};

// Carries the state from one step to the next: Register picks the e-mail address, Login turns it
// into a user id, and later steps use that id. Each check goes through Step, which counts and
// prints it, so the final verdict rests on the two counters. The context, session and services are
// held by reference and must outlive the object.
class Journey {
 public:
  Journey(Context& context, HostSession& session, services::ServiceHost& services,
          const fs::path& folder)
      : context_(context), session_(session), services_(services), folder_(folder) {}

  int Run(bool watch);

 private:
  bool Register();
  bool Login();
  bool Records();
  bool Payment();
  bool QqLogin();
  bool Feedback();
  bool Rewards();
  bool Logout();
  bool Watch();

  // Starts an operation and waits for the message `match` accepts.
  std::optional<Notification> Exchange(const std::function<void(const NetSdk&)>& start,
                                       const std::function<bool(const Notification&)>& match,
                                       std::chrono::milliseconds timeout);
  bool Step(const char* name, bool ok, const std::string& detail);

  Context& context_;
  HostSession& session_;
  services::ServiceHost& services_;
  fs::path folder_;
  // Set by Register and used again by the second login in Watch.
  std::string email_;
  std::string password_ = "demo-password";
  // Empty until a login succeeds, and emptied again when one fails.
  std::string userId_;
  int passed_ = 0;
  int failed_ = 0;
};

// Takes the mark before starting, so an answer that comes at once isn't missed. A timeout, an
// interruption and a reported failure all come back as nullopt, so callers need to check just one
// thing.
std::optional<Notification> Journey::Exchange(const std::function<void(const NetSdk&)>& start,
                                              const std::function<bool(const Notification&)>& match,
                                              std::chrono::milliseconds timeout) {
  const std::size_t mark = session_.Mark();
  start(session_.Api());
  auto awaited = session_.Await(mark, match, timeout);
  if (awaited.result != WaitResult::Done || awaited.Failed()) return std::nullopt;
  return awaited.notification;
}

bool Journey::Step(const char* name, bool ok, const std::string& detail) {
  // The conditional yields the counter itself, not a copy, so the increment lands in the right
  // member.
  ++(ok ? passed_ : failed_);
  Json object = JsonObject("step");
  cJSON_AddStringToObject(object.get(), "step", name);
  cJSON_AddBoolToObject(object.get(), "ok", ok);
  cJSON_AddStringToObject(object.get(), "detail", detail.c_str());
  context_.output.PrintResult(
      object, std::string("demo: [") + (ok ? "ok" : "FAILED") + "] " + name + ": " + detail + "\n");
  return ok;
}

// A random tag makes the address new for the run. It is zero-padded to eight hex digits, so 0x1a2b
// becomes "00001a2b", which fits the buffer with its terminator.
bool Journey::Register() {
  std::random_device random;
  char tag[16];
  std::snprintf(tag, sizeof tag, "%08x", static_cast<unsigned>(random()));
  email_ = std::string("demo-") + tag + "@orvu.test";
  const auto email = Utf8ToUtf16(email_);
  const auto password = Utf8ToUtf16(password_);
  const auto answer = Exchange(
      [&](const NetSdk& api) { api.Register(email.c_str(), password.c_str(), u"Orvu demo"); },
      IsMessage(WM_NETSDK_REGISTER), context_.timeout);
  return Step(
      "register", answer && answer->code == 0,
      answer ? email_ + ", result code " + std::to_string(answer->code) : "no registration answer");
}

bool Journey::Login() {
  const auto email = Utf8ToUtf16(email_);
  const auto password = Utf8ToUtf16(password_);
  const auto answer =
      Exchange([&](const NetSdk& api) { api.Login(email.c_str(), password.c_str()); },
               IsMessage(WM_NETSDK_LOGIN), context_.timeout);
  // The second field is read only after the answer, its code and the field count have been
  // checked. Anything less leaves the id empty, which is the sign of failure here.
  userId_ = answer && answer->code == 0 && answer->fields.size() > 1 ? answer->fields[1] : "";
  return Step("login", !userId_.empty(),
              userId_.empty() ? "no user id in the login answer" : "user id " + userId_);
}

bool Journey::Records() {
  const auto id = Utf8ToUtf16(userId_);
  const auto user = Exchange([&](const NetSdk& api) { api.GetUserInfo(id.c_str()); },
                             IsMessage(WM_NETSDK_USERINFO), context_.timeout);
  // The exact field count is part of the check, and it also guards the four indexes used in the
  // text below.
  const bool userOk = user && user->form == PayloadForm::Record && user->fields.size() == 4;
  Step("user record", userOk,
       userOk ? "user type " + user->fields[0] + ", storage " + user->fields[1] + ", traffic " +
                    user->fields[2] + ", balance " + user->fields[3]
              : "no four-field record");
  // Requested even if the first record failed, so one run reports on both.
  const auto office = Exchange([&](const NetSdk& api) { api.GetOfficeUserInfo(id.c_str()); },
                               IsMessage(WM_NETSDK_OFFICEUSERINFO), context_.timeout);
  const bool officeOk = office && office->form == PayloadForm::Record && office->fields.size() == 2;
  Step("office record", officeOk,
       officeOk ? "user type " + office->fields[0] + ", expires '" + office->fields[1] + "'"
                : "no two-field record");
  return userOk && officeOk;
}

bool Journey::Payment() {
  const auto page = Exchange([](const NetSdk& api) { api.Pay(u"2"); },
                             IsMessage(WM_NETSDK_WEBPAGE, 2), context_.timeout);
  // The address should start at the local pay service. Only this prefix is compared, and the
  // printed text stops there too, leaving out the userInfo value.
  const std::string expected = services_.BaseUrl(services::Service::Pay) + "gotopay_V2?userInfo=";
  if (!Step("payment address", page && page->text.starts_with(expected),
            page ? page->text.substr(0, expected.size()) + "..." : "no payment address")) {
    return false;
  }
  // No fields are replaced, so the payment form is submitted with the values the page offers.
  const BrowseResult paid = CompletePages(session_, context_.output, page->text);
  if (paid.reached) PrintHandOff(context_.output, paid.address, paid.handOff);
  const auto& fields = paid.handOff.fields;
  // Success needs the right kind, four fields and the id of the user who logged in as the last of
  // them, so a payment credited to someone else fails the step.
  const bool ok = paid.reached && paid.handOff.kind == MSG_BROWSER_PAY_SUCCESS &&
                  fields.size() == 4 && fields[3] == userId_;
  // On failure the detail is the payload if a result was reached, and otherwise the reason the
  // pages stopped.
  return Step("payment hand-off", ok,
              ok ? "user type " + fields[0] + ", package " + fields[1] + ", until " + fields[2]
              : paid.reached ? "payload " + paid.handOff.payload
                             : paid.error);
}

bool Journey::QqLogin() {
  const auto page = Exchange([](const NetSdk& api) { api.ThirdLogin(THIRD_LOGIN_QQ); },
                             IsMessage(WM_NETSDK_WEBPAGE, 0), context_.timeout);
  if (!Step("QQ login page", page && !page->text.empty(),
            page ? page->text : "no QQ login answer")) {
    return false;
  }
  // The nickname replaces the one the sign-in form suggests.
  const BrowseResult signedIn =
      CompletePages(session_, context_.output, page->text, {{"nickname", "Orvu demo QQ"}});
  if (signedIn.reached) PrintHandOff(context_.output, signedIn.address, signedIn.handOff);
  const auto& fields = signedIn.handOff.fields;
  // The size check comes first because the third field, the path of the downloaded picture, is
  // opened below.
  if (!signedIn.reached || signedIn.handOff.kind != MSG_BROWSER_QQ_LOGIN || fields.size() != 3) {
    return Step("QQ hand-off", false,
                signedIn.reached ? "payload " + signedIn.handOff.payload : signedIn.error);
  }
  std::ifstream picture(fields[2], std::ios::binary);
  char magic[3] = {};
  // A missing file or one shorter than three bytes puts the stream in a failed state, which the
  // next test sees.
  picture.read(magic, sizeof magic);
  // A JPEG starts with the bytes FF D8. The casts matter where char is signed, since 0xFF would
  // compare as -1.
  const bool jpeg = picture && static_cast<unsigned char>(magic[0]) == 0xFF &&
                    static_cast<unsigned char>(magic[1]) == 0xD8;
  return Step("QQ hand-off", jpeg,
              "user id " + fields[0] + ", picture " + fields[2] + (jpeg ? "" : " (not a JPEG)"));
}

// Follows one submission from both ends: the library's start and end messages, and the entry that
// the service stored.
bool Journey::Feedback() {
  const fs::path file = folder_ / "demo-report.txt";
  const std::string content = "The demo attached this file.\n";
  // The temporary stream closes at the end of this statement, so the file is complete on disk
  // before the library is told of it. Binary mode keeps the newline as one byte, which makes 29
  // bytes in all.
  std::ofstream(file, std::ios::binary) << content;
  const auto path = Utf8ToUtf16(file.string());
  // Comparing with an earlier count shows that this submission added exactly one entry.
  const std::size_t before = services_.GetStore().Feedback().size();
  // Marked before the start message is awaited, so the end message is found even if it arrives
  // while that wait is still going on.
  const std::size_t mark = session_.Mark();
  const auto started = Exchange(
      [&](const NetSdk& api) {
        // The attachment is added before Submit so that it goes out with this feedback.
        api.AddAccessory(path.c_str(), false, 1);
        api.Submit(u"The demo works.", u"demo contact");
      },
      IsMessage(WM_NETSDK_FEEDBACK, 0), context_.timeout);
  context_.output.Progress("demo: uploading the feedback...");
  // The upload gets 35 seconds on top of the usual timeout. If the submission never started, an
  // empty result stands in and the step fails without waiting.
  const auto ended = started ? session_.Await(mark, IsMessage(WM_NETSDK_FEEDBACK, 1),
                                              context_.timeout + std::chrono::seconds(35))
                             : HostSession::Awaited{};
  const auto stored = services_.GetStore().Feedback();
  // The entry count is tested before back() is used, so an empty store isn't read. The stored size
  // must match the file, which exposes a truncated upload.
  const bool ok = ended.notification && stored.size() == before + 1 &&
                  stored.back().fileSize == static_cast<std::int64_t>(content.size());
  return Step("feedback", ok,
              ok ? "one upload with " + stored.back().fileName + " (" +
                       std::to_string(content.size()) + " bytes) received"
                 : "the submission did not reach the service whole");
}

// Waits from mark 0, the beginning of the session, because the message may have arrived long
// before this step.
bool Journey::Rewards() {
  // The list was fetched right after NetSDK_Init.
  const auto fetched = session_.Await(0, IsMessage(WM_NETSDK_FEEDBACK, 2), context_.timeout);
  // Filled in by ReadRewards along with the list; it stays 0 if the list never came.
  int count = 0;
  const auto items =
      fetched.notification ? ReadRewards(session_.Api(), count) : std::vector<RewardItem>{};
  // Comparing the sizes here keeps the index into the expected entries within range in the loop.
  bool ok = fetched.notification && count == kDemoRewards.vipCount &&
            items.size() == kDemoRewards.entries.size();
  std::string listed;
  // Stops after the first mismatch, which is still listed, so the printed detail ends with the
  // wrong entry. A full match reads "Lin (VIP 12 months), Ana (VIP 1 month)".
  for (std::size_t index = 0; ok && index < items.size(); ++index) {
    const auto& entry = kDemoRewards.entries[index];
    ok = items[index].first == entry.nickname && items[index].second == entry.meal;
    listed += (index ? ", " : "") + items[index].first + " (" + items[index].second + ")";
  }
  return Step("rewards", ok, listed + "; " + RewardSummary(count, items.size()));
}

bool Journey::Logout() {
  const auto id = Utf8ToUtf16(userId_);
  const auto answer = Exchange([&](const NetSdk& api) { api.Signout(id.c_str()); },
                               IsMessage(WM_NETSDK_LOGGED_OUT), context_.timeout);
  // An lParam of 0 marks a logout the user asked for; the forced one in Watch carries 1.
  return Step("logout", answer && answer->lParam == 0, answer ? "logged out" : "no logout message");
}

// Logs in afresh, since the journey before it ended with a logout, and then has the service end
// that session behind the library's back.
bool Journey::Watch() {
  if (!Login()) return false;
  const auto id = Utf8ToUtf16(userId_);
  // Marked after the new login, so the message of the earlier logout can't be mistaken for the
  // forced one.
  const std::size_t mark = session_.Mark();
  session_.Api().LoginPoll(id.c_str());
  // The service ends the session; the next poll finds the user logged out.
  services_.GetStore().EndAllSessions(userId_);
  context_.output.Progress(
      "demo: the service has ended the session; the login watch asks once a "
      "minute...");
  // The next poll may be a full period away, so the wait covers one period plus the usual timeout
  // for the answer. As in the login command, the last argument keeps a failed poll from ending the
  // wait.
  const auto awaited =
      session_.Await(mark, IsMessage(WM_NETSDK_LOGGED_OUT), kPollPeriod + context_.timeout, false);
  return Step("login watch", awaited.notification && awaited.notification->lParam == 1,
              awaited.notification ? "the poll reported the forced logout"
                                   : "no logout reported within a poll period");
}

int Journey::Run(bool watch) {
  // Registration and login are prerequisites; the steps after them ignore each other's results, so
  // one failure doesn't hide the rest. Logout comes last because the others need the user.
  if (Register() && Login()) {
    Records();
    Payment();
    QqLogin();
    Feedback();
    Rewards();
    Logout();
  } else {
    // The rewards list needs no user, so it can be checked even without a login.
    Rewards();
  }
  if (watch && !InterruptRequested()) Watch();
  // An interrupted run returns without a summary, as its counts would describe an unfinished
  // journey.
  if (InterruptRequested()) return kExitInterrupted;

  Json summary = JsonObject("demo");
  cJSON_AddBoolToObject(summary.get(), "ok", failed_ == 0);
  cJSON_AddNumberToObject(summary.get(), "passed", passed_);
  cJSON_AddNumberToObject(summary.get(), "failed", failed_);
  context_.output.PrintResult(summary, "demo: " + std::to_string(passed_) + " steps passed, " +
                                           std::to_string(failed_) + " failed");
  return failed_ == 0 ? kExitOk : kExitRefused;
}

}  // namespace

// Lifetimes nest: the folder outlives the services, and the services outlive the session. Keep to
// this order when adding to the function, since each inner part uses the outer ones until it ends.
int RunDemo(Context& context, Arguments& arguments) {
  const bool watch = arguments.Flag("--watch");
  const bool keep = arguments.Flag("--keep");
  arguments.Finish();
  const NetSdk& api = context.Api();

  TemporaryFolder folder("orvu-demo");
  // Decided before anything can fail, so --keep also preserves the folder when the services don't
  // start.
  if (keep) folder.Keep();
  const fs::path root = folder.Path();
  // The account picture goes to the application-data folder: keep it here.
  fs::create_directories(root / "appdata");
  // Set before the session is created, so the variable is in place when the library starts. The
  // final 1 overwrites a value inherited from the user's environment.
  setenv("XDG_DATA_HOME", (root / "appdata").c_str(), 1);

  // Declared outside the try block, because the services are needed long after it.
  std::unique_ptr<services::ServiceHost> services;
  try {
    services = StartLocalServices((root / "services").string());
  } catch (const ServicesError& error) {
    context.output.Warn("demo: cannot start the reference services: " + std::string(error.what()));
    return kExitServices;
  }
  // Has to happen before the session starts, because the library fetches the list right after its
  // initialisation.
  services->GetStore().SetRewards(kDemoRewards);
  const std::string passport = services->BaseUrl(services::Service::Passport);
  const std::string pay = services->BaseUrl(services::Service::Pay);
  const std::string reader = services->BaseUrl(services::Service::Reader);
  Json started = JsonObject("services");
  cJSON_AddStringToObject(started.get(), "passport", passport.c_str());
  cJSON_AddStringToObject(started.get(), "pay", pay.c_str());
  cJSON_AddStringToObject(started.get(), "reader", reader.c_str());
  cJSON_AddStringToObject(started.get(), "folder", folder.Path().c_str());
  cJSON_AddBoolToObject(started.get(), "kept", keep);
  context.output.PrintResult(started, "demo: reference services at " + passport + ", " + pay +
                                          ", " + reader + "; data in " + folder.Path() +
                                          (keep ? " (kept)" : ""));
  int code = kExitOk;
  {
    HostSession session(api, context.output);
    // The Journey is a temporary that lasts for this statement, so its references end before the
    // session does.
    code = Journey(context, session, *services, root).Run(watch);
  }  // NetSDK_CleanUp before the services stop
  services->Stop();
  return code;
}

}  // namespace orvu::tool
