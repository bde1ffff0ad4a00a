// A host that loads the library, starts it on a desktop whose settings
// name a configuration script that is never sent (its server takes the
// connection and holds it), cleans up and unloads the library while the
// look-up still waits; then the script's server lets go, so that the
// look-up returns. It prints "unloaded", then "survived" once a look-up
// returning into the library would have ended the process.
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/loopback_port.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;  // the library, a folder for the desktop's settings
  auto script = std::make_unique<orvu::testing::LoopbackPort>(orvu::testing::LoopbackPort::Mode::Silent);
  if (script->Port() == 0) return 2;
  const std::filesystem::path settings = std::filesystem::path(argv[2]) / "glib-2.0" / "settings";
  std::filesystem::create_directories(settings);
  std::ofstream(settings / "keyfile") << "[system/proxy]\nmode='auto'\nignore-hosts=[]\n"
                                         "autoconfig-url='http://127.0.0.1:"
                                      << script->Port() << "/proxy.pac'\n";
  setenv("DESKTOP_SESSION", "gnome", 1);
  setenv("GSETTINGS_BACKEND", "keyfile", 1);
  setenv("XDG_CONFIG_HOME", argv[2], 1);

  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return 3;
  using Init = void (*)(char16_t*);
  using CleanUp = void (*)();
  const auto init = reinterpret_cast<Init>(dlsym(library, "_Z11NetSDK_InitPDs"));
  const auto cleanUp = reinterpret_cast<CleanUp>(dlsym(library, "_Z14NetSDK_CleanUpv"));
  if (init == nullptr || cleanUp == nullptr) return 3;
  static char16_t title[] = u"Unloading host";
  init(title);       // the reward list's transfer looks its proxy up
  script->AcceptAndHold(1);  // the script is asked for, and never sent
  cleanUp();
  dlclose(library);
  std::puts("unloaded");
  std::fflush(stdout);
  script.reset();  // the script's server closes: the look-up returns
  std::this_thread::sleep_for(std::chrono::seconds(2));
  std::puts("survived");
  return 0;
}
