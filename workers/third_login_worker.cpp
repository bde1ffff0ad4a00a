// The QQ and WeChat login: an authorize request that identifies the
// machine, then the login request built around its answer, whose text the
// host receives in WM_NETSDK_WEBPAGE with the kind of login.
#include "workers/third_login_worker.h"

#include "workers/machine_identity.h"
#include "workers/request_fields.h"
#include "net/service_endpoints.h"
#include "workers/transfer_failure.h"

namespace orvu {
namespace {

std::string AuthorizeQuery() {
  std::string query;
  AppendField(query, "mid", GetMachineId());
  query += SignParams(query, SigningKey::Request);
  return query;
}

}  // namespace

std::string ExternalLoginQuery(const std::string& authorizeAnswer) {
  // The answer is a piece of query text of the service's own, inserted as
  // it came.
  std::string query = BuildExternalLoginBlock();
  query += authorizeAnswer;
  query += '&';
  AppendProductField(query);
  query += SignParams(query, SigningKey::Request);
  return query;
}

void CNet_Third::StartLogin(THIRD_LOGIN_WAY way) {
  auto login = [this, login = ThirdLogin{way}] { deliver_(login.Run(transport_, loginQuery_)); };
  if (!logins_.Post("third-login", std::move(login))) {
    // As a failed transfer of this login reports.
    deliver_({Outcome::Failed(NETSDK_FAIL_EXTERNAL_LOGIN)});
  }
}

Outcomes ThirdLogin::Run(Transport& transport, std::string& loginQuery) const {
  // Every non-zero way is WeChat; the kind is what the host gets in lParam.
  const bool weixin = way != THIRD_LOGIN_QQ;
  const std::intptr_t kind = weixin ? THIRD_LOGIN_WEIXIN : THIRD_LOGIN_QQ;
  const std::string passport = CurrentEndpoints().passportBase;

  Outcomes outcomes;
  const Answer authorize = transport.Get(passport + "officeuser_authorize?" + AuthorizeQuery());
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
  // One code for every transport failure of this login.
  outcomes.push_back(Outcome::Failed(NETSDK_FAIL_EXTERNAL_LOGIN));
  return outcomes;
}

}  // namespace orvu
