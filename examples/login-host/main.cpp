// A minimal host: a window, a login and the message loop that receives its
// answer. Usage: login-host EMAIL PASSWORD
#include <orvumember/netsdk.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

namespace {

bool g_answered = false;

// Runs on the window's thread while NetHost_PumpMessages dispatches.
intptr_t OnMessage(void*, uint32_t message, uintptr_t wParam, intptr_t) {
  if (message == WM_NETSDK_LOGIN) {
    // The payload belongs to the library and is valid only now: copy it.
    NetWideString answer(reinterpret_cast<const NetChar*>(wParam));
    char* userId = NetSDK_GetParams(&answer, 1);
    std::printf("login answered: result code %d, user id %s\n", NetSDK_GetInt(&answer[0], 0),
                userId ? userId : "");
    NetSDK_Free(userId);
    g_answered = true;
  } else if (message == WM_NETSDK_FAILED) {
    std::printf("login failed: code %d\n", static_cast<int>(wParam));
    g_answered = true;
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
  for (int waited = 0; !g_answered && waited < 40000; waited += 100) {
    NetHost_PumpMessages(window, 100);
  }
  // NetSDK_CleanUp waits for the library's threads, which may be sending to
  // this window: keep the window answering while it runs.
  std::atomic<bool> cleanedUp{false};
  std::thread cleanUp([&] {
    NetSDK_CleanUp();
    cleanedUp = true;
  });
  while (!cleanedUp) NetHost_PumpMessages(window, 50);
  cleanUp.join();
  NetHost_DestroyWindow(window);
  return g_answered ? 0 : 1;
}
