// NetSDK_GetUrl end to end: the addresses the host's browser reaches, the
// payloads written into the host's buffer, the user id taken over and the
// picture stored under a temporary application-data folder.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/service_endpoints.h"
#include "workers/current_user.h"
#include "tests/support/reference_services.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/scoped_registry.h"
#include "tests/support/unresolvable.h"

namespace orvu::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kCapacity = NETSDK_GETURL_BUFFER_CAPACITY;
constexpr char16_t kUntouched = u'#';
// MD5 of "42", the user id of most cases.
constexpr char kPictureName[] = "a1d0c6e83f027327d8461063f4ac58a6.jpg";
constexpr char kPicturePath[] = "avatar42";

std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct HandOff {
  _MSG_BROWSER kind;
  std::u16string payload;
  bool beyondCapacityUntouched;
};

// The host's side: a buffer of the documented capacity that held a text
// before, followed by units the library must never write.
HandOff GetUrl(const std::u16string& address) {
  std::vector<NetChar> buffer(kCapacity + 64, kUntouched);
  const std::u16string stale = u"stale";
  std::copy(stale.c_str(), stale.c_str() + stale.size() + 1, buffer.begin());
  std::u16string text = address;
  const _MSG_BROWSER kind = NetSDK_GetUrl(text.data(), buffer.data());
  const bool untouched = std::all_of(buffer.begin() + kCapacity, buffer.end(),
                                     [](NetChar unit) { return unit == kUntouched; });
  return {kind, std::u16string(buffer.data()), untouched};
}

class BrowserHandOffTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    ASSERT_TRUE(SettleStartup());
    SetCurrentUserId("before");
  }

  // The application-data folder for this test; it need not exist yet.
  void UseDataHome(const fs::path& home) {
    dataHome_ = home;
    dataHomeVariable_.emplace("XDG_DATA_HOME", home.string());
  }
  fs::path AvatarFolder() const { return dataHome_ / "rerovodori" / "UserImage"; }

  std::string PictureUrl() { return Services().BaseUrl(Service::Passport) + kPicturePath; }
  std::size_t PictureRequests() {
    return Services().RequestsTo(Service::Passport, kPicturePath).size();
  }

  // Addresses on the passport's and the pay service's origins, which are
  // trusted to hand results over.
  std::string OnPassport(const std::string& rest) { return Services().BaseUrl(Service::Passport) + rest; }
  std::string OnPay(const std::string& rest) { return Services().BaseUrl(Service::Pay) + rest; }

  // A QQ login result naming `picture`, with the rest "nick=a".
  std::u16string LoginAddress(const std::string& picture, const std::string& rest = "nick=a") {
    return Wide(OnPassport("pcuser_qqmessage?userinfo=42&" + picture + "&x&" + rest));
  }

  TempDir temp_;
  fs::path dataHome_ = temp_.Path() / "data";
  std::optional<ScopedEnvironment> dataHomeVariable_{std::in_place, "XDG_DATA_HOME",
                                                     dataHome_.string()};
};

TEST_F(BrowserHandOffTest, AddressesAreClassifiedAndReadWithoutAnyRequest) {
  struct Case {
    std::string address;
    _MSG_BROWSER kind;
    std::u16string payload;
    const char* userIdAfter;
  };
  const Case cases[] = {
      // The close marker wins over every other, on any origin.
      {"http://127.0.0.1:9/done#user_close?pcuser_qqmessage?userinfo=5&null&a&b",
       MSG_BROWSER_CLOSE, u"", "before"},
      {OnPassport("pcuser_weixinmessage?userinfo=10086&null&a&nick=%E5%A5%BD&sex=1"),
       MSG_BROWSER_WEIXIN_LOGIN, u"10086<?>nick=好&sex=1<?>orvu_Default_icon<?>", "10086"},
      {OnPassport("pcuser_qqmessage?userinfo=7"), MSG_BROWSER_QQ_LOGIN, u"user_error", "before"},
      {OnPassport("pcuser_qqmessage?user=7&null&a&b"), MSG_BROWSER_QQ_LOGIN, u"user_error",
       "before"},
      {OnPay("user_paysuccess?usertype=2&mealinfo=VIP%2012&exp=2025-1-1&userid=7&buyer_email=x"),
       MSG_BROWSER_PAY_SUCCESS, u"2<?>VIP 12<?>2025-1-1<?>7<?>", "before"},
      {OnPay("user_paysuccess?usertype=2&mealinfo=VIP%2012&userid=7&buyer_email=x"),
       MSG_BROWSER_PAY_SUCCESS, u"2<?>VIP 12<?>7<?>", "before"},
      {OnPay("user_paysuccess?usertype=2&mealinfo=VIP%2012&exp=2025-1-1&userid=7"),
       MSG_BROWSER_PAY_SUCCESS, u"", "before"},
      // Payment comes before the login markers.
      {OnPay("user_paysuccess?usertype=1&buyer_email=pcuser_qqmessage"), MSG_BROWSER_PAY_SUCCESS,
       u"1<?>", "before"},
      {OnPassport("index.html"), MSG_BROWSER_NONE, u"", "before"},
      {"", MSG_BROWSER_NONE, u"", "before"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    SetCurrentUserId("before");
    const HandOff handOff = GetUrl(Wide(c.address));
    EXPECT_EQ(handOff.kind, c.kind);
    EXPECT_EQ(handOff.payload, c.payload);
    EXPECT_TRUE(handOff.beyondCapacityUntouched);
    EXPECT_EQ(CurrentUserId(), c.userIdAfter);
  }
  EXPECT_TRUE(Services().Requests().empty());
  EXPECT_EQ(NetSDK_GetUrl(nullptr, nullptr), MSG_BROWSER_NONE);
}

TEST_F(BrowserHandOffTest, ResultsCountOnlyOnTheOriginsTrustedToHandThemOver) {
  const std::string passport = Services().BaseUrl(Service::Passport);  // https://127.0.0.1:PORT/passport/
  const std::string passportPort = passport.substr(18, passport.find('/', 18) - 18);
  const std::string login = "pcuser_weixinmessage?userinfo=attacker-1&" + PictureUrl() + "&x&y";
  const std::string pay =
      "user_paysuccess?usertype=9&mealinfo=VIP%20forever&exp=2099-12-31&userid=victim&buyer_email=a";
  const struct {
    std::string address;
    _MSG_BROWSER kind;
  } cases[] = {
      {"https://evil.example/x?" + pay, MSG_BROWSER_NONE},
      {"https://evil.example/" + login, MSG_BROWSER_NONE},
      {"javascript:void(0)//#" + login, MSG_BROWSER_NONE},
      {"http://127.0.0.1:" + passportPort + "/passport/" + login, MSG_BROWSER_NONE},  // http
      {"https://127.0.0.1:" + passportPort + "@evil.example/" + login, MSG_BROWSER_NONE},
      {OnPassport("x?next=https://evil.example/") + login, MSG_BROWSER_WEIXIN_LOGIN},
      // Scheme and host without regard to case; the origin counts, not the path.
      {"HTTPS://127.0.0.1:" + passportPort + "/" + login, MSG_BROWSER_WEIXIN_LOGIN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    SetCurrentUserId("before");
    const HandOff handOff = GetUrl(Wide(c.address));
    EXPECT_EQ(handOff.kind, c.kind);
    if (c.kind == MSG_BROWSER_NONE) {
      EXPECT_EQ(handOff.payload, u"");
      EXPECT_EQ(CurrentUserId(), "before");
    } else {
      EXPECT_EQ(CurrentUserId(), "attacker-1");
    }
  }
  EXPECT_EQ(PictureRequests(), 2u);  // one for each trusted hand-off

  // A configured list replaces the services' origins.
  ServiceEndpoints endpoints = Services().Endpoints();
  endpoints.handoffOrigins = "https://Login.Example.TEST http://pay.example.test:8080";
  OverrideEndpointsForTesting(endpoints);
  SetCurrentUserId("before");
  const struct {
    std::string address;
    _MSG_BROWSER kind;
  } configured[] = {
      {"https://login.example.test:443/pcuser_qqmessage?userinfo=7&null&a&b", MSG_BROWSER_QQ_LOGIN},
      {"https://LOGIN.example.test/pcuser_qqmessage?userinfo=8&null&a&b", MSG_BROWSER_QQ_LOGIN},
      {"http://pay.example.test:8080/" + pay, MSG_BROWSER_PAY_SUCCESS},
      {"http://login.example.test/pcuser_qqmessage?userinfo=9&null&a&b", MSG_BROWSER_NONE},
      {"http://pay.example.test/" + pay, MSG_BROWSER_NONE},
      {OnPassport("pcuser_qqmessage?userinfo=10&null&a&b"), MSG_BROWSER_NONE},
      {"https://evil.example/done#user_close", MSG_BROWSER_CLOSE},
  };
  for (const auto& c : configured) {
    EXPECT_EQ(GetUrl(Wide(c.address)).kind, c.kind) << c.address;
  }
  EXPECT_EQ(CurrentUserId(), "8");
}

TEST_F(BrowserHandOffTest, AUserIdOfMoreThan64BytesOrWithAControlByteIsAnError) {
  const std::u16string longest(64, u'7');
  const struct {
    std::u16string userId;
    bool accepted;
  } cases[] = {
      {longest, true},
      {longest + u"7", false},
      {u"12\u000134", false},
      {u"12\t34", false},
      {u"12\u007F", false},
      {u"", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.userId.begin(), c.userId.end()));
    SetCurrentUserId("before");
    const HandOff handOff = GetUrl(
        Wide(OnPassport("pcuser_qqmessage?userinfo=")) + c.userId + u"&null&x&nick=a");
    EXPECT_EQ(handOff.kind, MSG_BROWSER_QQ_LOGIN);
    if (c.accepted) {
      EXPECT_EQ(handOff.payload, c.userId + u"<?>nick=a<?>orvu_Default_icon<?>");
      EXPECT_EQ(CurrentUserId(), std::string(c.userId.begin(), c.userId.end()));
    } else {
      EXPECT_EQ(handOff.payload, u"user_error");
      EXPECT_EQ(CurrentUserId(), "before");
    }
  }
}

TEST_F(BrowserHandOffTest, PictureIsStoredUnderTheUserIdInAFolderChainItCreates) {
  // A folder name outside ASCII under a non-UTF-8 ANSI code page: the file
  // written is the one the payload names.
  UseAnsiCodePage(936);
  UseDataHome(temp_.Path() / u8"数据" / "deep");
  Services().Script(Service::Passport, kPicturePath, ScriptedAnswer::Body("\xFF\xD8" "first"), 1);
  Services().Script(Service::Passport, kPicturePath, ScriptedAnswer::Body("\xFF\xD8" "second"), 1);
  const fs::path picture = AvatarFolder() / kPictureName;
  const std::u16string expected = u"42<?>nick=好<?>" + picture.u16string() + u"<?>";

  for (const char* bytes : {"\xFF\xD8" "first", "\xFF\xD8" "second"}) {
    const HandOff handOff = GetUrl(LoginAddress(PictureUrl(), "nick=%E5%A5%BD"));
    EXPECT_EQ(handOff.kind, MSG_BROWSER_QQ_LOGIN);
    EXPECT_EQ(handOff.payload, expected);
    EXPECT_EQ(ReadBytes(picture), bytes);  // the second replaces the first
  }
  EXPECT_EQ(CurrentUserId(), "42");
  EXPECT_EQ(PictureRequests(), 2u);
}

// What the avatar folder holds, by name.
std::vector<std::string> FolderNames(const fs::path& folder) {
  std::vector<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

constexpr std::size_t kPictureCap = 4 * 1024 * 1024;

TEST_F(BrowserHandOffTest, AFailedDownloadLeavesNothingNewAndKeepsTheEarlierPicture) {
  const fs::path secret = temp_.Path() / "secret.txt";
  std::ofstream(secret) << "not for the web";
  const struct {
    const char* name;
    std::optional<ScriptedAnswer> answer;  // none: the address alone fails
    std::string address;
  } failures[] = {
      {"error page", ScriptedAnswer::Body("<html>not found</html>", 404), PictureUrl()},
      {"error without body", ScriptedAnswer::NoBody(500), PictureUrl()},
      {"announced past the cap", ScriptedAnswer::Oversized(kPictureCap + 1, true, "\xFF\xD8"), PictureUrl()},
      {"chunked past the cap", ScriptedAnswer::Oversized(kPictureCap + 1, false, "\xFF\xD8"), PictureUrl()},
      {"endless", ScriptedAnswer::Endless("\xFF\xD8"), PictureUrl()},
      {"dropped mid-body", ScriptedAnswer::DropMidBody("\xFF\xD8partial"), PictureUrl()},
      {"unresolvable host", std::nullopt, std::string("http://") + kUnresolvableHost + "/p.jpg"},
      {"file address", std::nullopt, "file://" + secret.string()},  // only http and https
      {"ftp address", std::nullopt, "ftp://127.0.0.1:9/p.jpg"},
  };
  const auto expectFailure = [&](const auto& failure) {
    SCOPED_TRACE(failure.name);
    if (failure.answer) Services().Script(Service::Passport, kPicturePath, *failure.answer, 1);
    SetCurrentUserId("before");
    const HandOff handOff = GetUrl(LoginAddress(failure.address));
    EXPECT_EQ(handOff.kind, MSG_BROWSER_QQ_LOGIN);
    EXPECT_EQ(handOff.payload, u"42<?>nick=a<?><?>");
    EXPECT_EQ(CurrentUserId(), "42");  // the rest of the hand-off takes place
  };

  // Without an earlier picture the folder stays empty.
  expectFailure(failures[0]);
  EXPECT_TRUE(FolderNames(AvatarFolder()).empty());

  Services().Script(Service::Passport, kPicturePath, ScriptedAnswer::Body("\xFF\xD8" "first"), 1);
  ASSERT_EQ(GetUrl(LoginAddress(PictureUrl())).payload,
            u"42<?>nick=a<?>" + (AvatarFolder() / kPictureName).u16string() + u"<?>");
  for (const auto& failure : failures) {
    expectFailure(failure);
    EXPECT_EQ(FolderNames(AvatarFolder()), std::vector<std::string>{kPictureName}) << failure.name;
    EXPECT_EQ(ReadBytes(AvatarFolder() / kPictureName), "\xFF\xD8" "first") << failure.name;
  }
  EXPECT_EQ(PictureRequests(), 8u);  // the three addresses that fail alone send nothing
}

TEST_F(BrowserHandOffTest, APictureOfExactlyTheCapIsStored) {
  for (const bool announced : {true, false}) {
    SCOPED_TRACE(announced ? "announced" : "chunked");
    Services().Script(Service::Passport, kPicturePath,
                      ScriptedAnswer::Oversized(kPictureCap, announced, "\xFF\xD8"), 1);
    const HandOff handOff = GetUrl(LoginAddress(PictureUrl()));
    EXPECT_EQ(handOff.payload, u"42<?>nick=a<?>" + (AvatarFolder() / kPictureName).u16string() + u"<?>");
    EXPECT_EQ(fs::file_size(AvatarFolder() / kPictureName), kPictureCap);
    EXPECT_EQ(FolderNames(AvatarFolder()), std::vector<std::string>{kPictureName});
  }
}

// A full disk, as a file-size limit of the process: the write fails part
// of the way (with the signal it would raise ignored).
TEST_F(BrowserHandOffTest, APictureThatCannotBeWrittenWholeGivesAnEmptyAvatar) {
  Services().Script(Service::Passport, kPicturePath, ScriptedAnswer::Body("\xFF\xD8" "first"), 1);
  ASSERT_NE(GetUrl(LoginAddress(PictureUrl())).payload, u"42<?>nick=a<?><?>");
  Services().Script(Service::Passport, kPicturePath,
                    ScriptedAnswer::Body(std::string(3 * 1024 * 1024, 'p')), 1);
  rlimit previous{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = previous;
  limited.rlim_cur = 1024 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const HandOff handOff = GetUrl(LoginAddress(PictureUrl()));
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_EQ(handOff.payload, u"42<?>nick=a<?><?>");
  EXPECT_EQ(FolderNames(AvatarFolder()), std::vector<std::string>{kPictureName});
  EXPECT_EQ(ReadBytes(AvatarFolder() / kPictureName), "\xFF\xD8" "first");
}

TEST_F(BrowserHandOffTest, PayloadsBeyondTheCapacityAreNeitherWrittenNorActedOn) {
  // userinfo=5, default icon: the payload is 4 + rest + 23 units and its zero.
  const std::size_t fullRest = kCapacity - 1 - 4 - 23;
  const auto defaultIconAddress = [this](std::size_t restLength) {
    return Wide(OnPassport("pcuser_qqmessage?userinfo=5&null&x&n=" + std::string(restLength - 2, 'a')));
  };
  HandOff handOff = GetUrl(defaultIconAddress(fullRest));
  EXPECT_EQ(handOff.payload.size(), kCapacity - 1);  // exactly fills the buffer
  EXPECT_TRUE(handOff.beyondCapacityUntouched);
  EXPECT_EQ(CurrentUserId(), "5");

  SetCurrentUserId("before");
  handOff = GetUrl(defaultIconAddress(fullRest + 1));
  EXPECT_EQ(handOff.kind, MSG_BROWSER_QQ_LOGIN);
  EXPECT_EQ(handOff.payload, u"user_error");
  EXPECT_EQ(CurrentUserId(), "before");

  // With a picture, the avatar path is counted before anything happens:
  // "42<?>", rest, "<?>", path, "<?>" and the zero would fit only if the
  // download failed.
  const std::size_t pathUnits = (AvatarFolder() / kPictureName).u16string().size();
  const std::size_t pictureRest = kCapacity - 11 - pathUnits;  // one unit too many
  handOff = GetUrl(LoginAddress(PictureUrl(), "n=" + std::string(pictureRest - 2, 'a')));
  EXPECT_EQ(handOff.payload, u"user_error");
  EXPECT_TRUE(handOff.beyondCapacityUntouched);
  EXPECT_EQ(CurrentUserId(), "before");
  EXPECT_FALSE(fs::exists(dataHome_ / "rerovodori"));

  // A payment payload that does not fit leaves the buffer empty.
  handOff = GetUrl(Wide(OnPay("user_paysuccess?usertype=2&mealinfo=" + std::string(kCapacity, 'm') +
                              "&buyer_email=x")));
  EXPECT_EQ(handOff.kind, MSG_BROWSER_PAY_SUCCESS);
  EXPECT_EQ(handOff.payload, u"");
  EXPECT_TRUE(handOff.beyondCapacityUntouched);

  // Without a buffer there is nothing to report into, so nothing is taken over.
  std::u16string address = LoginAddress(PictureUrl());
  EXPECT_EQ(NetSDK_GetUrl(address.data(), nullptr), MSG_BROWSER_QQ_LOGIN);
  EXPECT_EQ(CurrentUserId(), "before");
  EXPECT_EQ(PictureRequests(), 0u);
}

TEST_F(BrowserHandOffTest, CleanUpDuringADownloadEndsItAndWaitsUntilGetUrlHasReturned) {
  // The picture server stalls after its first piece.
  Services().Script(Service::Passport, kPicturePath,
                    ScriptedAnswer::Pieces({"\xFF\xD8", "rest"}, std::chrono::seconds(10)), 1);
  HandOff handOff{};
  std::thread browser([&] { handOff = GetUrl(LoginAddress(PictureUrl())); });
  ASSERT_EQ(Services().WaitForRequestsTo(Service::Passport, kPicturePath, 1).size(), 1u);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // well into the stall
  const auto start = std::chrono::steady_clock::now();
  NetSDK_CleanUp();
  // The download was ended, not waited for, and NetSDK_GetUrl is done with
  // the worker that made it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  browser.join();
  EXPECT_EQ(handOff.payload, u"42<?>nick=a<?><?>");
  EXPECT_EQ(CurrentUserId(), "42");
  EXPECT_TRUE(fs::is_empty(AvatarFolder()));
}

TEST_F(BrowserHandOffTest, WithoutAManagerOrAnAppDataFolderNoPictureIsFetched) {
  ScopedEnvironment noHome("HOME", std::nullopt);
  {
    ScopedEnvironment noDataHome("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(GetUrl(LoginAddress(PictureUrl())).payload, u"42<?>nick=a<?><?>");
    EXPECT_EQ(CurrentUserId(), "42");
  }
  NetSDK_CleanUp();
  SetCurrentUserId("before");
  const HandOff handOff = GetUrl(LoginAddress(PictureUrl()));
  EXPECT_EQ(handOff.kind, MSG_BROWSER_QQ_LOGIN);
  EXPECT_EQ(handOff.payload, u"42<?>nick=a<?><?>");
  EXPECT_EQ(CurrentUserId(), "42");
  EXPECT_EQ(PictureRequests(), 0u);
  EXPECT_FALSE(fs::exists(dataHome_ / "rerovodori"));
}

}  // namespace
}  // namespace orvu::testing
