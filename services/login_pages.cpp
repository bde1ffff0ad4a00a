// The QQ and WeChat sign-in pages. A login answer names the page; its form
// signs the user in under a nickname and leads the browser to the hand-off
// address "pcuser_qqmessage?" (or "pcuser_weixinmessage?") with the fields
// userinfo=<user id>, the picture address (or "null"), a third field the
// library skips, then the rest, percent-encoded.
#include "services/handlers.h"
#include "services/pages.h"
#include "services/query_text.h"

namespace orvu::services {
namespace {

constexpr std::int64_t kPageLifetimeSeconds = 3600;

struct LoginKind {
  const char* name;       // "qq", "weixin"
  const char* title;      // shown on the page
  const char* tokenKind;  // the page token's kind in the store
  const char* completePath;
  const char* handOffPath;
};

constexpr LoginKind kQq{"qq", "QQ sign-in", "qq_page", "qq_complete", "pcuser_qqmessage"};
constexpr LoginKind kWeixin{"weixin", "WeChat sign-in", "weixin_page", "weixin_complete",
                            "pcuser_weixinmessage"};

Answer LoginPage(const Call& call, const LoginKind& kind) {
  const std::string token = HtmlEscape(call.request.Value("token"));
  return HtmlAnswer(
      200, kind.title,
      std::string("<form method=\"get\" action=\"") + kind.completePath + "\">\n"
          "<input type=\"hidden\" name=\"token\" value=\"" + token + "\">\n"
          "<label>Nickname <input name=\"nickname\" value=\"Orvu user\"></label>\n"
          "<label><input type=\"checkbox\" name=\"picture\" value=\"none\"> no picture</label>\n"
          "<button type=\"submit\">Sign in</button>\n</form>");
}

Answer CompleteLogin(const Call& call, const LoginKind& kind) {
  Store& store = call.context.store;
  const auto page = store.ConsumeToken(kind.tokenKind, call.request.Value("token"), kPageLifetimeSeconds);
  if (!page) return HtmlAnswer(403, kind.title, "<p>This sign-in page has expired.</p>");
  std::string nickname = call.request.Value("nickname");
  if (nickname.empty()) nickname = "Orvu user";

  // One account per login kind and nickname; it has no password of its own.
  const std::string email = std::string(kind.name) + ":" + nickname;
  auto account = store.FindAccountByEmail(email);
  if (!account) {
    store.AddAccount(email, nickname, "");
    account = store.FindAccountByEmail(email);
  }
  if (!account) return HtmlAnswer(500, kind.title, "<p>The account could not be made.</p>");
  store.StartSession(account->userId, page->mid);

  const std::string passport = call.BaseUrl(Service::Passport);
  const std::string picture = call.request.Value("picture") == "none"
                                  ? "null"
                                  : passport + "userimage/" + account->userId + ".jpg";
  Answer answer;
  answer.status = 302;
  answer.location = passport + kind.handOffPath + "?userinfo=" + account->userId + "&" + picture +
                    "&from=" + kind.name + "&nickname=" + PercentEncode(nickname) +
                    "&userid=" + account->userId;
  return answer;
}

}  // namespace

Answer HandleQqPage(const Call& call) { return LoginPage(call, kQq); }
Answer HandleWeixinPage(const Call& call) { return LoginPage(call, kWeixin); }
Answer HandleQqComplete(const Call& call) { return CompleteLogin(call, kQq); }
Answer HandleWeixinComplete(const Call& call) { return CompleteLogin(call, kWeixin); }

Answer HandleLoginHandOff(const Call&) {
  return HandOffPage("Signed in", "You are signed in. This window may be closed.");
}

}  // namespace orvu::services
