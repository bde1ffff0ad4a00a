// NetSDK_GetUrl end to end: the addresses the host's browser reaches, the
// payloads written into the host's buffer, the user id taken over and the
// picture stored under a temporary application-data folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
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

  // A QQ login result naming `picture`, with the rest "nick=a".
  static std::u16string LoginAddress(const std::string& picture, const std::string& rest = "nick=a") {
    return Wide("http://127.0.0.1:9/pcuser_qqmessage?userinfo=42&" + picture + "&x&" + rest);
  }

  TempDir temp_;
  fs::path dataHome_ = temp_.Path() / "data";
  std::optional<ScopedEnvironment> dataHomeVariable_{std::in_place, "XDG_DATA_HOME",
                                                     dataHome_.string()};
};

TEST_F(BrowserHandOffTest, AddressesAreClassifiedAndReadWithoutAnyRequest) {
  struct Case {
    const char* address;
    _MSG_BROWSER kind;
    std::u16string payload;
    const char* userIdAfter;
  };
  const Case cases[] = {
      // The close marker wins over every other.
      {"http://127.0.0.1:9/done#user_close?pcuser_qqmessage?userinfo=5&null&a&b",
       MSG_BROWSER_CLOSE, u"", "before"},
      {"http://127.0.0.1:9/pcuser_weixinmessage?userinfo=10086&null&a&nick=%E5%A5%BD&sex=1",
       MSG_BROWSER_WEIXIN_LOGIN, u"10086<?>nick=好&sex=1<?>orvu_Default_icon<?>", "10086"},
      {"http://127.0.0.1:9/pcuser_qqmessage?userinfo=7", MSG_BROWSER_QQ_LOGIN, u"user_error",
       "before"},
      {"http://127.0.0.1:9/pcuser_qqmessage?user=7&null&a&b", MSG_BROWSER_QQ_LOGIN, u"user_error",
       "before"},
      {"http://127.0.0.1:9/user_paysuccess?usertype=2&mealinfo=VIP%2012&exp=2025-1-1&userid=7"
       "&buyer_email=x",
       MSG_BROWSER_PAY_SUCCESS, u"2<?>VIP 12<?>2025-1-1<?>7<?>", "before"},
      {"http://127.0.0.1:9/user_paysuccess?usertype=2&mealinfo=VIP%2012&userid=7&buyer_email=x",
       MSG_BROWSER_PAY_SUCCESS, u"2<?>VIP 12<?>7<?>", "before"},
      {"http://127.0.0.1:9/user_paysuccess?usertype=2&mealinfo=VIP%2012&exp=2025-1-1&userid=7",
       MSG_BROWSER_PAY_SUCCESS, u"", "before"},
      // Payment comes before the login markers.
      {"http://127.0.0.1:9/user_paysuccess?usertype=1&buyer_email=pcuser_qqmessage",
       MSG_BROWSER_PAY_SUCCESS, u"1<?>", "before"},
      {"http://127.0.0.1:9/index.html", MSG_BROWSER_NONE, u"", "before"},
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

TEST_F(BrowserHandOffTest, AnErrorPageIsStoredAsThePicture) {
  Services().Script(Service::Passport, kPicturePath,
                    ScriptedAnswer::Body("<html>not found</html>", 404));
  const fs::path picture = AvatarFolder() / kPictureName;
  const HandOff handOff = GetUrl(LoginAddress(PictureUrl()));
  EXPECT_EQ(handOff.payload, u"42<?>nick=a<?>" + picture.u16string() + u"<?>");
  EXPECT_EQ(ReadBytes(picture), "<html>not found</html>");
}

TEST_F(BrowserHandOffTest, AFailedTransferLeavesAnEmptyFileAndAnEmptyAvatar) {
  const fs::path secret = temp_.Path() / "secret.txt";
  std::ofstream(secret) << "not for the web";
  const std::string addresses[] = {
      std::string("http://") + kUnresolvableHost + "/p.jpg",
      "file://" + secret.string(),  // only http and https are fetched
      "ftp://127.0.0.1:9/p.jpg",
  };
  for (const std::string& address : addresses) {
    SCOPED_TRACE(address);
    SetCurrentUserId("before");
    const HandOff handOff = GetUrl(LoginAddress(address));
    EXPECT_EQ(handOff.kind, MSG_BROWSER_QQ_LOGIN);
    EXPECT_EQ(handOff.payload, u"42<?>nick=a<?><?>");
    EXPECT_EQ(CurrentUserId(), "42");  // the rest of the hand-off takes place
    EXPECT_TRUE(fs::exists(AvatarFolder() / kPictureName));
    EXPECT_EQ(fs::file_size(AvatarFolder() / kPictureName), 0u);
  }
  EXPECT_TRUE(Services().Requests().empty());
}

TEST_F(BrowserHandOffTest, APictureThatCannotBeWrittenWholeGivesAnEmptyAvatar) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  fs::create_directories(AvatarFolder());
  fs::create_symlink("/dev/full", AvatarFolder() / kPictureName);
  Services().Script(Service::Passport, kPicturePath,
                    ScriptedAnswer::Body(std::string(256 * 1024, 'p')));
  EXPECT_EQ(GetUrl(LoginAddress(PictureUrl())).payload, u"42<?>nick=a<?><?>");
}

TEST_F(BrowserHandOffTest, PayloadsBeyondTheCapacityAreNeitherWrittenNorActedOn) {
  // userinfo=5, default icon: the payload is 4 + rest + 23 units and its zero.
  const std::size_t fullRest = kCapacity - 1 - 4 - 23;
  const auto defaultIconAddress = [](std::size_t restLength) {
    return Wide("http://127.0.0.1:9/pcuser_qqmessage?userinfo=5&null&x&n=" +
                std::string(restLength - 2, 'a'));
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
  handOff = GetUrl(Wide("http://127.0.0.1:9/user_paysuccess?usertype=2&mealinfo=" +
                        std::string(kCapacity, 'm') + "&buyer_email=x"));
  EXPECT_EQ(handOff.kind, MSG_BROWSER_PAY_SUCCESS);
  EXPECT_EQ(handOff.payload, u"");
  EXPECT_TRUE(handOff.beyondCapacityUntouched);

  // Without a buffer there is nothing to report into, so nothing is taken over.
  std::u16string address = LoginAddress(PictureUrl());
  EXPECT_EQ(NetSDK_GetUrl(address.data(), nullptr), MSG_BROWSER_QQ_LOGIN);
  EXPECT_EQ(CurrentUserId(), "before");
  EXPECT_EQ(PictureRequests(), 0u);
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
