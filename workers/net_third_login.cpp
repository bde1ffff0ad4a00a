// The QQ and WeChat login: an authorize request that identifies the
// machine, then the login request built around its answer, whose text the
// host receives in WM_NETSDK_WEBPAGE with the kind of login.
#include "codec/machine_identity.h"
#include "codec/request_params.h"
#include "net/service_endpoints.h"
#include "workers/net_third.h"

namespace orvu {

CNet_Third::~CNet_Third() {
  // Drops logins that have not started and waits for the running one.
  logins_.Close();
}

void CNet_Third::StartLogin(THIRD_LOGIN_WAY way) {
  logins_.Post([this, way] { ExternalLogin(way); });
}

void CNet_Third::ExternalLogin(THIRD_LOGIN_WAY way) {
  // Every non-zero way is WeChat; the kind is what the host gets in lParam.
  const bool weixin = way != THIRD_LOGIN_QQ;
  const std::intptr_t kind = weixin ? THIRD_LOGIN_WEIXIN : THIRD_LOGIN_QQ;
  const std::string passport = CurrentEndpoints().passportBase;

  WholeAnswer answer;
  if (GetWhole(passport + "officeuser_authorize?", BuildAuthorizeQuery(), notifiers_.failed,
               answer) == 0) {
    // A body-less answer leaves the query of the previous authorize answer.
    if (answer.received) BuildExternalLoginQuery(answer.body);
    const char* loginPath = weixin ? "officeuser_weixinlogin?" : "officeuser_qqlogin?";
    if (GetWhole(passport + loginPath, loginQuery_, notifiers_.failed, answer) == 0) {
      if (answer.received) ReportLoginAnswer(kind, answer.body);
      return;
    }
  }
  // One code for every transport failure of this login.
  Notify(notifiers_.failed, NETSDK_FAIL_EXTERNAL_LOGIN, 0);
}

std::string CNet_Third::BuildAuthorizeQuery() {
  std::string query;
  AppendField(query, "mid", GetMachineId());
  query += SignParams(query, SigningKey::Request);
  return query;
}

void CNet_Third::BuildExternalLoginQuery(const std::string& authorizeAnswer) {
  // The answer is a piece of query text of the service's own, inserted as
  // it came.
  std::string query = BuildExternalLoginBlock();
  query += authorizeAnswer;
  query += '&';
  AppendField(query, "product", "4");
  query += SignParams(query, SigningKey::Request);
  loginQuery_ = std::move(query);
}

void CNet_Third::ReportLoginAnswer(std::intptr_t kind, const std::string& answer) {
  // Lives until the send returns, that is while the host handles it.
  const WideString text = Utf8ToWide(answer);
  Notify(notifiers_.webpage, kind, reinterpret_cast<std::intptr_t>(text.c_str()));
}

}  // namespace orvu
