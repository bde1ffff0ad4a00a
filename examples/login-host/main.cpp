// A minimal host: a window, a login and the message loop that receives its
// answer. Usage: login-host EMAIL PASSWORD
// Exits 0 once logged in; otherwise says on standard error what went wrong
// and exits 1 (2 for wrong arguments).
#include <orvumember/netsdk.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

namespace {

enum class Outcome { Waiting, LoggedIn, Failed };
Outcome g_outcome = Outcome::Waiting;

// The failure codes of WM_NETSDK_FAILED, in words.
std::string DescribeFailure(int code) {
  switch (code) {
    case 6: return "the service's host name could not be resolved";
    case 28: return "the request timed out";
    case -1: return "the request failed in transport (no connection, refused, TLS or similar)";
    default: return "the service answered with HTTP status " + std::to_string(code);
  }
}

std::string Field(NetWideString& text, int index) {
  char* field = NetSDK_GetParams(&text, index);  // narrow, in the ANSI code page
  std::string copy = field ? field : "";
  NetSDK_Free(field);
  return copy;
}

// Runs on the window's thread while NetHost_PumpMessages dispatches.
intptr_t OnMessage(void*, uint32_t message, uintptr_t wParam, intptr_t) {
  if (g_outcome != Outcome::Waiting) return 0;  // only the first outcome counts
  if (message == WM_NETSDK_LOGIN) {
    // The payload belongs to the library and is valid only now: copy it.
    NetWideString answer(reinterpret_cast<const NetChar*>(wParam));
    const int resultCode = NetSDK_GetInt(&answer[0], 0);
    if (resultCode == 0) {
      std::printf("logged in: user id %s\n", Field(answer, 1).c_str());
      g_outcome = Outcome::LoggedIn;
    } else {
      // Any other result code is the service's refusal; its second field says why.
      std::fprintf(stderr, "login refused by the service: result code %d (%s)\n", resultCode,
                   Field(answer, 1).c_str());
      g_outcome = Outcome::Failed;
    }
  } else if (message == WM_NETSDK_FAILED) {
    const int code = static_cast<int>(static_cast<intptr_t>(wParam));
    std::fprintf(stderr, "login failed: %s (failure code %d)\n", DescribeFailure(code).c_str(),
                 code);
    g_outcome = Outcome::Failed;
  }
  return 0;
}

NetWideString Widen(const char* text) {  // enough for ASCII arguments
  NetWideString wide;
  for (; *text; ++text) wide += static_cast<NetChar>(static_cast<unsigned char>(*text));
  return wide;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: login-host EMAIL PASSWORD\n");
    return 2;
  }
  static NetChar title[] = u"OrvuMember login host";
  void* window = NetHost_CreateWindow(title, OnMessage, nullptr);
  NetSDK_Init(title);
  NetSDK_Login(Widen(argv[1]).c_str(), Widen(argv[2]).c_str());
  for (int waited = 0; g_outcome == Outcome::Waiting && waited < 40000; waited += 100) {
    NetHost_PumpMessages(window, 100);
  }
  if (g_outcome == Outcome::Waiting) std::fprintf(stderr, "login failed: no answer within 40 s\n");
  // NetSDK_CleanUp sends nothing once it has begun, but a message whose send
  // began just before waits for this window: keep it answering meanwhile.
  std::atomic<bool> cleanedUp{false};
  std::thread cleanUp([&] {
    NetSDK_CleanUp();
    cleanedUp = true;
  });
  while (!cleanedUp) NetHost_PumpMessages(window, 50);
  cleanUp.join();
  NetHost_DestroyWindow(window);
  return g_outcome == Outcome::LoggedIn ? 0 : 1;
}
