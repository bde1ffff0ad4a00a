/*
 * Finds a shared library, opens it with dlopen and fills a table of function pointers from its
 * exports. LoadedLibrary::Open gathers paths, from its argument or from CandidatePaths, and takes
 * the first that dlopen accepts; ResolveAll then looks up the exports through Resolve. A failure
 * at either stage surfaces as a LibraryError, so a caller that receives an object has no null
 * pointer in its table. The reference from Api() points into the object, which must therefore
 * outlive its users.
 */
#include "tools/orvu/library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace orvu::tool {
namespace {

namespace fs = std::filesystem;

// The order is the priority: the environment, then a path relative to the executable, then the
// build tree. Existence is not checked here; Open does that.
std::vector<std::string> CandidatePaths() {
  std::vector<std::string> candidates;
  if (const char* fromEnvironment = std::getenv("ORVU_LIBRARY");
      fromEnvironment && *fromEnvironment) {
    candidates.emplace_back(fromEnvironment);
  }
  // With the error_code overload a failed read of the link only drops this candidate instead of
  // throwing.
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (!error) candidates.push_back((self.parent_path() / ORVU_TOOL_INSTALLED_LIBRARY).string());
#ifdef ORVU_TOOL_BUILD_TREE_LIBRARY
  candidates.emplace_back(ORVU_TOOL_BUILD_TREE_LIBRARY);
#endif
  return candidates;
}

// Collects failures instead of throwing, so that one error can list them all: failed lookups of A
// and then B leave missing as "A, B".
template <typename Function>
void Resolve(void* handle, const char* name, Function& slot, std::string& missing) {
  slot = reinterpret_cast<Function>(dlsym(handle, name));
  if (!slot) missing += std::string(missing.empty() ? "" : ", ") + name;
}

}  // namespace

std::unique_ptr<LoadedLibrary> LoadedLibrary::Open(const std::string& explicitPath) {
  std::vector<std::string> candidates;
  if (!explicitPath.empty()) {
    // An explicit path gets no fallback: if it fails to load, no other library is quietly used in
    // its place.
    candidates.push_back(explicitPath);
  } else {
    for (auto& path : CandidatePaths()) {
      std::error_code error;
      // Paths that do not exist are dropped here, so they add no line to the failure text.
      if (fs::exists(path, error)) candidates.push_back(path);
    }
    candidates.emplace_back("liborvumember.so.1");  // the system's search path
  }
  std::string failures;
  for (const auto& path : candidates) {
    // RTLD_NODELETE: the code stays mapped until the process ends, since
    // after NetSDK_CleanUp a killed timer's detached thread may still be on
    // its way out of it.
    if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {
      // Ownership starts before ResolveAll, so if that throws, the destructor still closes the
      // handle. The throw also ends the search: later candidates are not tried.
      std::unique_ptr<LoadedLibrary> library(new LoadedLibrary(handle, path));
      library->ResolveAll();
      return library;
    }
    // dlerror describes the latest failure and clears it, so it is read before the next dlopen.
    const char* reason = dlerror();
    failures += "\n  " + (reason ? std::string(reason) : path);
  }
  throw LibraryError("cannot load the OrvuMember library:" + failures +
                     "\n  (give its path with --library or ORVU_LIBRARY)");
}

LoadedLibrary::LoadedLibrary(void* handle, std::string path)
    : handle_(handle), path_(std::move(path)) {}

LoadedLibrary::~LoadedLibrary() { dlclose(handle_); }

void LoadedLibrary::ResolveAll() {
  std::string missing;
  void* h = handle_;
  // These names follow the Itanium C++ ABI: in _Z11NetSDK_InitPDs, 11 is the length of the name
  // and PDs a pointer to char16_t. Changing a parameter type in the header changes the name needed
  // here, while a return type is not encoded and its change would go unnoticed.
  Resolve(h, "_Z11NetSDK_InitPDs", api_.Init, missing);
  Resolve(h, "_Z14NetSDK_CleanUpv", api_.CleanUp, missing);
  Resolve(h, "_Z15NetSDK_Bind_Midv", api_.BindMid, missing);
  Resolve(h, "_Z17NetSDK_GetBalancev", api_.GetBalance, missing);
  Resolve(h, "_Z15NetSDK_RegisterPKDsS0_S0_", api_.Register, missing);
  Resolve(h, "_Z12NetSDK_LoginPKDsS0_", api_.Login, missing);
  Resolve(h, "_Z14NetSDK_SignoutPKDs", api_.Signout, missing);
  Resolve(h, "_Z14NetSDK_GetAuthPKDs", api_.GetAuth, missing);
  Resolve(h, "_Z14NetSDK_VerfityPKDsS0_", api_.Verfity, missing);
  Resolve(h, "_Z15NetSDK_ResetPWDPKDsS0_", api_.ResetPWD, missing);
  Resolve(h, "_Z17NetSDK_CheckEmailPKDs", api_.CheckEmail, missing);
  Resolve(h, "_Z16NetSDK_LoginPollPKDs", api_.LoginPoll, missing);
  Resolve(h, "_Z18NetSDK_GetUserInfoPKDs", api_.GetUserInfo, missing);
  Resolve(h, "_Z16NetSDK_SetUserIDPKDs", api_.SetUserID, missing);
  Resolve(h, "_Z24NetSDK_GetOfficeUserInfoPKDs", api_.GetOfficeUserInfo, missing);
  Resolve(h, "_Z18NetSDK_Third_Login15THIRD_LOGIN_WAY", api_.ThirdLogin, missing);
  Resolve(h, "_Z13NetSDK_GetUrlPDsS_", api_.GetUrl, missing);
  Resolve(h, "_Z10NetSDK_PayPKDs", api_.Pay, missing);
  Resolve(h, "_Z16NetSDK_GetCryptoPDsPKDs", api_.GetCrypto, missing);
  Resolve(h, "_Z22NetSDK_FB_AddAccessoryPKDsbj", api_.AddAccessory, missing);
  Resolve(h, "_Z16NetSDK_FB_SubmitPKDsS0_", api_.Submit, missing);
  Resolve(h, "_Z19NetSDK_FB_AwardSizeRi", api_.AwardSize, missing);
  Resolve(h, "_Z22NetSDK_FB_GetAwardItemjPDsS_", api_.GetAwardItem, missing);
  Resolve(h, "_Z17NetSDK_GetParamsWPvj", api_.GetParamsW, missing);
  Resolve(h, "_Z20NetSDK_GetUp_ParamsWPvj", api_.GetUpParamsW, missing);
  Resolve(h, "_Z13NetSDK_GetIntPvj", api_.GetInt, missing);
  Resolve(h, "_Z16NetSDK_GetUp_IntPvj", api_.GetUpInt, missing);
  Resolve(h, "_Z16NetSDK_GetParamsPvj", api_.GetParams, missing);
  Resolve(h, "_Z11NetSDK_FreePv", api_.Free, missing);
  // Undecorated names carry no parameter types, so a changed signature still resolves and has to
  // be kept in step by hand.
  Resolve(h, "NetHost_CreateWindow", api_.CreateWindow, missing);
  Resolve(h, "NetHost_PumpMessages", api_.PumpMessages, missing);
  Resolve(h, "NetHost_DestroyWindow", api_.DestroyWindow, missing);
  if (!missing.empty()) throw LibraryError(path_ + " lacks the exports " + missing);
}

}  // namespace orvu::tool
