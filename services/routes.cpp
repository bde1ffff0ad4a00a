/*
 * Holds the table of served paths and the decisions taken from it: which route a request belongs
 * to, and whether its parameters allow the handler to run. FindRoute yields the table entry,
 * request reading then follows the entry's form and signing text, and RefuseIfUntrusted judges the
 * outcome. A refusal is worded in the form the entry names, so a client gets the kind of answer it
 * parses.
 */
#include "services/routes.h"

#include <array>

#include "services/code_page.h"
#include "services/handlers.h"
#include "services/pages.h"
#include "services/result_codes.h"

namespace orvu::services {
namespace {

constexpr auto P = Service::Passport;
constexpr auto Y = Service::Pay;
constexpr auto R = Service::Reader;
constexpr auto kReq = SigningText::Request;
constexpr auto kPay = SigningText::PayService;

// FindRoute takes the first entry that fits, so an exact path covered by a prefix entry would have
// to stand before it. The signing column is read only for SignedQuery and EncryptedQuery; in other
// entries it has no effect. The refusal column matters for every entry, since a store failure is
// also answered in that form.
const std::array kRoutes{
    Route{P, "officeuser_regkey", false, "GET", ParamForm::SignedQuery, kReq, RefusalForm::AccountText, HandleRegKey},
    Route{P, "officeuser_loginkey", false, "GET", ParamForm::SignedQuery, kReq, RefusalForm::AccountText, HandleLoginKey},
    Route{P, "officeuser_reg", false, "GET", ParamForm::SignedQuery, kReq, RefusalForm::AccountText, HandleRegister},
    Route{P, "officeuser_login", false, "GET", ParamForm::SignedQuery, kReq, RefusalForm::AccountText, HandleLogin},
    Route{P, "officeuser_logout", false, "GET", ParamForm::SignedQuery, kReq, RefusalForm::AccountText, HandleLogout},
    Route{P, "officeuser_findpwd", false, "GET", ParamForm::SignedQuery, kReq, RefusalForm::AccountText, HandleFindPassword},
    Route{P, "officeuser_resetpwd", false, "GET", ParamForm::SignedQuery, kReq, RefusalForm::AccountText, HandleResetPassword},
    Route{P, "officeuser_checkEmailReg", false, "GET", ParamForm::SignedQuery, kReq, RefusalForm::AccountText, HandleCheckEmail},
    Route{P, "officeuser_getloginstatus", false, "GET", ParamForm::SignedQuery, kReq, RefusalForm::AccountText, HandleLoginStatus},
    Route{P, "officeuser_authorize", false, "GET", ParamForm::SignedQuery, kReq, RefusalForm::AccountText, HandleAuthorize},
    Route{P, "officeuser_qqlogin", false, "GET", ParamForm::SignedQuery, kReq, RefusalForm::AccountText, HandleQqLogin},
    Route{P, "officeuser_weixinlogin", false, "GET", ParamForm::SignedQuery, kReq, RefusalForm::AccountText, HandleWeixinLogin},
    Route{P, "qq_page", false, "GET", ParamForm::Form, kReq, RefusalForm::Page, HandleQqPage},
    Route{P, "weixin_page", false, "GET", ParamForm::Form, kReq, RefusalForm::Page, HandleWeixinPage},
    Route{P, "qq_complete", false, "GET", ParamForm::Form, kReq, RefusalForm::Page, HandleQqComplete},
    Route{P, "weixin_complete", false, "GET", ParamForm::Form, kReq, RefusalForm::Page, HandleWeixinComplete},
    Route{P, "pcuser_qqmessage", false, "GET", ParamForm::Form, kReq, RefusalForm::Page, HandleLoginHandOff},
    Route{P, "pcuser_weixinmessage", false, "GET", ParamForm::Form, kReq, RefusalForm::Page, HandleLoginHandOff},
    Route{P, "userimage/", true, "GET", ParamForm::None, kReq, RefusalForm::Page, HandlePicture},
    Route{Y, "V2/getuserinfo", false, "GET", ParamForm::EncryptedQuery, kPay, RefusalForm::ShortNumber, HandleOfficeUserInfo},
    Route{Y, "getRewardVipInfo", false, "GET", ParamForm::EncryptedQuery, kReq, RefusalForm::ShortNumber, HandleRewards},
    Route{Y, "userfeedback", false, "POST", ParamForm::None, kReq, RefusalForm::AccountText, HandleFeedback},
    Route{Y, "gotopay_V2", false, "GET", ParamForm::EncryptedQuery, kReq, RefusalForm::Page, HandlePaymentPage},
    Route{Y, "paypage_buy", false, "GET", ParamForm::Form, kReq, RefusalForm::Page, HandlePaymentBuy},
    Route{Y, "user_paysuccess", false, "GET", ParamForm::Form, kReq, RefusalForm::Page, HandlePaymentHandOff},
    Route{R, "readeruser_getuserinfo", false, "GET", ParamForm::EncryptedQuery, kReq, RefusalForm::ShortNumber, HandleReaderUserInfo},
};

// Builds one refusal in three shapes. With codes 1001 and -1, AccountText gives "1001&" plus the
// reason and ShortNumber gives "-1", both with status 200 because the code travels in the body.
// Page gives status 403 and shows the short code, not the account code.
Answer Refusal(RefusalForm form, int accountCode, int shortCode, const char* reason) {
  switch (form) {
    case RefusalForm::AccountText:
      return Answer{200, std::to_string(accountCode) + "&" + reason};
    case RefusalForm::ShortNumber:
      return Answer{200, std::to_string(shortCode)};
    case RefusalForm::Page:
      return HtmlAnswer(403, "Refused", "<p>" + std::string(reason) + " (" +
                                            std::to_string(shortCode) + ")</p>");
  }
  // Reached only if `form` holds none of the enumerators; it keeps the function returning an
  // Answer on every path.
  return NotFound();
}

}  // namespace

// Only the ValidAnsi verdict triggers the conversion. Under any other verdict the value is
// returned as it was read, since converting text that is already UTF-8 would garble its non-ASCII
// characters.
std::string Call::Text(const std::string& name) const {
  const std::string value = request.Value(name);
  if (request.signature != SignatureVerdict::ValidAnsi) return value;
  return AnsiToUtf8In(context.ansiCodePage, value);
}

// The returned pointer refers to an entry of the constant table, so callers may keep it but do not
// own it. Null means that no entry agrees in service, method and path together.
const Route* FindRoute(Service service, const std::string& path, const std::string& method) {
  for (const Route& route : kRoutes) {
    if (route.service != service || method != route.method) continue;
    // rfind with position 0 tests only the start of the path, so "userimage/a.png" fits the prefix
    // entry "userimage/". Exact entries need the whole path, which keeps "officeuser_regkey" from
    // being taken for "officeuser_reg".
    const bool matches = route.prefix ? path.rfind(route.path, 0) == 0 : path == route.path;
    if (matches) return &route;
  }
  return nullptr;
}

// Form and None routes pass at once, because no signature is read for them. `refusal` is written
// only when the result is true.
bool RefuseIfUntrusted(const Route& route, const ReceivedRequest& request, Answer& refusal) {
  if (route.form != ParamForm::SignedQuery && route.form != ParamForm::EncryptedQuery) return false;
  // Decryption is tested first because a failed one also leaves the signature Missing. The other
  // order would answer "-1" where "-2" is meant.
  if (request.decryption == Decryption::Failed) {
    refusal = Refusal(route.refusal, passport_code::kBadSignature, short_code::kUndecryptable,
                      "the parameters do not decrypt");
    return true;
  }
  if (!request.SignatureAccepted()) {
    refusal = Refusal(route.refusal, passport_code::kBadSignature, short_code::kBadSignature,
                      "the signature does not match");
    return true;
  }
  return false;
}

Answer NotFound() { return Answer{404, "not found"}; }

}  // namespace orvu::services
