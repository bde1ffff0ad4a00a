// The shared library as a host loads it: every export resolves by its
// decorated name, and nothing else of the library is exported.
#include <cxxabi.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

// In these decorated names the number is the length of the function name and the letters after it
// encode the parameter types: in _Z11NetSDK_InitPDs, 11 counts NetSDK_Init and PDs is a pointer to
// char16_t. Changing a parameter type therefore changes the symbol that a host must look up.
const char* const kExports[] = {
    "_Z11NetSDK_InitPDs",
    "_Z14NetSDK_CleanUpv",
    "_Z15NetSDK_Bind_Midv",
    "_Z17NetSDK_GetBalancev",
    "_Z15NetSDK_RegisterPKDsS0_S0_",
    "_Z12NetSDK_LoginPKDsS0_",
    "_Z14NetSDK_SignoutPKDs",
    "_Z14NetSDK_GetAuthPKDs",
    "_Z14NetSDK_VerfityPKDsS0_",
    "_Z15NetSDK_ResetPWDPKDsS0_",
    "_Z17NetSDK_CheckEmailPKDs",
    "_Z16NetSDK_LoginPollPKDs",
    "_Z18NetSDK_GetUserInfoPKDs",
    "_Z16NetSDK_SetUserIDPKDs",
    "_Z24NetSDK_GetOfficeUserInfoPKDs",
    "_Z18NetSDK_Third_Login15THIRD_LOGIN_WAY",
    "_Z13NetSDK_GetUrlPDsS_",
    "_Z10NetSDK_PayPKDs",
    "_Z16NetSDK_GetCryptoPDsPKDs",
    "_Z22NetSDK_FB_AddAccessoryPKDsbj",
    "_Z16NetSDK_FB_SubmitPKDsS0_",
    "_Z19NetSDK_FB_AwardSizeRi",
    "_Z22NetSDK_FB_GetAwardItemjPDsS_",
    "_Z17NetSDK_GetParamsWPvj",
    "_Z20NetSDK_GetUp_ParamsWPvj",
    "_Z13NetSDK_GetIntPvj",
    "_Z16NetSDK_GetUp_IntPvj",
    "_Z16NetSDK_GetParamsPvj",
    "_Z11NetSDK_FreePv",
};
// Exported undecorated, so these are compared and looked up exactly as written.
const char* const kHostWindowApi[] = {"NetHost_CreateWindow", "NetHost_PumpMessages",
                                      "NetHost_WindowEventFd", "NetHost_DestroyWindow"};

// unique_ptr skips its deleter for null, so a failed dlopen never reaches dlclose.
struct LibraryCloser {
  void operator()(void* handle) const { dlclose(handle); }
};

// The function names that the public header declares with NETSDK_API.
std::set<std::string> DeclaredNames(const std::string& prefix) {
  std::ifstream in(ORVU_TEST_PUBLIC_HEADER);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string header = text.str();
  // The gap excludes ';' and '(' so that a match cannot run on into the next declaration, though
  // it may cross line breaks. Group 1 is the bare name.
  const std::regex declaration("NETSDK_API[^;(]*\\b(" + prefix + "\\w+)\\s*\\(");
  std::set<std::string> names;
  for (std::sregex_iterator it(header.begin(), header.end(), declaration), end; it != end; ++it) {
    names.insert((*it)[1].str());
  }
  return names;
}

// "_Z11NetSDK_InitPDs" -> "NetSDK_Init".
std::string FunctionName(const char* decorated) {
  int status = 0;
  // __cxa_demangle allocates its result with malloc, hence free as the deleter.
  std::unique_ptr<char, decltype(&std::free)> plain(
      abi::__cxa_demangle(decorated, nullptr, nullptr, &status), &std::free);
  if (status != 0 || !plain) return decorated;
  const std::string text = plain.get();
  // "NetSDK_Init(char16_t*)" is cut to "NetSDK_Init"; text without a parenthesis is kept whole.
  return text.substr(0, text.find('('));
}

TEST(ExportsTest, TheListIsWhatThePublicHeaderDeclares) {
  std::set<std::string> listed;
  for (const char* name : kExports) listed.insert(FunctionName(name));
  const std::set<std::string> declared = DeclaredNames("NetSDK_");
  EXPECT_EQ(declared.size(), 29u);
  // Parameter types are gone from both sides here; a changed signature shows up only in the tests
  // that use the decorated names.
  EXPECT_EQ(listed, declared);
  EXPECT_EQ(std::set<std::string>(std::begin(kHostWindowApi), std::end(kHostWindowApi)),
            DeclaredNames("NetHost_"));
}

TEST(ExportsTest, AllTwentyNineResolveByTheirDecoratedNames) {
  // RTLD_NOW resolves the library's own undefined functions at load, so a missing one fails here
  // and not at a later call.
  std::unique_ptr<void, LibraryCloser> library(dlopen(ORVU_TEST_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL));
  ASSERT_NE(library, nullptr) << dlerror();
  for (const char* name : kExports) EXPECT_NE(dlsym(library.get(), name), nullptr) << name;
  for (const char* name : kHostWindowApi) EXPECT_NE(dlsym(library.get(), name), nullptr) << name;
}

TEST(ExportsTest, NothingElseIsExported) {
  // Reads the dynamic symbol table without the symbols the library merely imports.
  const std::string command = std::string("nm -D --defined-only ") + ORVU_TEST_SHARED_LIBRARY;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> exported;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe.get())) {
    std::string text(line);
    const auto space = text.find_last_of(' ');
    // The name is the last column: "0000000000001a20 T NetSDK_X" gives "NetSDK_X".
    std::string name = text.substr(space + 1);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    exported.insert(name);
  }
  std::set<std::string> expected(std::begin(kExports), std::end(kExports));
  expected.insert(std::begin(kHostWindowApi), std::end(kHostWindowApi));
  // Equality fails on an extra symbol as well as a missing one, and on the empty set left when nm
  // prints nothing.
  EXPECT_EQ(exported, expected);
}

}  // namespace
