// The shared library as the tool loads it: opened at run time and every
// export resolved by its exported (decorated) name, as the suite's own
// executables do.
#ifndef ORVU_TOOL_LIBRARY_H
#define ORVU_TOOL_LIBRARY_H

#include <memory>
#include <stdexcept>
#include <string>

#include "orvumember/netsdk.h"

namespace orvu::tool {

// The exports, typed by their declarations in the public header.
struct NetSdk {
  decltype(&::NetSDK_Init) Init = nullptr;
  decltype(&::NetSDK_CleanUp) CleanUp = nullptr;
  decltype(&::NetSDK_Bind_Mid) BindMid = nullptr;
  decltype(&::NetSDK_GetBalance) GetBalance = nullptr;
  decltype(&::NetSDK_Register) Register = nullptr;
  decltype(&::NetSDK_Login) Login = nullptr;
  decltype(&::NetSDK_Signout) Signout = nullptr;
  decltype(&::NetSDK_GetAuth) GetAuth = nullptr;
  decltype(&::NetSDK_Verfity) Verfity = nullptr;
  decltype(&::NetSDK_ResetPWD) ResetPWD = nullptr;
  decltype(&::NetSDK_CheckEmail) CheckEmail = nullptr;
  decltype(&::NetSDK_LoginPoll) LoginPoll = nullptr;
  decltype(&::NetSDK_GetUserInfo) GetUserInfo = nullptr;
  decltype(&::NetSDK_SetUserID) SetUserID = nullptr;
  decltype(&::NetSDK_GetOfficeUserInfo) GetOfficeUserInfo = nullptr;
  decltype(&::NetSDK_Third_Login) ThirdLogin = nullptr;
  decltype(&::NetSDK_GetUrl) GetUrl = nullptr;
  decltype(&::NetSDK_Pay) Pay = nullptr;
  decltype(&::NetSDK_GetCrypto) GetCrypto = nullptr;
  decltype(&::NetSDK_FB_AddAccessory) AddAccessory = nullptr;
  decltype(&::NetSDK_FB_Submit) Submit = nullptr;
  decltype(&::NetSDK_FB_AwardSize) AwardSize = nullptr;
  decltype(&::NetSDK_FB_GetAwardItem) GetAwardItem = nullptr;
  decltype(&::NetSDK_GetParamsW) GetParamsW = nullptr;
  decltype(&::NetSDK_GetUp_ParamsW) GetUpParamsW = nullptr;
  decltype(&::NetSDK_GetInt) GetInt = nullptr;
  decltype(&::NetSDK_GetUp_Int) GetUpInt = nullptr;
  decltype(&::NetSDK_GetParams) GetParams = nullptr;
  decltype(&::NetSDK_Free) Free = nullptr;
  decltype(&::NetHost_CreateWindow) CreateWindow = nullptr;
  decltype(&::NetHost_PumpMessages) PumpMessages = nullptr;
  decltype(&::NetHost_DestroyWindow) DestroyWindow = nullptr;
};

class LibraryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class LoadedLibrary {
 public:
  // Opens `explicitPath` when given, otherwise the first library found
  // (ORVU_LIBRARY, beside the tool's installed location, the build tree,
  // the system's search path). Throws LibraryError.
  static std::unique_ptr<LoadedLibrary> Open(const std::string& explicitPath);
  ~LoadedLibrary();
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  const NetSdk& Api() const { return api_; }
  const std::string& Path() const { return path_; }

 private:
  LoadedLibrary(void* handle, std::string path);
  void ResolveAll();

  void* handle_;
  std::string path_;
  NetSdk api_;
};

}  // namespace orvu::tool

#endif
