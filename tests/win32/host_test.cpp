// The Win32 test host: loads orvumember.dll as the suite's executables do,
// resolves its exports by their decorated names, gives the library the
// title of a real window and checks what arrives there, against the
// reference services on loopback.
//
//   orvu_host_test.exe [--dll PATH] [--only TEXT]
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "host_window.h"
#include "library_exports.h"
#include "scenario.h"

using namespace std::chrono_literals;

namespace orvu::win32test {
namespace {

struct HostContext {
  HMODULE library = nullptr;
  LibraryExports lib;
};

std::vector<Scenario<HostContext>> Scenarios() {
  return {
      {"every export resolves by its decorated name",
       [](HostContext& c) {
         LibraryExports fresh;
         ORVU_CHECK(fresh.Resolve(c.library).empty());
         ORVU_CHECK(fresh.Slots().size() == 29);
         // One empty function serves both names.
         ORVU_CHECK(reinterpret_cast<void*>(fresh.Bind_Mid) ==
                    reinterpret_cast<void*>(fresh.GetBalance));
       }},
      {"init, clean-up twice, init again",
       [](HostContext& c) {
         HostWindow window(L"OrvuMember host - lifecycle");
         c.lib.CleanUp();
         c.lib.Bind_Mid();
         c.lib.Init(window.Title());
         c.lib.GetBalance();
         c.lib.CleanUp();
         c.lib.CleanUp();
         c.lib.Init(window.Title());
         c.lib.CleanUp();
         ORVU_CHECK(window.Received().empty());
       }},
  };
}

std::wstring DefaultLibraryPath() {
  std::wstring path(MAX_PATH, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  const auto slash = path.find_last_of(L"\\/");
  return (slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1)) +
         L"orvumember.dll";
}

}  // namespace
}  // namespace orvu::win32test

int wmain(int argc, wchar_t** argv) {
  using namespace orvu::win32test;
  std::wstring libraryPath = DefaultLibraryPath();
  std::string filter;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::wstring option = argv[i];
    if (option == L"--dll") libraryPath = argv[i + 1];
    if (option == L"--only") {
      for (const wchar_t* c = argv[i + 1]; *c; ++c) filter.push_back(static_cast<char>(*c));
    }
  }

  HostContext context;
  context.library = LoadLibraryW(libraryPath.c_str());
  if (context.library == nullptr) {
    std::printf("cannot load the library (error %lu)\n0 passed, 1 failed\n", GetLastError());
    return 1;
  }
  const auto missing = context.lib.Resolve(context.library);
  for (const auto& name : missing) std::printf("missing export %s\n", name.c_str());
  if (!missing.empty()) {
    std::printf("0 passed, 1 failed\n");
    return 1;
  }
  const int failures = RunScenarios(Scenarios(), context, filter);
  FreeLibrary(context.library);
  return failures == 0 ? 0 : 1;
}
