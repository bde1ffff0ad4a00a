// A host that starts an operation of every worker against a service that
// accepts connections and never answers, and then returns from main
// without NetSDK_CleanUp. It prints "ready" once every transfer is in
// flight; the test measures the exit from there.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "net/service_endpoints.h"
#include "orvumember/netsdk.h"
#include "tests/support/test_host.h"

namespace {

// Loopback port whose connections are accepted and then left unanswered.
class SilentService {
 public:
  SilentService() : listener_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        ::listen(listener_, 64) == 0 &&
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  int Port() const { return port_; }
  // Accepts `count` connections and keeps them open.
  void Accept(std::size_t count) {
    while (accepted_.size() < count) {
      const int connection = ::accept(listener_, nullptr, nullptr);
      if (connection < 0) return;
      accepted_.push_back(connection);
    }
  }

 private:
  int listener_;
  int port_ = 0;
  std::vector<int> accepted_;  // left open: the process ends with them
};

// The host's window, with the title that NetSDK_Init keeps, lives until the
// process ends, as a host's main window does.
orvu::testing::TestHost* g_host = nullptr;

}  // namespace

int main() {
  SilentService silent;
  if (silent.Port() == 0) return 2;
  const std::string root = "127.0.0.1:" + std::to_string(silent.Port()) + "/";
  orvu::OverrideEndpointsForTesting(orvu::ServiceEndpoints{
      "https://" + root + "passport/", "http://" + root + "pay/", "http://" + root + "reader/", ""});

  g_host = new orvu::testing::TestHost(u"Exit without clean-up");
  NetSDK_Init(g_host->Title());  // the reward fetch
  NetSDK_CheckEmail(u"a@example.test");
  NetSDK_Third_Login(THIRD_LOGIN_QQ);
  NetSDK_GetUserInfo(u"u1");
  NetSDK_GetOfficeUserInfo(u"u1");
  NetSDK_FB_Submit(u"feedback", u"a@example.test");
  NetSDK_Pay(u"1");
  NetSDK_LoginPoll(u"u1");
  silent.Accept(6);
  std::puts("ready");
  std::fflush(stdout);
  return 0;
}
