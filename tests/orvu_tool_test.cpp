// The orvu tool as scripts use it: the program is run with --json against
// the reference services on the ports of the build's settings (the tool
// loads the built shared library, which knows no others), and its output
// lines, its exit code and what the services received are checked.
#include <cjson/cJSON.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "data/json_tree.h"
#include "orvumember/netsdk.h"
#include "services/service_host.h"
#include "services/signature.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_registry.h"

namespace {

namespace fs = std::filesystem;
using orvu::services::Service;

using Json = orvu::JsonTree;

// One finished run of a program, with its output kept both raw and split. The cJSON pointers that
// Of and One hand out belong to the trees in lines, so they are good only as long as the ToolRun
// lives: keep the run in a variable before asking it for objects.
struct ToolRun {
  int exitCode = -1;
  std::vector<Json> lines;  // the stdout lines that are JSON, parsed
  std::vector<std::string> otherLines;
  std::string out;
  std::string err;

  // The objects of one "type" (and, for notifications, one message number).
  std::vector<const cJSON*> Of(const std::string& type, int number = 0) const {
    // A number of 0 accepts the type whatever its "number" is, which is how lines such as "step"
    // or "geturl" are found. With another number, a line that has no numeric "number" does not
    // match. The cJSON type checks answer false on null, so a line without "type" is passed over.
    std::vector<const cJSON*> found;
    for (const auto& line : lines) {
      const cJSON* kind = cJSON_GetObjectItemCaseSensitive(line.get(), "type");
      const cJSON* n = cJSON_GetObjectItemCaseSensitive(line.get(), "number");
      if (cJSON_IsString(kind) && type == kind->valuestring &&
          (number == 0 || (cJSON_IsNumber(n) && n->valueint == number))) {
        found.push_back(line.get());
      }
    }
    return found;
  }
  const cJSON* One(const std::string& type, int number = 0) const {
    const auto found = Of(type, number);
    // Two matches give null just as none does, so a test that asks for a non-null result also
    // checks that the line was printed exactly once.
    return found.size() == 1 ? found[0] : nullptr;
  }
};

std::string Text(const cJSON* object, const char* name) {
  // A null object is allowed, so the result of One can be passed in unchecked: a missing line then
  // shows as a text like "<missing name>" in the failed comparison instead of a crash.
  const cJSON* item = object ? cJSON_GetObjectItemCaseSensitive(object, name) : nullptr;
  return cJSON_IsString(item) ? item->valuestring : "<missing " + std::string(name) + ">";
}

double Number(const cJSON* object, const char* name) {
  const cJSON* item = object ? cJSON_GetObjectItemCaseSensitive(object, name) : nullptr;
  return cJSON_IsNumber(item) ? item->valuedouble : -12345;
}

std::vector<std::string> Strings(const cJSON* object, const char* name) {
  std::vector<std::string> values;
  const cJSON* array = object ? cJSON_GetObjectItemCaseSensitive(object, name) : nullptr;
  const cJSON* item = nullptr;
  // The macro takes a null array as an empty one, so a missing field gives an empty list. An
  // element that is not a string becomes "" rather than being dropped, which keeps the later
  // fields at their positions.
  cJSON_ArrayForEach(item, array)
      values.emplace_back(cJSON_IsString(item) ? item->valuestring : "");
  return values;
}

// Runs `program` with `arguments` and XDG_DATA_HOME at `dataHome`; with
// `interruptAfter` it gets SIGINT (Ctrl-C) once that much time has passed.
ToolRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& dataHome,
                   std::chrono::milliseconds interruptAfter = std::chrono::milliseconds(0)) {
  // The program's path is the child's argv[0]; the arguments follow it.
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // The inherited XDG_DATA_HOME is taken out before the test's own is added. Two entries of one
  // name would leave it open which of them the child reads.
  std::vector<std::string> environment = orvu::testing::EnvironmentWithout({"XDG_DATA_HOME"});
  environment.push_back("XDG_DATA_HOME=" + dataHome);
  orvu::testing::ChildOptions options;
  options.interruptAfter = interruptAfter;
  const orvu::testing::ChildRun child = orvu::testing::RunChild(argv, environment, options);
  ToolRun run;
  run.exitCode = child.exitCode;
  run.out = child.out;
  run.err = child.err;
  std::size_t start = 0;
  // Cuts at each newline. For "{}\nhi\n" the first round takes 0 to 2 ("{}"), the second 3 to 5
  // ("hi"), and the search from 6 finds nothing. Text after the last newline lands in neither list
  // but can still be read in run.out.
  for (std::size_t end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string text = run.out.substr(start, end - start);
    Json line = orvu::ParseJson(text);
    // Valid JSON that is not an object, such as a bare number, counts as another line too, because
    // Of looks for named members.
    if (line && cJSON_IsObject(line.get())) {
      run.lines.push_back(std::move(line));
    } else {
      run.otherLines.push_back(text);
    }
  }
  return run;
}

// Adds no --json, unlike ToolTest::Run, so the argument tests can use it for runs that print plain
// text.
ToolRun RunTool(const std::vector<std::string>& arguments, const std::string& dataHome,
                std::chrono::milliseconds interruptAfter = std::chrono::milliseconds(0)) {
  return RunProgram(ORVU_TOOL_PATH, arguments, dataHome, interruptAfter);
}

std::string Describe(const ToolRun& run) { return "stdout:\n" + run.out + "stderr:\n" + run.err; }

// The build's settings name fixed ports: only one user at a time, across
// test processes and test runs on this machine. The lock is taken on the
// folder /tmp itself, which every user finds and nobody has to create, so
// that no lock file stays behind.
class DevPortsLock {
 public:
  // Without LOCK_NB, flock waits until the present holder lets go, so a second test process queues
  // here. O_CLOEXEC matters because a flock lock belongs to the open file, not to the process: a
  // tool that inherited the descriptor and outlived the test would go on holding the lock. If the
  // folder cannot be opened, the test runs without a lock.
  DevPortsLock() : fd_(open("/tmp", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~DevPortsLock() {
    // Closing the last descriptor of the open file releases the lock, so no separate unlock is
    // needed. The system does the same when a test process crashes.
    if (fd_ >= 0) close(fd_);
  }
  // A copy would close the same descriptor a second time and give up the lock while the first
  // object still counts on it.
  DevPortsLock(const DevPortsLock&) = delete;
  DevPortsLock& operator=(const DevPortsLock&) = delete;

 private:
  int fd_;
};

// This text and kMachineId belong together: change one and the other must be computed anew. The
// fixture puts the text into the registry override, and the tests expect the tool to arrive at the
// identifier by itself.
constexpr char kIdentityText[] = "orvu-tool-test";
constexpr char kMachineId[] = "8b233f386452678d2e8dbc2e468389a5";  // printf orvu-tool-test | openssl md5

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "orvu-tool-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    fs::create_directories(folder_ / "appdata");
  }
  void TearDown() override {
    StopServices();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // The reference services of the build's settings, in this process. The
  // ports may still be held by another program for a while (a developer's
  // orvu-services, a test host outside this suite): wait for them.
  void StartServices(orvu::services::ServiceHost::Hooks hooks = {}) {
    // Services of an earlier call would hold the very ports the new ones need.
    StopServices();
    std::string error;
    auto settings = orvu::services::LoadServiceSettings(orvu::services::BuildSettingsFile(), error);
    ASSERT_TRUE(settings) << error;
    // The steady clock is not moved when the system time is set, so the wait stays at about 60
    // seconds, or some 240 tries at 250 ms each.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      // Each try builds a new host. The hooks are passed on without std::move, since a further try
      // needs them again.
      services_ = std::make_unique<orvu::services::ServiceHost>(
          orvu::services::ServiceHost::Config{*settings, (folder_ / "services").string(), 0, false},
          hooks);
      try {
        // Start reports ports it cannot have as a std::runtime_error, which leads to another try.
        // An exception of another type leaves the loop and fails the test.
        services_->Start();
        return;
      } catch (const std::runtime_error& failure) {
        // The host that failed is destroyed before the pause, so nothing of it is left when the
        // next one is built.
        services_.reset();
        ASSERT_LT(std::chrono::steady_clock::now(), deadline)
            << failure.what() << ": the development ports stay in use by another program";
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
      }
    }
  }
  // Frees the ports for a tool that starts the services itself (or finds none).
  void StopServices() {
    // May be called with no services running, as TearDown does after tests that stopped them
    // themselves. Once it has run, Store() and services_ must not be used until the next
    // StartServices.
    if (services_) services_->Stop();
    services_.reset();
  }
  // Valid only between StartServices and StopServices, because it goes through services_ without a
  // check.
  orvu::services::Store& Store() { return services_->GetStore(); }

  ToolRun Run(std::vector<std::string> arguments,
              std::chrono::milliseconds interruptAfter = std::chrono::milliseconds(0)) {
    // The option goes in front of the command and of other leading options: {"--timeout", "1",
    // "check-email", ...} becomes --json --timeout 1 check-email and so on.
    arguments.insert(arguments.begin(), "--json");
    ToolRun run = RunTool(arguments, (folder_ / "appdata").string(), interruptAfter);
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and cannot
    // stand in a function that returns one.
    EXPECT_TRUE(run.otherLines.empty()) << "--json printed a line that is not JSON\n"
                                        << Describe(run);
    return run;
  }

  // Puts an account straight into the store, without a tool run, and returns its user id. The
  // store takes the MD5 text of the password, not the password. If no account is made, the check
  // fails and the id is empty.
  std::string Register(const std::string& email, const std::string& password) {
    const auto id = Store().AddAccount(email, "Tester", orvu::services::Md5HexOf(password));
    EXPECT_TRUE(id);
    return id.value_or("");
  }

  // Must stay the first member. Members are destroyed in reverse order, so the lock is given up
  // after services_ is gone, and no waiting test process gets its turn while these services still
  // hold the ports.
  DevPortsLock lock_;
  // The tools run on a machine whose identity text is fixed by the override.
  orvu::testing::ScopedRegistry registry_{
      "[HKEY_CURRENT_USER\\Software\\devazed\\cfg]\n\"smac\"=\"" + std::string(kIdentityText) + "\"\n"};
  fs::path folder_;
  std::unique_ptr<orvu::services::ServiceHost> services_;
};

TEST_F(ToolTest, RegisterAndLoginPrintTheSplitAccountTexts) {
  StartServices();
  const auto registered = Run({"register", "ann@orvu.test", "pw1", "--nickname", "Ann"});
  ASSERT_EQ(registered.exitCode, 0) << Describe(registered);
  const cJSON* answer = registered.One("notification", WM_NETSDK_REGISTER);
  ASSERT_NE(answer, nullptr) << Describe(registered);
  EXPECT_EQ(Text(answer, "name"), "WM_NETSDK_REGISTER");
  EXPECT_EQ(Number(answer, "code"), 0);
  EXPECT_EQ(Text(answer, "separator"), "&");
  const auto account = Store().FindAccountByEmail("ann@orvu.test");
  ASSERT_TRUE(account);
  EXPECT_EQ(account->passwordHash, "6e6fdf956d04289354dcf1619e28fe77");  // MD5 of "pw1"

  const auto again = Run({"register", "ann@orvu.test", "pw1"});
  EXPECT_EQ(again.exitCode, 1) << Describe(again);  // answered with a refusal code
  EXPECT_NE(Number(again.One("notification", WM_NETSDK_REGISTER), "code"), 0);

  const auto login = Run({"login", "ann@orvu.test", "pw1"});
  ASSERT_EQ(login.exitCode, 0) << Describe(login);
  const cJSON* loggedIn = login.One("notification", WM_NETSDK_LOGIN);
  const auto fields = Strings(loggedIn, "fields");
  ASSERT_GE(fields.size(), 3u);
  EXPECT_EQ(fields.front(), "0");
  EXPECT_EQ(fields[1], account->userId);
  EXPECT_EQ(fields.back(), "ann@orvu.test");
  EXPECT_EQ(Text(loggedIn, "userid"), account->userId);
  EXPECT_EQ(Text(loggedIn, "text"), [&] {
    std::string joined;
    for (const auto& field : fields) joined += (joined.empty() ? "" : "&") + field;
    return joined;
  }());

  const auto wrong = Run({"login", "ann@orvu.test", "not-it"});
  EXPECT_EQ(wrong.exitCode, 1) << Describe(wrong);
}

TEST_F(ToolTest, LoginWatchKeepsWatchingUntilItsLimit) {
  StartServices();
  Register("wat@orvu.test", "pw");
  // The poll asks a minute later; within the limit the login stays valid.
  const auto watched = Run({"login", "wat@orvu.test", "pw", "--watch", "--watch-for", "1"});
  // The limit ran out while the login was still good. The exit code is the one a run gets when no
  // answer comes in time.
  EXPECT_EQ(watched.exitCode, 4) << Describe(watched);
  EXPECT_NE(watched.One("notification", WM_NETSDK_LOGIN), nullptr);
  EXPECT_NE(watched.err.find("still valid"), std::string::npos) << Describe(watched);

  // Without a limit it watches until Ctrl-C, and then cleans up.
  const auto interrupted =
      Run({"login", "wat@orvu.test", "pw", "--watch"}, std::chrono::milliseconds(1500));
  // 130 is 128 + 2, the usual exit code of a program ended by SIGINT. The 1500 ms before the
  // signal have to be enough for the login to be answered, since its notification is expected as
  // well.
  EXPECT_EQ(interrupted.exitCode, 130) << Describe(interrupted);
  EXPECT_NE(interrupted.One("notification", WM_NETSDK_LOGIN), nullptr);
}

TEST_F(ToolTest, LogoutEndsTheSessionAtTheService) {
  StartServices();
  const std::string userId = Register("out@orvu.test", "pw");
  const std::string mid = kMachineId;
  // Sessions are kept per user and machine. This one is opened under the identifier the tool
  // derives from the fixed identity text, so the logout of the child process refers to the same
  // session.
  Store().StartSession(userId, mid);
  const auto logout = Run({"logout", userId});
  ASSERT_EQ(logout.exitCode, 0) << Describe(logout);
  const cJSON* message = logout.One("notification", WM_NETSDK_LOGGED_OUT);
  EXPECT_EQ(Number(message, "lParam"), 0);
  EXPECT_FALSE(Store().SessionActive(userId, mid));
}

TEST_F(ToolTest, PasswordRecoveryWithTheMailedCode) {
  StartServices();
  Register("rec@orvu.test", "old");
  const auto asked = Run({"get-code", "rec@orvu.test"});
  ASSERT_EQ(asked.exitCode, 0) << Describe(asked);
  EXPECT_EQ(Number(asked.One("notification", WM_NETSDK_GETAUTH), "code"), 0);
  // The code is read from the store in place of a mailbox. The check after it is fatal because the
  // code is dereferenced in the runs below.
  const auto code = Store().VerificationCode("rec@orvu.test");
  ASSERT_TRUE(code);

  // Without a new password, verify prints its own line and sends no reset, hence the check that no
  // WM_NETSDK_RESETPWD came.
  const auto stored = Run({"verify", "rec@orvu.test", *code});
  EXPECT_EQ(stored.exitCode, 0) << Describe(stored);
  EXPECT_NE(stored.One("verify"), nullptr);
  EXPECT_TRUE(stored.Of("notification", WM_NETSDK_RESETPWD).empty());

  // A wrong code is refused and does not use up the right one: the next run still resets the
  // password with it.
  const auto refused = Run({"reset", "rec@orvu.test", "new", "--code", "000000x"});
  EXPECT_EQ(refused.exitCode, 1) << Describe(refused);
  const auto reset = Run({"reset", "rec@orvu.test", "new", "--code", *code});
  ASSERT_EQ(reset.exitCode, 0) << Describe(reset);
  EXPECT_EQ(Number(reset.One("notification", WM_NETSDK_RESETPWD), "code"), 0);
  EXPECT_EQ(Store().FindAccountByEmail("rec@orvu.test")->passwordHash,
            "22af645d1859cb5ca6da0c484f1f37ea");  // MD5 of "new"
}

TEST_F(ToolTest, CheckEmailPassesTheServicesAnswerOn) {
  StartServices();
  Register("known@orvu.test", "pw");
  for (const auto& [email, registered] :
       {std::pair{"known@orvu.test", "1"}, std::pair{"unknown@orvu.test", "0"}}) {
    const auto checked = Run({"check-email", email});
    ASSERT_EQ(checked.exitCode, 0) << Describe(checked);
    const auto fields = Strings(checked.One("notification", WM_NETSDK_CHECKEMAIL), "fields");
    // Fatal, since the second field is read next. It is "1" for a registered address and "0" for
    // an unknown one, while the exit code is 0 for both: an unregistered address is an answer, not
    // a failure.
    ASSERT_EQ(fields.size(), 2u) << Describe(checked);
    EXPECT_EQ(fields[1], registered) << email;
  }
}

TEST_F(ToolTest, MembershipRecordsAreSplitIntoNamedFields) {
  StartServices();
  const std::string userId = Register("rich@orvu.test", "pw");
  // The values differ from each other apart from their type, so two fields in the wrong order
  // would show. The balance keeps its trailing zero, which it would lose if it were turned into a
  // number on the way.
  orvu::services::Membership record;
  record.userType = 2;
  record.storageSize = 1024;
  record.trafficSize = 7;
  record.balance = "12.50";
  record.expireDate = "2027-1-1";
  Store().SetMembership(userId, record);

  const auto user = Run({"user-info", userId});
  ASSERT_EQ(user.exitCode, 0) << Describe(user);
  const cJSON* userRecord = user.One("notification", WM_NETSDK_USERINFO);
  EXPECT_EQ(Text(userRecord, "separator"), "<;>");
  EXPECT_EQ(Strings(userRecord, "fields"), (std::vector<std::string>{"2", "1024", "7", "12.50"}));
  // The same values again under their names. They are strings here too, so Text and not Number
  // reads "storagesize".
  const cJSON* named = cJSON_GetObjectItemCaseSensitive(userRecord, "record");
  EXPECT_EQ(Text(named, "balance"), "12.50");
  EXPECT_EQ(Text(named, "storagesize"), "1024");

  const auto office = Run({"office-info", userId});
  ASSERT_EQ(office.exitCode, 0) << Describe(office);
  const cJSON* officeRecord = office.One("notification", WM_NETSDK_OFFICEUSERINFO);
  // The office record carries the user type and the expiry date, where the user record above has
  // sizes and balance but no date.
  EXPECT_EQ(Strings(officeRecord, "fields"), (std::vector<std::string>{"2", "2027-1-1"}));
  EXPECT_EQ(Text(cJSON_GetObjectItemCaseSensitive(officeRecord, "record"), "expiredate"),
            "2027-1-1");

  // An unknown user gets the service's short answer instead of a record.
  const auto unknown = Run({"user-info", "999999"});
  EXPECT_EQ(unknown.exitCode, 1) << Describe(unknown);
  const cJSON* shortAnswer = unknown.One("notification", WM_NETSDK_USERINFO);
  // wParam 0 together with a negative code marks the short answer. There must be no "record" then,
  // because there are no fields to name.
  EXPECT_EQ(Number(shortAnswer, "wParam"), 0);
  EXPECT_LT(Number(shortAnswer, "code"), 0);
  EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(shortAnswer, "record"), nullptr);
}

TEST_F(ToolTest, ThirdLoginPrintsThePageAndCompletesIt) {
  StartServices();
  const auto page = Run({"third-login", "qq"});
  ASSERT_EQ(page.exitCode, 0) << Describe(page);
  const cJSON* webpage = page.One("notification", WM_NETSDK_WEBPAGE);
  EXPECT_EQ(Number(webpage, "lParam"), 0);
  // rfind with position 0 looks at the start of the text alone, so a result of 0 means that the
  // text begins with this prefix. The query after it is left open.
  EXPECT_EQ(Text(webpage, "text").rfind(services_->BaseUrl(Service::Passport) + "qq_page?", 0), 0u)
      << Describe(page);

  const auto completed = Run({"third-login", "weixin", "--complete", "--nickname", "Wei"});
  ASSERT_EQ(completed.exitCode, 0) << Describe(completed);
  // lParam tells which page the address is for: 0 for QQ above, 1 for Weixin here, and 2 for the
  // payment page in the pay test.
  EXPECT_EQ(Number(completed.One("notification", WM_NETSDK_WEBPAGE), "lParam"), 1);
  const cJSON* handOff = completed.One("geturl");
  EXPECT_EQ(Number(handOff, "kind"), MSG_BROWSER_WEIXIN_LOGIN);
  // An account made by a third-party login is found under the provider and the nickname, here
  // "weixin" and the "Wei" given on the command line.
  const auto account = Store().FindAccountByEmail("weixin:Wei");
  ASSERT_TRUE(account);
  EXPECT_EQ(Text(handOff, "userid"), account->userId);
  // The picture the library fetched into the application-data folder.
  const std::string avatar = Text(handOff, "avatar");
  // The file is named after the MD5 text of the user id, so the path can be worked out here
  // without asking the library.
  EXPECT_EQ(avatar, (folder_ / "appdata" / "rerovodori" / "UserImage" /
                     (orvu::services::Md5HexOf(account->userId) + ".jpg"))
                        .string());
  std::ifstream picture(avatar, std::ios::binary);
  ASSERT_TRUE(picture) << avatar;
  // get() returns the byte as a number from 0 to 255, so it can be compared with 0xFF. FF D8 are
  // the two bytes a JPEG file begins with.
  EXPECT_EQ(picture.get(), 0xFF);
  EXPECT_EQ(picture.get(), 0xD8);
}

// Needs no running services: the addresses are judged by their text, and the settings are loaded
// just to learn the services' own origins.
TEST_F(ToolTest, GetUrlClassifiesAddressesAndSplitsThePayload) {
  struct Case {
    std::string address;
    int kind;
    int exitCode;
    std::vector<std::string> fields;
  };
  // Results count only on the services' own origins.
  const std::string base = "http://127.0.0.1:1/";
  std::string error;
  const auto settings = orvu::services::LoadServiceSettings(orvu::services::BuildSettingsFile(), error);
  ASSERT_TRUE(settings) << error;
  const std::string pay = settings->payBase;
  const std::string passport = settings->passportBase;
  // A close mark counts on a foreign origin too and wins over a login mark in the same address.
  // Percent escapes are decoded, so "VIP%2012" gives "VIP 12", and buyer_email is not handed on. A
  // login payload that stops after the user id gives "user_error" and exit code 1. The last
  // address has a full login payload but a foreign origin, so it counts for nothing.
  const Case cases[] = {
      {base + "page.html", MSG_BROWSER_NONE, 0, {}},
      {base + "x#user_close&pcuser_qqmessage", MSG_BROWSER_CLOSE, 0, {}},
      {pay + "user_paysuccess?usertype=2&mealinfo=VIP%2012&exp=2025-1-1&userid=7&buyer_email=x",
       MSG_BROWSER_PAY_SUCCESS,
       0,
       {"2", "VIP 12", "2025-1-1", "7"}},
      {passport + "pcuser_weixinmessage?userinfo=10086&null&a&nick=%E5%A5%BD&sex=1",
       MSG_BROWSER_WEIXIN_LOGIN,
       0,
       {"10086", "nick=\xE5\xA5\xBD&sex=1", "orvu_Default_icon"}},
      {passport + "pcuser_qqmessage?userinfo=7", MSG_BROWSER_QQ_LOGIN, 1, {"user_error"}},
      {base + "pcuser_qqmessage?userinfo=7&null&a&b", MSG_BROWSER_NONE, 0, {}},
  };
  for (const auto& c : cases) {
    const auto run = Run({"geturl", c.address});
    EXPECT_EQ(run.exitCode, c.exitCode) << c.address << "\n" << Describe(run);
    const cJSON* result = run.One("geturl");
    EXPECT_EQ(Number(result, "kind"), c.kind) << c.address;
    // The whole list is compared, so an extra field fails as well as a missing one.
    EXPECT_EQ(Strings(result, "fields"), c.fields) << c.address;
  }
}

TEST_F(ToolTest, PayBuildsTheAddressAndCompletesThePurchase) {
  StartServices();
  const std::string userId = Register("buyer@orvu.test", "pw");
  const auto paid = Run({"pay", "2", "--user-id", userId, "--complete"});
  ASSERT_EQ(paid.exitCode, 0) << Describe(paid);
  const cJSON* address = paid.One("notification", WM_NETSDK_WEBPAGE);
  EXPECT_EQ(Number(address, "lParam"), 2);
  EXPECT_EQ(
      Text(address, "text").rfind(services_->BaseUrl(Service::Pay) + "gotopay_V2?userInfo=", 0),
      0u);
  const cJSON* handOff = paid.One("geturl");
  EXPECT_EQ(Number(handOff, "kind"), MSG_BROWSER_PAY_SUCCESS);
  const auto fields = Strings(handOff, "fields");
  // The same four fields as in the address test: user type, meal text, expiry date and user id.
  // The check is fatal because the first and the last are read below.
  ASSERT_EQ(fields.size(), 4u) << Describe(paid);
  EXPECT_EQ(fields[0], "2");
  EXPECT_EQ(fields[3], userId);
  // The purchase must have reached the service: the membership now has the type 2 that was asked
  // for on the command line.
  EXPECT_EQ(Store().FindMembership(userId)->userType, 2);

  // Without a user the page refuses, and the tool says so.
  const auto refused = Run({"pay", "--complete"});
  EXPECT_EQ(refused.exitCode, 1) << Describe(refused);
  // The address is still built and reported without a user; the refusal comes from the page when
  // the purchase is completed.
  EXPECT_NE(refused.One("notification", WM_NETSDK_WEBPAGE), nullptr);
}

TEST_F(ToolTest, CryptoTextDecryptsToTheSignedParameters) {
  StartServices();
  const auto run = Run({"crypto", "5", "--user-id", "77"});
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  const std::string text = Text(run.One("crypto"), "text");
  // Each "+" of the Base64 text has to be escaped, because a plain one in a query string is
  // commonly read as a space.
  EXPECT_EQ(text.find('+'), std::string::npos);
  const auto plain = services_->Decryptor().Decrypt(text);
  ASSERT_TRUE(plain) << text;
  // The user id and the meal number come from the command line. The comparison stops after
  // "flag=", so the value behind it is not checked.
  EXPECT_EQ(plain->rfind("userid=77&ver=1.0&ch=12310&mealid=5&flag=", 0), 0u) << *plain;
}

TEST_F(ToolTest, FeedbackUploadsEveryFileWithItsKindAndNumber) {
  StartServices();
  const fs::path first = folder_ / "first.txt";
  const fs::path second = folder_ / "second.log";
  // Binary mode writes the texts as they stand, which makes the sizes checked below 3 and 11
  // bytes.
  std::ofstream(first, std::ios::binary) << "one";
  std::ofstream(second, std::ios::binary) << "second file";
  // The first file has no suffix and gets kind 0 and number 0. The second ends in ":1:42", which
  // the tool cuts off the path and sends as kind 1 and number 42.
  const auto run = Run({"feedback", "It works", "--contact", "me", "--file", first.string(),
                        "--file", second.string() + ":1:42"});
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  const auto progress = run.Of("notification", WM_NETSDK_FEEDBACK);
  // Stages 0 and 1 must both be reported. How often and in which order is left open, so more
  // progress messages do not break the test.
  std::vector<int> stages;
  for (const cJSON* message : progress)
    stages.push_back(static_cast<int>(Number(message, "lParam")));
  EXPECT_NE(std::find(stages.begin(), stages.end(), 0), stages.end());
  EXPECT_NE(std::find(stages.begin(), stages.end(), 1), stages.end());

  const auto received = Store().Feedback();
  // One entry for each file, in the order of the command line. The check is fatal because both
  // entries are read by index.
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].content, "It works");
  EXPECT_EQ(received[0].contact, "me");
  EXPECT_EQ(received[0].fileType, "0");
  EXPECT_EQ(received[0].fileNum, "0");
  EXPECT_EQ(received[0].fileSize, 3);
  EXPECT_EQ(received[1].fileType, "1");
  EXPECT_EQ(received[1].fileNum, "42");
  EXPECT_EQ(received[1].fileSize, 11);
}

TEST_F(ToolTest, RewardsListTheFetchedItems) {
  StartServices();
  // The count of 5 differs from the two items on purpose: the tool has to print the service's
  // count and the length of the list as two separate numbers.
  Store().SetRewards({5, {{"A", "M1"}, {"B", "M2"}}});
  const auto run = Run({"rewards"});
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  const cJSON* rewards = run.One("rewards");
  EXPECT_EQ(Number(rewards, "count"), 5);
  EXPECT_EQ(Number(rewards, "size"), 2);
  const cJSON* second = cJSON_GetArrayItem(cJSON_GetObjectItemCaseSensitive(rewards, "items"), 1);
  EXPECT_EQ(Text(second, "first"), "B");
  EXPECT_EQ(Text(second, "second"), "M2");
}

// The reward list fetched at start-up is shown by the commands about rewards
// only; rewards waits for it, so its absence elsewhere is the filter's doing.
TEST_F(ToolTest, OnlyTheRewardCommandsShowTheStartUpRewardList) {
  StartServices();
  Store().SetRewards({1, {{"A", "M1"}}});
  const struct {
    std::vector<std::string> arguments;
    bool shown;
  } cases[] = {
      {{"rewards"}, true},
      {{"--verbose", "rewards"}, true},
      {{"register", "rex@orvu.test", "pw1"}, false},
      {{"check-email", "rex@orvu.test"}, false},
  };
  for (const auto& c : cases) {
    const auto run = Run(c.arguments);
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    const cJSON* feedback = run.One("notification", WM_NETSDK_FEEDBACK);
    const bool shown = feedback != nullptr && Number(feedback, "code") == 2;
    EXPECT_EQ(shown, c.shown) << c.arguments.front() << "\n" << Describe(run);
  }
}

TEST_F(ToolTest, MachineIdShowsWhatTheIdentifierIsMadeOf) {
  const auto run = Run({"machine-id"});
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  const cJSON* identity = run.One("machine-id");
  // No services are started: the tool works the identifier out on its own machine.
  EXPECT_EQ(Text(identity, "mid"), kMachineId);
  EXPECT_EQ(Text(identity, "identityText"), kIdentityText);
}

TEST_F(ToolTest, FailuresAndSilenceHaveTheirExitCodes) {
  // A start that succeeds shows that no other program holds the ports. After the stop nothing
  // listens there, so the refused connection below is certain.
  StartServices();  // waits until the ports are free
  StopServices();
  // Nothing listens: the transport fails.
  const auto refused = Run({"check-email", "a@orvu.test"});
  EXPECT_EQ(refused.exitCode, 3) << Describe(refused);
  EXPECT_EQ(Number(refused.One("notification", WM_NETSDK_FAILED), "code"), -1);

  // A service that does not answer in time.
  StartServices({nullptr, [](const orvu::services::ReceivedRequest& request, httplib::Response&) {
                   if (request.path == "officeuser_checkEmailReg") {
                     // Three seconds against a --timeout of 1 leave room for a slow machine. The
                     // path is compared first, so other requests are not held up.
                     std::this_thread::sleep_for(std::chrono::seconds(3));
                   }
                   return false;
                 }});
  const auto silent = Run({"--timeout", "1", "check-email", "a@orvu.test"});
  // Silence and a failed transport are told apart: 4 when the time runs out, 3 when no connection
  // can be made.
  EXPECT_EQ(silent.exitCode, 4) << Describe(silent);
  EXPECT_NE(silent.err.find("no answer within"), std::string::npos);
}

// --log turns the library's diagnostic log on for any command.
TEST_F(ToolTest, LogOptionWritesTheLibrarysLog) {
  StartServices();  // waits until the ports are free
  StopServices();
  const std::string log = (folder_ / "orvu.log").string();
  const auto refused = Run({"--log", log, "check-email", "a@orvu.test"});
  EXPECT_EQ(refused.exitCode, 3) << Describe(refused);
  std::ifstream in(log);
  // The extra parentheses around the first iterator are needed: without them the line would
  // declare a function instead of a string. A log that was never written reads as empty and fails
  // the first check below.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("] log-opened level=info"), std::string::npos) << text;
  EXPECT_NE(text.find(" transfer op=check-email service=passport"), std::string::npos) << text;
  // 7 is libcurl's code for a connection that could not be made, which fits the stopped services.
  EXPECT_NE(text.find(" curl=7 "), std::string::npos) << text;
  EXPECT_NE(text.find(" message WM_NETSDK_FAILED "), std::string::npos) << text;
  // The log must not hold the user's address, though the command was given it. The checks above
  // make sure that there is text to search.
  EXPECT_EQ(text.find("a@orvu.test"), std::string::npos) << text;
}

TEST_F(ToolTest, DemoRunsTheWholeJourney) {
  // The demo starts the services itself, on the same ports.
  StartServices();
  // Asked while the services still run, because StopServices destroys the host that knows it.
  const std::string passport = services_->BaseUrl(Service::Passport);
  StopServices();
  const auto run = Run({"demo"});
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  const cJSON* started = run.One("services");
  EXPECT_EQ(Text(started, "passport"), passport);
  // The folder's name comes from the tool's own output, so this looks at the place the demo really
  // used.
  EXPECT_FALSE(fs::exists(Text(started, "folder")));  // removed without --keep
  const cJSON* summary = run.One("demo");
  EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(summary, "ok")));
  std::vector<std::string> steps;
  for (const cJSON* step : run.Of("step")) {
    EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(step, "ok"))) << Text(step, "step");
    steps.push_back(Text(step, "step"));
  }
  // The names are compared in order, so a step that is added, renamed or moved in the demo has to
  // be changed here too.
  EXPECT_EQ(steps, (std::vector<std::string>{"register", "login", "user record", "office record",
                                             "payment address", "payment hand-off", "QQ login page",
                                             "QQ hand-off", "feedback", "rewards", "logout"}));
  // The demo's reward list has 2 winners and the service's own count 3.
  std::string rewards;
  for (const cJSON* step : run.Of("step")) {
    if (Text(step, "step") == "rewards") rewards = Text(step, "detail");
  }
  EXPECT_NE(rewards.find("2 winners listed, reward count 3 (the service's own total"),
            std::string::npos)
      << rewards;
}

TEST_F(ToolTest, DemoSaysSoWhenItsPortsAreTaken) {
  StartServices();
  // The services of this process keep the ports, so the demo cannot start its own. It must stop
  // before its first step instead of running against services it did not start.
  const auto run = Run({"demo"});
  EXPECT_EQ(run.exitCode, 6) << Describe(run);
  EXPECT_NE(run.err.find("cannot start the reference services"), std::string::npos)
      << Describe(run);
  EXPECT_TRUE(run.Of("step").empty());
}

// Bad arguments never reach the library: a clear message and exit code 2.
TEST(ToolArgumentsTest, BadArgumentsGetAClearMessage) {
  const std::string missing = "/nonexistent/orvu-file";
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string message;
  };
  // "--log" takes the next word as its file, so "--log rewards" has no command left, while
  // "--log=" gives an empty name. Of several surplus arguments the first is named. A library that
  // cannot be loaded has its own exit code, 5.
  const Case cases[] = {
      {{}, 2, "missing command"},
      {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
      {{"login", "a@orvu.test"}, 2, "missing PASSWORD"},
      {{"register", "a", "b", "--bogus"}, 2, "unknown option --bogus"},
      {{"register", "a", "b", "c", "d"}, 2, "unexpected argument 'c'"},
      {{"register", "a", "b", "--nickname"}, 2, "--nickname needs a value"},
      {{"--timeout", "soon", "rewards"}, 2, "--timeout must be a number"},
      {{"--timeout"}, 2, "--timeout needs a value"},
      {{"--log", "rewards"}, 2, "missing command"},
      {{"--log=", "rewards"}, 2, "--log needs a file name"},
      {{"login", "a", "b", "--watch-for", "3"}, 2, "--watch-for needs --watch"},
      {{"third-login", "icq"}, 2, "qq or weixin"},
      {{"feedback", "hi", "--file", missing}, 2, "cannot read file '" + missing + "'"},
      {{"feedback", "hi", "--file", "/tmp"}, 2, "it is a folder"},
      {{"feedback", "hi", "--file", "/etc/hostname:1:x"}, 2, "must be a whole number"},
      {{"--library", "/nonexistent/liborvumember.so", "rewards"}, 5, "cannot load"},
      {{"help"}, 0, ""},
      {{"help", "feedback"}, 0, ""},
  };
  for (const auto& c : cases) {
    // RunTool and not Run, because help and error texts are plain lines and no --json is wanted.
    // These tests use no fixture, so they neither wait for the ports nor hold them.
    const auto run = RunTool(c.arguments, "/tmp");
    std::string joined;
    for (const auto& argument : c.arguments) joined += argument + " ";
    EXPECT_EQ(run.exitCode, c.exitCode) << joined << "\n" << Describe(run);
    // An empty message is found in any text, so for the two help commands the exit code is what
    // counts.
    EXPECT_NE(run.err.find(c.message), std::string::npos) << joined << "\n" << Describe(run);
  }
}

// Help is asked for: it goes to standard output and the exit code is 0. A
// wrong argument is reported once, on standard error, with exit code 2.
TEST(ToolArgumentsTest, HelpGoesToStandardOutputAndMistakesToStandardError) {
  struct Case {
    const char* program;
    std::vector<std::string> arguments;
    int exitCode;
    std::string out;  // expected in standard output (empty: standard output stays empty)
    std::string err;  // expected in standard error (empty: standard error stays empty)
  };
  const Case cases[] = {
      {ORVU_TOOL_PATH, {"--help"}, 0, "usage: orvu [--json]", ""},
      {ORVU_TOOL_PATH, {"-h"}, 0, "usage: orvu [--json]", ""},
      {ORVU_TOOL_PATH, {"help"}, 0, "exit codes:", ""},
      {ORVU_TOOL_PATH, {"login", "--help"}, 0, "usage: orvu login EMAIL PASSWORD", ""},
      {ORVU_TOOL_PATH, {"frobnicate"}, 2, "", "orvu: unknown command 'frobnicate'\n"},
      {ORVU_SERVICES_PATH, {"--help"}, 0, "usage: orvu-services --data DIR", ""},
      {ORVU_SERVICES_PATH, {"-h"}, 0, "usage: orvu-services --data DIR", ""},
      {ORVU_SERVICES_PATH, {}, 2, "", "orvu-services: missing --data DIR\nusage:"},
      {ORVU_SERVICES_PATH, {"--bogus"}, 2, "", "orvu-services: unknown argument '--bogus'"},
      {ORVU_SERVICES_PATH, {"--data"}, 2, "", "orvu-services: --data needs a value"},
      {ORVU_SERVICES_PATH, {"--data", "/tmp/x", "--ansi-code-page", "0"}, 2, "",
       "--ansi-code-page must be a code-page number"},
  };
  for (const auto& c : cases) {
    // The orvu-services program is run in the same way as the tool, so both are held to the same
    // rules for help and mistakes.
    const auto run = RunProgram(c.program, c.arguments, "/tmp");
    std::string joined = c.program;
    for (const auto& argument : c.arguments) joined += " " + argument;
    EXPECT_EQ(run.exitCode, c.exitCode) << joined << "\n" << Describe(run);
    // Pairs each expected text with the stream it belongs to, so text on the wrong stream fails
    // twice: once where it is missing and once where silence was expected.
    for (const auto& [expected, stream] : {std::pair{c.out, run.out}, std::pair{c.err, run.err}}) {
      if (expected.empty()) {
        EXPECT_EQ(stream, "") << joined << "\n" << Describe(run);
      } else {
        EXPECT_NE(stream.find(expected), std::string::npos) << joined << "\n" << Describe(run);
      }
    }
    // One hint where to look, not two.
    std::size_t hints = 0;
    // Counts how often the hint occurs, going on one character after each find. None is fine as
    // well, since help that was asked for leaves standard error empty.
    for (auto at = run.err.find("orvu help"); at != std::string::npos;
         at = run.err.find("orvu help", at + 1)) {
      ++hints;
    }
    EXPECT_LE(hints, 1u) << joined << "\n" << Describe(run);
  }
}

}  // namespace
