// A minimal host: creates its window, starts the library, receives one
// notification in its window and shuts the library down.
#include <cstdio>
#include <thread>

#include "orvumember/netsdk.h"
#include "sdk/notify.h"

namespace {

int g_received = 0;

intptr_t Procedure(void*, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  std::printf("message %u wParam=%ld lParam=%ld\n", message, static_cast<long>(wParam),
              static_cast<long>(lParam));
  ++g_received;
  return 0;
}

}  // namespace

int main() {
  static char16_t title[] = u"OrvuMember host demo";
  void* window = NetHost_CreateWindow(title, Procedure, nullptr);
  NetSDK_Init(title);
  // A notification from the library's own channel, as a worker sends it.
  std::thread worker([] { orvu::NotifyFailed(NETSDK_FAIL_TIMEOUT, 0); });
  NetHost_PumpMessages(window, 5000);
  worker.join();
  NetSDK_CleanUp();
  NetHost_DestroyWindow(window);
  std::printf(g_received == 1 ? "host demo: one notification received\n"
                              : "host demo: no notification received\n");
  return g_received == 1 ? 0 : 1;
}
