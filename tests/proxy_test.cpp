// Every service reached through a real proxy (tinyproxy on loopback, its
// access log read back), with the proxy named in each of the ways the
// library reads one: the build's setting, the environment, the desktop's
// settings (GSettings through libproxy) and an automatic configuration
// script; the bypass lists; a proxy that refuses connections; a proxy
// that asks for credentials; and what the diagnostic log says of each.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "codec/text_convert.h"
#include "net/service_endpoints.h"
#include "orvumember/netsdk.h"
#include "platform/test_control.h"
#include "net/hosts_thread.h"
#include "net/proxy_discovery.h"
#include "tests/support/child_process.h"
#include "tests/support/loopback_port.h"
#include "tests/support/loopback_proxy.h"
#include "tests/support/process_resources.h"
#include "tests/support/reference_services.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/scratch_folder.h"

namespace orvu {
namespace {

using testing::LoopbackProxy;
using testing::RecordedMessage;
using testing::ScopedEnvironment;
using testing::ScriptedAnswer;
using testing::Service;

const std::string kEmail = "proxy.member@orvu.test";
const std::string kPassword = "Proxy-Pass-1";

std::u16string Wide(const std::string& text) { return Utf8ToWide(text); }

std::string HostPortOf(const std::string& url) {
  const std::size_t start = url.find("://") + 3;
  return url.substr(start, url.find('/', start) - start);
}

class ProxyTest : public testing::LibraryTest {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.Path().empty());
    ASSERT_TRUE(proxy_.Running()) << "tinyproxy did not start (scripts/install-deps.sh installs it)";
    // Only what a test names: none of the machine's own proxy settings.
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY", "DESKTOP_SESSION", "GNOME_DESKTOP_SESSION_ID"}) {
      environment_.push_back(std::make_unique<ScopedEnvironment>(name, std::nullopt));
    }
    Set("ORVUMEMBER_LOG", logFile_.string());
    initLibrary_ = false;
    LibraryTest::SetUp();
  }

  void Set(const std::string& name, const std::string& value) {
    environment_.push_back(std::make_unique<ScopedEnvironment>(name, value));
  }

  // The library with its endpoints' proxy setting `proxy` ("" for the system's).
  void Start(const std::string& proxy) {
    ServiceEndpoints endpoints = Services().Endpoints();
    endpoints.proxy = proxy;
    OverrideEndpointsForTesting(endpoints);
    InitLibrary();
    ASSERT_TRUE(SettleStartup());
  }

  // GNOME's proxy settings as GSettings keeps them in a key file, for a
  // desktop session of this process only.
  void UseDesktopSettings(const std::string& keyFile) {
    const std::filesystem::path folder = scratch_.Path() / "glib-2.0" / "settings";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "keyfile") << keyFile;
    Set("DESKTOP_SESSION", "gnome");
    Set("GSETTINGS_BACKEND", "keyfile");
    Set("XDG_CONFIG_HOME", scratch_.Path().string());
  }
  std::string ManualDesktopProxy(int port, const std::string& ignoreHosts = "") const {
    std::ostringstream text;
    text << "[system/proxy]\nmode='manual'\nignore-hosts=[" << ignoreHosts << "]\n";
    for (const char* scheme : {"http", "https"}) {
      text << "[system/proxy/" << scheme << "]\nhost='127.0.0.1'\nport=" << port << "\n";
    }
    return text.str();
  }

  // Whether a shared object whose file name holds `name` is mapped.
  static bool Mapped(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
      const std::size_t slash = line.rfind('/');
      if (slash != std::string::npos && line.find(name, slash) != std::string::npos) return true;
    }
    return false;
  }

  // The lines so far go; the library's log file stays open and appends.
  void ResetLog() const {
    std::error_code none;  // not there yet: nothing to drop
    std::filesystem::resize_file(logFile_, 0, none);
  }

  std::string ReadLog() const {
    std::ifstream in(logFile_);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::size_t LogLinesWith(std::initializer_list<std::string> parts) const {
    std::istringstream lines(ReadLog());
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line);) {
      bool all = true;
      for (const std::string& part : parts) all = all && line.find(part) != std::string::npos;
      count += all ? 1 : 0;
    }
    return count;
  }

  // A login (passport, HTTPS), both record requests (reader and pay, HTTP)
  // and a feedback upload (pay, a POST); each must succeed.
  void RunEveryKindOfRequest() {
    if (userId_.empty()) userId_ = Services().AddAccount(kEmail, kPassword);
    const std::string& userId = userId_;
    const std::size_t feedbackBefore = Services().Feedback().size();
    std::size_t seen = Host().Messages().size();
    NetSDK_Login(Wide(kEmail).c_str(), Wide(kPassword).c_str());
    const auto login = Host().AwaitMessage(seen, WM_NETSDK_LOGIN);
    ASSERT_TRUE(login);
    EXPECT_EQ(login->text.substr(0, 2), u"0&");
    NetSDK_GetUserInfo(Wide(userId).c_str());
    ASSERT_TRUE(Host().AwaitMessage(seen, WM_NETSDK_USERINFO));
    NetSDK_GetOfficeUserInfo(Wide(userId).c_str());
    ASSERT_TRUE(Host().AwaitMessage(seen, WM_NETSDK_OFFICEUSERINFO));
    const std::filesystem::path attachment = scratch_.Path() / "report.txt";
    std::ofstream(attachment) << "through the proxy";
    NetSDK_FB_AddAccessory(Wide(attachment.string()).c_str(), false, 1);
    NetSDK_FB_Submit(u"through a proxy", u"proxy.contact@orvu.test");
    ASSERT_TRUE(Host().AwaitMessage(seen, WM_NETSDK_FEEDBACK, 1));
    EXPECT_FALSE(Host().AwaitMessage(seen, WM_NETSDK_FAILED, -1, std::chrono::milliseconds(0)));
    EXPECT_EQ(Services().Feedback().size(), feedbackBefore + 1);
  }

  // How many of the requests above the proxy carried.
  struct Carried {
    std::size_t tunnels, readerGets, payGets, payPosts;
  };
  Carried CarriedByProxy() {
    const std::vector<std::string> requests = proxy_.Requests();
    return Carried{
        testing::CountStartingWith(requests,
                                   "CONNECT " + HostPortOf(Services().BaseUrl(Service::Passport))),
        testing::CountStartingWith(requests,
                                   "GET " + Services().BaseUrl(Service::Reader) + "readeruser_getuserinfo"),
        testing::CountStartingWith(requests, "GET " + Services().BaseUrl(Service::Pay)),
        testing::CountStartingWith(requests, "POST " + Services().BaseUrl(Service::Pay))};
  }

  void NameTheProxyInTheEnvironment() {
    Set("http_proxy", proxy_.Address());
    Set("https_proxy", proxy_.Address());
  }

  // Every kind of request, and the proxy the log names for the login:
  // none (straight to the service) or ours, taken from `from`.
  void EveryKindOfRequestGoesStraight(const std::string& from) {
    RunEveryKindOfRequest();
    EXPECT_TRUE(proxy_.Requests().empty());
    EXPECT_GE(LogLinesWith({" transfer ", "path=/passport/officeuser_login ", "proxy=direct",
                            "proxy-from=" + from, "status=200"}),
              1u)
        << ReadLog();
  }

  void EveryKindOfRequestGoesThroughTheProxy(const std::string& from) {
    RunEveryKindOfRequest();
    const Carried carried = CarriedByProxy();
    EXPECT_GE(carried.tunnels, 2u);     // the login's key request and the login
    EXPECT_GE(carried.readerGets, 1u);  // the user record
    EXPECT_GE(carried.payGets, 2u);     // the reward list at start-up, the office record
    EXPECT_GE(carried.payPosts, 1u);    // the feedback upload
    const std::string named = "proxy=http://127.0.0.1:" + std::to_string(proxy_.Port());
    EXPECT_GE(LogLinesWith({" transfer ", "path=/passport/officeuser_login ", named,
                            "proxy-from=" + from, "status=200"}),
              1u)
        << ReadLog();
    EXPECT_EQ(LogLinesWith({" transfer ", "proxy=direct"}), 0u) << ReadLog();
  }

  testing::ScratchFolder scratch_{"orvu-proxy-test"};
  const std::filesystem::path logFile_ = scratch_.Path() / "orvumember.log";
  LoopbackProxy proxy_;
  std::vector<std::unique_ptr<ScopedEnvironment>> environment_;
  std::string userId_;  // the account the requests above use
};

TEST_F(ProxyTest, TheBuildsSettingNamesTheProxy) {
  Start(proxy_.Address());
  EveryKindOfRequestGoesThroughTheProxy("setting");
}

TEST_F(ProxyTest, TheEnvironmentNamesTheProxy) {
  NameTheProxyInTheEnvironment();
  Start("");
  EveryKindOfRequestGoesThroughTheProxy("environment");
}

TEST_F(ProxyTest, TheDesktopSettingsNameTheProxy) {
  UseDesktopSettings(ManualDesktopProxy(proxy_.Port()));
  Start("");
  EveryKindOfRequestGoesThroughTheProxy("system");
  EXPECT_TRUE(Mapped("libproxy.so"));  // asked, as the settings name a proxy
}

// A desktop whose settings name no proxy (GNOME's mode "none", or no
// desktop libproxy has settings of) costs what a host paid before the
// proxy support: libproxy and its plugins stay unloaded.
TEST_F(ProxyTest, ADesktopWithoutAProxySettingLoadsNoLibproxy) {
  UseDesktopSettings("[system/proxy]\nmode='none'\nignore-hosts=[]\n");
  Start("");
  EveryKindOfRequestGoesStraight("system");
  NetSDK_CleanUp();
  Set("DESKTOP_SESSION", "xfce");
  Start("");
  EveryKindOfRequestGoesStraight("system");
  EXPECT_FALSE(Mapped("libproxy"));
  EXPECT_FALSE(Mapped("pacrunner"));
}

// The script names a proxy that refuses first: the next one on its list
// carries every request.
TEST_F(ProxyTest, TheDesktopsConfigurationScriptNamesTheProxies) {
  testing::LoopbackPort refusing(testing::LoopbackPort::Mode::Refusing);
  ASSERT_NE(refusing.Port(), 0);
  const std::string script = "function FindProxyForURL(url, host) { return \"PROXY 127.0.0.1:" +
                             std::to_string(refusing.Port()) + "; PROXY 127.0.0.1:" +
                             std::to_string(proxy_.Port()) + "\"; }\n";
  Services().Script(Service::Pay, "proxy.pac",
                    ScriptedAnswer{200, {script}, {}, {}, 0, 0, false, false, "",
                                   "application/x-ns-proxy-autoconfig"});
  UseDesktopSettings("[system/proxy]\nmode='auto'\nignore-hosts=[]\nautoconfig-url='" +
                     Services().BaseUrl(Service::Pay) + "proxy.pac'\n");
  Start("");
  EveryKindOfRequestGoesThroughTheProxy("system");
  EXPECT_GE(LogLinesWith({" transfer ", "proxy=http://127.0.0.1:" + std::to_string(refusing.Port()),
                          "curl=7"}),
            1u);
}

// Work on the host's own thread (the picture download inside
// NetSDK_GetUrl) never waits for a configuration script: it takes the
// answer kept for the address, else the one found last, else none.
TEST_F(ProxyTest, TheHostsThreadNeverWaitsForAConfigurationScript) {
  const std::string script = "function FindProxyForURL(url, host) { return \"PROXY 127.0.0.1:" +
                             std::to_string(proxy_.Port()) + "\"; }\n";
  Services().Script(Service::Pay, "proxy.pac", ScriptedAnswer::Body(script));
  UseDesktopSettings("[system/proxy]\nmode='auto'\nignore-hosts=[]\nautoconfig-url='" +
                     Services().BaseUrl(Service::Pay) + "proxy.pac'\n");
  TransferEnd end;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  const auto routeOf = [&](const char* url, bool onTheHostsThread) {
    std::optional<OnTheHostsThread> hosts;
    if (onTheHostsThread) hosts.emplace();
    const std::optional<SystemRoute> found =
        SystemRouteFor(end, TransferKind::Read, OriginOf(url).value(), deadline);
    return found.value_or(SystemRoute{}).route;
  };
  const std::vector<std::string> direct{""};
  const std::vector<std::string> proxied{proxy_.Address()};
  EXPECT_EQ(routeOf("http://first.test/", true), direct);
  EXPECT_TRUE(Services().RequestsTo(Service::Pay, "proxy.pac").empty());
  EXPECT_EQ(routeOf("http://first.test/", false), proxied);
  EXPECT_FALSE(Services().RequestsTo(Service::Pay, "proxy.pac").empty());
  EXPECT_EQ(routeOf("https://other.test/", true), proxied);
}

// A configuration script whose server takes the connection and never
// answers holds nothing up at NetSDK_CleanUp: the reads waiting for the
// settings (the start-up's reward list, a user record) end at once, and
// nothing reaches the host after the clean-up.
TEST_F(ProxyTest, TheCleanUpDoesNotWaitForAnUnansweredConfigurationScript) {
  testing::LoopbackPort silent(testing::LoopbackPort::Mode::Silent);
  ASSERT_NE(silent.Port(), 0);
  UseDesktopSettings("[system/proxy]\nmode='auto'\nignore-hosts=[]\nautoconfig-url='http://127.0.0.1:" +
                     std::to_string(silent.Port()) + "/proxy.pac'\n");
  ServiceEndpoints endpoints = Services().Endpoints();
  endpoints.proxy = "";
  OverrideEndpointsForTesting(endpoints);
  InitLibrary();
  NetSDK_GetUserInfo(u"4711");
  silent.AcceptAndHold(1);  // the script is asked for, and never sent
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto start = std::chrono::steady_clock::now();
  NetSDK_CleanUp();
  // The stall lasts as long as the port holds the connection, far beyond this.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  const std::size_t delivered = Host().Messages().size();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(Host().SendFence());
  EXPECT_EQ(Host().BeforeFence().size(), delivered);
  EXPECT_TRUE(Services().RequestsTo(Service::Reader, "readeruser_getuserinfo").empty());
  EXPECT_EQ(LogLinesWith({" transfer op=user-info ", "proxy-from=system-look-up-unfinished",
                          "curl=42"}),
            1u)
      << ReadLog();
}

// While the automatic configuration's look-up stalls (its script's server
// takes the connection and never answers), operations on one origin and on
// others, started together, each end with their time-out's failure within
// that time-out, and the log says where each one waited.
TEST_F(ProxyTest, EveryTransferEndsWithinItsTimeOutWhileTheLookUpStalls) {
  platform::SetTestSwitch(platform::TestSwitch::TimeDivisor, 10);  // 15 s time-out: 1.5 s
  std::optional<testing::LoopbackPort> silent(std::in_place, testing::LoopbackPort::Mode::Silent);
  ASSERT_NE(silent->Port(), 0);
  UseDesktopSettings("[system/proxy]\nmode='auto'\nignore-hosts=[]\nautoconfig-url='http://127.0.0.1:" +
                     std::to_string(silent->Port()) + "/proxy.pac'\n");
  ServiceEndpoints endpoints = Services().Endpoints();
  endpoints.proxy = "";
  OverrideEndpointsForTesting(endpoints);
  InitLibrary();
  silent->AcceptAndHold(1);  // the start-up's reward list asked first
  const auto start = std::chrono::steady_clock::now();
  NetSDK_Login(Wide(kEmail).c_str(), Wide(kPassword).c_str());  // passport
  NetSDK_Third_Login(THIRD_LOGIN_QQ);                            // passport too
  NetSDK_GetUserInfo(u"4711");                                   // reader
  NetSDK_GetOfficeUserInfo(u"4711");                             // pay
  std::multiset<std::intptr_t> codes;
  std::size_t seen = 0;
  for (int i = 0; i < 4; ++i) {
    const auto failed = Host().AwaitMessage(seen, WM_NETSDK_FAILED, -1, std::chrono::seconds(10));
    if (failed) codes.insert(static_cast<std::intptr_t>(failed->wParam));
  }
  const auto ended = std::chrono::steady_clock::now();
  EXPECT_EQ(codes, (std::multiset<std::intptr_t>{20, 28, 28, 28}));
  // Each within its 1.5 s, started at once; a second more for the load.
  EXPECT_LT(ended - start, std::chrono::milliseconds(2500));
  EXPECT_TRUE(Services().Requests().empty());
  for (const char* op : {"login", "third-login", "user-info", "office-user-info"}) {
    EXPECT_EQ(LogLinesWith({std::string(" transfer op=") + op + " ",
                            "proxy-from=system-look-up-unfinished", "curl=28"}),
              1u)
        << op << "\n" << ReadLog();
  }
  NetSDK_CleanUp();
  platform::SetTestSwitch(platform::TestSwitch::TimeDivisor, 1);
  // The script's server lets go: the look-ups end, each keeping its answer.
  silent.reset();
  EXPECT_TRUE(testing::WaitUntil(
      [this] {
        for (const Service service : {Service::Passport, Service::Reader, Service::Pay}) {
          if (!KeptRoute(*OriginOf(Services().BaseUrl(service)))) return false;
        }
        return true;
      },
      std::chrono::seconds(10)));
}

// The environment's no_proxy as libcurl reads it (names, addresses and
// address ranges): each route the log names is the one the proxy's log
// shows, straight to the services or through the proxy.
TEST_F(ProxyTest, TheEnvironmentsBypassListIsReadAsLibcurlReadsIt) {
  const struct {
    const char* noProxy;
    bool straight;
  } cases[] = {
      {"localhost, 127.0.0.1", true},
      {"127.0.0.0/8", true},
      {"::1,127.0.0.0/24", true},
      {".127.0.0.1", false},  // an address matches only as an address
      {"10.0.0.0/8", false},
  };
  NameTheProxyInTheEnvironment();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.noProxy);
    const ScopedEnvironment noProxy("no_proxy", c.noProxy);
    proxy_.ClearRequests();
    ResetLog();
    Start("");
    if (c.straight) {
      EveryKindOfRequestGoesStraight("environment");
    } else {
      EveryKindOfRequestGoesThroughTheProxy("environment");
    }
    NetSDK_CleanUp();
  }
}

// A route the library chose is the one libcurl takes: the environment's
// no_proxy and NO_PROXY apply to no proxy of the build's setting or of the
// desktop's settings.
TEST_F(ProxyTest, TheEnvironmentsBypassListDoesNotApplyToAProxyOfTheSettings) {
  Set("no_proxy", "127.0.0.1,localhost");
  Set("NO_PROXY", "127.0.0.1,localhost");
  Start(proxy_.Address());
  EveryKindOfRequestGoesThroughTheProxy("setting");
  NetSDK_CleanUp();
  UseDesktopSettings(ManualDesktopProxy(proxy_.Port()));
  proxy_.ClearRequests();
  ResetLog();
  Start("");
  EveryKindOfRequestGoesThroughTheProxy("system");
}

TEST_F(ProxyTest, AnAddressOnTheDesktopsBypassListGoesStraightToTheService) {
  UseDesktopSettings(ManualDesktopProxy(proxy_.Port(), "'localhost', '127.0.0.1'"));
  Start("");
  EveryKindOfRequestGoesStraight("system");
}

TEST_F(ProxyTest, TheSettingNoneGoesStraightWhateverTheEnvironmentSays) {
  NameTheProxyInTheEnvironment();
  Start("none");
  EveryKindOfRequestGoesStraight("setting");
}

// Proxy addresses libcurl cannot use as they stand (it would refuse them
// with the whole address, credentials and all, in its error text, or drop
// credentials it cannot decode and go straight to the service): each
// request fails before anything is sent anywhere, the log says so for each
// transfer, and the password is in no line.
TEST_F(ProxyTest, AnUnusableProxyAddressFailsEveryTransferAndItsSecretStaysOutOfTheLog) {
  const std::string port = std::to_string(proxy_.Port());
  const std::string cases[] = {
      "http://user:S3cr3tPw@bad host:" + port,
      "http://user:S3cr3tPw@127.0.0.1:99999",
      "http://user:S3cr3tPw@127.0.0.1:" + port + "x",
      "gopher://user:S3cr3tPw@127.0.0.1:" + port,
      "http://user:S3cr3tPw@[::1:" + port,
      "user:S3cr3tPw@bad host:" + port,
      "http://user:S3cr3tPw@:" + port,
      "http://%75ser:S3cr3tPw%0d%0aX:%201@127.0.0.1:" + port,
      "http://user:S3cr3tPw%00@127.0.0.1:" + port,
  };
  const std::string userId = Services().AddAccount(kEmail, kPassword);
  for (const std::string& address : cases) {
    SCOPED_TRACE(address);
    Start(address);
    std::size_t seen = Host().Messages().size();
    NetSDK_Login(Wide(kEmail).c_str(), Wide(kPassword).c_str());
    const auto login = Host().AwaitMessage(seen, WM_NETSDK_FAILED);
    ASSERT_TRUE(login);
    EXPECT_EQ(static_cast<std::intptr_t>(login->wParam), -1);
    NetSDK_GetUserInfo(Wide(userId).c_str());
    const auto record = Host().AwaitMessage(seen, WM_NETSDK_FAILED);
    ASSERT_TRUE(record);
    EXPECT_EQ(static_cast<std::intptr_t>(record->wParam), -1);
    NetSDK_CleanUp();
    EXPECT_TRUE(proxy_.Requests().empty());
    EXPECT_TRUE(Services().Requests().empty());
    const std::string log = ReadLog();
    EXPECT_EQ(log.find("S3cr3tPw"), std::string::npos) << log;
    EXPECT_GE(LogLinesWith({"error ", " transfer op=login ", "proxy-from=setting", "curl=5",
                            "not-sent=proxy-address-unusable"}),
              1u)
        << log;
    EXPECT_EQ(LogLinesWith({"proxy=direct"}), 0u) << log;
    ResetLog();
  }
}

// A proxy that cannot be reached is the operation's transport failure, and
// the log names the proxy that refused.
TEST_F(ProxyTest, ARefusingProxyIsATransportFailure) {
  testing::LoopbackPort refusing(testing::LoopbackPort::Mode::Refusing);
  ASSERT_NE(refusing.Port(), 0);
  const std::string address = "http://127.0.0.1:" + std::to_string(refusing.Port());
  Start(address);
  Services().AddAccount(kEmail, kPassword);
  std::size_t seen = 0;
  NetSDK_Login(Wide(kEmail).c_str(), Wide(kPassword).c_str());
  const auto failed = Host().AwaitMessage(seen, WM_NETSDK_FAILED);
  ASSERT_TRUE(failed);
  EXPECT_EQ(static_cast<std::intptr_t>(failed->wParam), -1);
  EXPECT_TRUE(Services().RequestsTo(Service::Passport, "officeuser_loginkey").empty());
  EXPECT_GE(LogLinesWith({"error ", " transfer ", "proxy=" + address, "proxy-from=setting", "curl=7"}),
            1u)
      << ReadLog();
}

// A proxy that wants credentials answers 407 without them, over a tunnel
// (HTTPS) and a plain request (HTTP) alike: a status failure like any
// other. With the credentials in its address every request goes through,
// and the log never shows them.
TEST_F(ProxyTest, AProxyThatAsksForCredentialsGetsThoseOfItsAddress) {
  const LoopbackProxy::Credentials credentials{"orvu", "Proxy-Secret-9"};
  LoopbackProxy guarded(credentials);
  ASSERT_TRUE(guarded.Running());
  Start(guarded.Address());
  const std::string refusedEmail = "refused.member@orvu.test";
  const std::string userId = Services().AddAccount(refusedEmail, kPassword);
  std::size_t seen = 0;
  NetSDK_Login(Wide(refusedEmail).c_str(), Wide(kPassword).c_str());
  const auto overTunnel = Host().AwaitMessage(seen, WM_NETSDK_FAILED);
  ASSERT_TRUE(overTunnel);
  EXPECT_EQ(static_cast<std::intptr_t>(overTunnel->wParam), 407);
  NetSDK_GetUserInfo(Wide(userId).c_str());
  std::optional<RecordedMessage> plain;
  while ((plain = Host().AwaitMessage(seen, WM_NETSDK_FAILED)) &&
         static_cast<std::intptr_t>(plain->wParam) != 407) {
  }
  ASSERT_TRUE(plain);
  EXPECT_TRUE(Services().Requests().empty());
  EXPECT_GE(LogLinesWith({"error ", "path=/passport/officeuser_loginkey", "proxy-refused=407"}), 1u)
      << ReadLog();
  EXPECT_GE(LogLinesWith({"error ", "path=/reader/readeruser_getuserinfo", "status=407"}), 1u)
      << ReadLog();
  NetSDK_CleanUp();

  Start(guarded.Address(credentials));
  RunEveryKindOfRequest();
  const std::string log = ReadLog();
  EXPECT_EQ(log.find(credentials.password), std::string::npos) << log;
  EXPECT_EQ(log.find(credentials.user + ":"), std::string::npos) << log;
  EXPECT_GE(LogLinesWith({"path=/passport/officeuser_login ",
                          "proxy=http://127.0.0.1:" + std::to_string(guarded.Port()) + " ",
                          "status=200"}),
            1u)
      << log;
}


// libproxy's factory that never returns (libproxy 0.4 spins, or waits,
// when GNOME's settings helper gives no output): operations still end with
// their time-out's failure, NetSDK_CleanUp returns at once, and the host's
// exit with that thread still inside libproxy is a clean one. In a child
// process (this program again), as libproxy's factory is made once a
// process; one that hangs is killed at the limit.
constexpr const char* kStalledFactoryChild = "ORVU_TEST_STALLED_FACTORY_CHILD";

class StalledLibproxyTest : public testing::LibraryTest,
                            public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    initLibrary_ = false;
    LibraryTest::SetUp();
  }

  // In the child: what the host sees, then its exit; 0 when all ended in time.
  // `settingsFolder` holds GNOME's settings (the fixture has its own
  // XDG_CONFIG_HOME by now).
  [[noreturn]] void StallTheFactoryThenExit(const char* settingsFolder) {
    setenv("XDG_CONFIG_HOME", settingsFolder, 1);
    platform::SetTestSwitch(platform::TestSwitch::TimeDivisor, 10);  // 15 s time-out: 1.5 s
    InitLibrary();
    int verdict = 0;
    std::size_t seen = 0;
    // Two in turn: the second finds the factory still being made.
    for (const auto operation : {+[] { NetSDK_GetUserInfo(u"4711"); },
                                 +[] { NetSDK_GetOfficeUserInfo(u"4711"); }}) {
      const auto start = std::chrono::steady_clock::now();
      operation();
      const auto failed = Host().AwaitMessage(seen, WM_NETSDK_FAILED, -1, std::chrono::seconds(10));
      if (!failed || failed->wParam != 28 ||
          std::chrono::steady_clock::now() - start > std::chrono::milliseconds(2500)) {
        std::fprintf(stderr, "an operation did not fail with its time-out in time\n");
        verdict = 1;
      }
    }
    const auto cleanUpStart = std::chrono::steady_clock::now();
    NetSDK_CleanUp();
    if (std::chrono::steady_clock::now() - cleanUpStart > std::chrono::milliseconds(2500)) {
      std::fprintf(stderr, "NetSDK_CleanUp did not return in time\n");
      verdict = 1;
    }
    std::exit(verdict);
  }

  testing::ScratchFolder scratch_{"orvu-stalled-libproxy-test"};
};

TEST_P(StalledLibproxyTest, OperationsAndTheCleanUpEndInTime) {
  if (const char* folder = std::getenv(kStalledFactoryChild)) StallTheFactoryThenExit(folder);
  std::string helper = GetParam();
  if (helper == "never-answers") {  // silent for longer than the operations take
    helper = (scratch_.Path() / helper).string();
    std::ofstream(helper) << "#!/bin/sh\nexec sleep 5 </dev/null 2>/dev/null\n";
    std::filesystem::permissions(helper, std::filesystem::perms::owner_all);
  }
  const std::filesystem::path settings = scratch_.Path() / "glib-2.0" / "settings";
  std::filesystem::create_directories(settings);
  std::ofstream(settings / "keyfile") << "[system/proxy]\nmode='manual'\nignore-hosts=[]\n"
                                         "[system/proxy/http]\nhost='127.0.0.1'\nport=9\n";
  std::vector<std::string> environment = testing::EnvironmentWithout(
      {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "PX_GSETTINGS",
       "DESKTOP_SESSION", "TSAN_OPTIONS", "TMPDIR"});
  const char* tsanOptions = std::getenv("TSAN_OPTIONS");
  environment.push_back(std::string("TSAN_OPTIONS=") + (tsanOptions ? tsanOptions : "") +
                        ":atexit_sleep_ms=0");
  // The child ends with exit(), which runs no fixture's clean-up: its own
  // temporary folders go inside this one, which this process removes.
  const std::filesystem::path childTmp = scratch_.Path() / "child-tmp";
  std::filesystem::create_directories(childTmp);
  environment.push_back("TMPDIR=" + childTmp.string());
  for (const std::string& entry :
       {std::string(kStalledFactoryChild) + "=" + scratch_.Path().string(), "PX_GSETTINGS=" + helper,
        std::string("DESKTOP_SESSION=gnome"), std::string("GSETTINGS_BACKEND=keyfile")}) {
    environment.push_back(entry);
  }
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string filter = std::string("--gtest_filter=") +
                             ::testing::UnitTest::GetInstance()->current_test_suite()->name() + "." +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name();
  testing::ChildOptions options;
  options.limit = std::chrono::seconds(30);
  const testing::ChildRun run = testing::RunChild({self, filter}, environment, options);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(SettingsHelpers, StalledLibproxyTest,
                         ::testing::Values("/bin/false", "never-answers"));

}  // namespace
}  // namespace orvu
