#include "bench/request_urls.h"

#include "codec/crypto.h"
#include "codec/text_convert.h"
#include "net/url_text.h"
#include "workers/machine_identity.h"
#include "workers/request_fields.h"
#include "workers/request_query.h"

namespace orvu::bench {
namespace {

std::string EncryptedRecordQuery(const std::string& userId, bool logType, SigningKey key) {
  RequestQuery query;
  query.Field("userid", userId).Field("mid", GetMachineId());
  if (logType) query.Field("log_type", "1");
  return query.Encrypted(key, GetModulusText()).text;
}

}  // namespace

Requests PrepareRequests(const ServiceEndpoints& endpoints, const std::string& userId) {
  Requests r;
  r.userId = WideString(userId.begin(), userId.end());
  r.caPem = endpoints.trustedCaPem;
  const std::string email = WideToAnsi(r.email);
  r.userInfoUrl = endpoints.readerBase + "readeruser_getuserinfo?userInfo=" +
                  EncryptedRecordQuery(userId, true, SigningKey::Request);
  r.officeUserInfoUrl = endpoints.payBase + "V2/getuserinfo?userInfo=" +
                        EncryptedRecordQuery(userId, false, SigningKey::PayService);

  std::string check;
  AppendField(check, "email", email);
  r.checkEmailUrl = endpoints.passportBase + "officeuser_checkEmailReg?" +
                    AnsiToUtf8(check + SignParams(check, SigningKey::Request));

  std::string key;
  AppendField(key, "mid", GetMachineId());
  AppendField(key, "email", email);
  r.loginKeyUrl = endpoints.passportBase + "officeuser_loginkey?" +
                  AnsiToUtf8(key + SignParams(key, SigningKey::Request));

  r.loginSigned = BuildCommonAccountBlock(email);
  AppendField(r.loginSigned, "log_type", "1");
  AppendField(r.loginSigned, "password", Md5Hex(WideToAnsi(r.password)));
  AppendField(r.loginRest, "product", "4");
  r.loginUrl = endpoints.passportBase + "officeuser_login?";

  for (std::string* url : {&r.userInfoUrl, &r.officeUserInfoUrl, &r.checkEmailUrl, &r.loginKeyUrl}) {
    *url = EscapeForTransport(*url);
  }
  return r;
}

bool BareOk(const BareAnswer& answer) { return answer.code == CURLE_OK && answer.status == 200; }

bool BareUserInfo(const Requests& r) { return BareOk(BareGet(r.userInfoUrl, r.caPem)); }

bool BareOfficeUserInfo(const Requests& r) { return BareOk(BareGet(r.officeUserInfoUrl, r.caPem)); }

bool BareCheckEmail(const Requests& r) { return BareOk(BareGet(r.checkEmailUrl, r.caPem)); }

bool BareLogin(const Requests& r) {
  const BareAnswer key = BareGet(r.loginKeyUrl, r.caPem);
  if (!BareOk(key)) return false;
  const std::string params = r.loginSigned + key.body + "&" + r.loginRest;
  const std::string url = r.loginUrl + params + SignParams(params, SigningKey::Request);
  return BareOk(BareGet(EscapeForTransport(url), r.caPem));
}

}  // namespace orvu::bench
