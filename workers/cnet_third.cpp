// The QQ and WeChat login: an authorize request that identifies the
// machine, then the login request built around its answer, whose text the
// host receives in WM_NETSDK_WEBPAGE with the kind of login.
#include "workers/cnet_third.h"

#include "net/service_endpoints.h"
#include "workers/machine_identity.h"
#include "workers/request_query.h"
#include "workers/transfer_failure.h"

namespace orvu {
namespace {

// One code for every transport failure of this login.
Outcomes LoginFailed() { return {Outcome::Failed(NETSDK_FAIL_EXTERNAL_LOGIN)}; }

Outcomes RunLogin(Transport& transport, THIRD_LOGIN_WAY way, std::string& loginQuery) {
  // Every non-zero way is WeChat; the kind is what the host gets in lParam.
  const bool weixin = way != THIRD_LOGIN_QQ;
  const std::intptr_t kind = weixin ? THIRD_LOGIN_WEIXIN : THIRD_LOGIN_QQ;
  const std::string passport = CurrentEndpoints().passportBase;

  Outcomes outcomes;
  const std::string authorizeQuery =
      RequestQuery().Field("mid", GetMachineId()).Signed(SigningKey::Request);
  const Answer authorize = transport.Get(passport + "officeuser_authorize?" + authorizeQuery);
  AppendRejectedStatus(authorize, outcomes);
  if (authorize.result == TransferResult::Ok) {
    if (authorize.bodyArrived) loginQuery = ExternalLoginQuery(authorize.body);
    const char* loginPath = weixin ? "officeuser_weixinlogin?" : "officeuser_qqlogin?";
    const Answer login = transport.Get(passport + loginPath + loginQuery);
    AppendRejectedStatus(login, outcomes);
    if (login.result == TransferResult::Ok) {
      if (login.bodyArrived) {
        outcomes.push_back(Outcome::Text(WM_NETSDK_WEBPAGE, Utf8ToWide(login.body), kind));
      }
      return outcomes;
    }
  }
  Outcomes failed = LoginFailed();
  outcomes.insert(outcomes.end(), failed.begin(), failed.end());
  return outcomes;
}

}  // namespace

std::string ExternalLoginQuery(const std::string& authorizeAnswer) {
  // The answer is a piece of query text of the service's own, inserted as
  // it came.
  return RequestQuery()
      .Insert(BuildExternalLoginBlock())
      .Insert(authorizeAnswer)
      .Insert("&")
      .Field("product", kOfficeProduct)
      .Signed(SigningKey::Request);
}

void CNet_Third::StartLogin(THIRD_LOGIN_WAY way) {
  worker_.Post({"third-login",
                [this, way](Transport& transport) { return RunLogin(transport, way, loginQuery_); },
                LoginFailed});
}

}  // namespace orvu
