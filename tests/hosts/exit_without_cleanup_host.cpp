// A host that starts an operation of every worker against a service that
// accepts connections and never answers, and then returns from main
// without NetSDK_CleanUp. It prints "ready" once every transfer is in
// flight; the test measures the exit from there.
#include <cstdio>
#include <string>

#include "net/service_endpoints.h"
#include "orvumember/netsdk.h"
#include "tests/support/loopback_port.h"
#include "tests/support/test_host.h"

namespace {

// The host's window, with the title that NetSDK_Init keeps, lives until the
// process ends, as a host's main window does; so do the connections the
// service holds unanswered.
orvu::testing::TestHost* g_host = nullptr;
orvu::testing::LoopbackPort* g_silent = nullptr;

}  // namespace

int main() {
  g_silent = new orvu::testing::LoopbackPort(orvu::testing::LoopbackPort::Mode::Silent);
  if (g_silent->Port() == 0) return 2;
  const std::string root = "127.0.0.1:" + std::to_string(g_silent->Port()) + "/";
  orvu::OverrideEndpointsForTesting(orvu::ServiceEndpoints{
      "https://" + root + "passport/", "http://" + root + "pay/", "http://" + root + "reader/", "", ""});

  g_host = new orvu::testing::TestHost(u"Exit without clean-up");
  NetSDK_Init(g_host->Title());  // the reward fetch
  NetSDK_CheckEmail(u"a@example.test");
  NetSDK_Third_Login(THIRD_LOGIN_QQ);
  NetSDK_GetUserInfo(u"u1");
  NetSDK_GetOfficeUserInfo(u"u1");
  NetSDK_FB_Submit(u"feedback", u"a@example.test");
  NetSDK_Pay(u"1");
  NetSDK_LoginPoll(u"u1");
  g_silent->AcceptAndHold(6);
  std::puts("ready");
  std::fflush(stdout);
  return 0;
}
