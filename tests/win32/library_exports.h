// The library's 29 exports, resolved with GetProcAddress by the decorated
// names that the suite's executables import them by.
#ifndef ORVU_TESTS_WIN32_LIBRARY_EXPORTS_H
#define ORVU_TESTS_WIN32_LIBRARY_EXPORTS_H

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "orvumember/netsdk.h"

namespace orvu::win32test {

// A table of typed function pointers, all null until Resolve fills them by way of Slots. The
// pointers hold only while the DLL stays loaded; this struct takes no reference to it.
struct LibraryExports {
  // Each type is taken from the declaration in netsdk.h, so calls through the table are checked
  // against the header. decltype does not evaluate its operand, so naming the function here does
  // not import it.
  decltype(&NetSDK_Bind_Mid) Bind_Mid = nullptr;
  decltype(&NetSDK_CheckEmail) CheckEmail = nullptr;
  decltype(&NetSDK_CleanUp) CleanUp = nullptr;
  decltype(&NetSDK_FB_AddAccessory) FB_AddAccessory = nullptr;
  decltype(&NetSDK_FB_AwardSize) FB_AwardSize = nullptr;
  decltype(&NetSDK_FB_GetAwardItem) FB_GetAwardItem = nullptr;
  decltype(&NetSDK_FB_Submit) FB_Submit = nullptr;
  decltype(&NetSDK_Free) Free = nullptr;
  decltype(&NetSDK_GetAuth) GetAuth = nullptr;
  decltype(&NetSDK_GetBalance) GetBalance = nullptr;
  decltype(&NetSDK_GetCrypto) GetCrypto = nullptr;
  decltype(&NetSDK_GetInt) GetInt = nullptr;
  decltype(&NetSDK_GetOfficeUserInfo) GetOfficeUserInfo = nullptr;
  decltype(&NetSDK_GetParams) GetParams = nullptr;
  decltype(&NetSDK_GetParamsW) GetParamsW = nullptr;
  decltype(&NetSDK_GetUp_Int) GetUp_Int = nullptr;
  decltype(&NetSDK_GetUp_ParamsW) GetUp_ParamsW = nullptr;
  // The decorated name spells out the enum _MSG_BROWSER that this returns, so renaming the enum in
  // the header would change the name to look up. The same goes for THIRD_LOGIN_WAY in Third_Login.
  decltype(&NetSDK_GetUrl) GetUrl = nullptr;
  decltype(&NetSDK_GetUserInfo) GetUserInfo = nullptr;
  decltype(&NetSDK_Init) Init = nullptr;
  decltype(&NetSDK_Login) Login = nullptr;
  decltype(&NetSDK_LoginPoll) LoginPoll = nullptr;
  decltype(&NetSDK_Pay) Pay = nullptr;
  decltype(&NetSDK_Register) Register = nullptr;
  decltype(&NetSDK_ResetPWD) ResetPWD = nullptr;
  decltype(&NetSDK_SetUserID) SetUserID = nullptr;
  decltype(&NetSDK_Signout) Signout = nullptr;
  decltype(&NetSDK_Third_Login) Third_Login = nullptr;
  decltype(&NetSDK_Verfity) Verfity = nullptr;

  // Each decorated name with the slot it fills.
  std::vector<std::pair<const char*, FARPROC*>> Slots() {
    // The names follow the Visual C++ scheme and encode the signature: in NetSDK_Login, YA is a
    // free __cdecl function, X a void result, PB_W a const wchar_t pointer, and 0 repeats that
    // first parameter type. Pointers are in their 32-bit form, so the names fit a 32-bit DLL only.
    // A changed signature needs a changed string here, as the casts to FARPROC hide any mismatch
    // from the compiler. The addresses point into this very object, not into a copy of it.
    return {
      {"?NetSDK_Bind_Mid@@YAXXZ", reinterpret_cast<FARPROC*>(&Bind_Mid)},
      {"?NetSDK_CheckEmail@@YAXPB_W@Z", reinterpret_cast<FARPROC*>(&CheckEmail)},
      {"?NetSDK_CleanUp@@YAXXZ", reinterpret_cast<FARPROC*>(&CleanUp)},
      {"?NetSDK_FB_AddAccessory@@YAXPB_W_NI@Z", reinterpret_cast<FARPROC*>(&FB_AddAccessory)},
      {"?NetSDK_FB_AwardSize@@YAHAAH@Z", reinterpret_cast<FARPROC*>(&FB_AwardSize)},
      {"?NetSDK_FB_GetAwardItem@@YAXIQA_W0@Z", reinterpret_cast<FARPROC*>(&FB_GetAwardItem)},
      {"?NetSDK_FB_Submit@@YAXPB_W0@Z", reinterpret_cast<FARPROC*>(&FB_Submit)},
      {"?NetSDK_Free@@YAXPAX@Z", reinterpret_cast<FARPROC*>(&Free)},
      {"?NetSDK_GetAuth@@YAXPB_W@Z", reinterpret_cast<FARPROC*>(&GetAuth)},
      {"?NetSDK_GetBalance@@YAXXZ", reinterpret_cast<FARPROC*>(&GetBalance)},
      {"?NetSDK_GetCrypto@@YAXQA_WPB_W@Z", reinterpret_cast<FARPROC*>(&GetCrypto)},
      {"?NetSDK_GetInt@@YAHPAXI@Z", reinterpret_cast<FARPROC*>(&GetInt)},
      {"?NetSDK_GetOfficeUserInfo@@YAXPB_W@Z", reinterpret_cast<FARPROC*>(&GetOfficeUserInfo)},
      {"?NetSDK_GetParams@@YAPADPAXI@Z", reinterpret_cast<FARPROC*>(&GetParams)},
      {"?NetSDK_GetParamsW@@YAPA_WPAXI@Z", reinterpret_cast<FARPROC*>(&GetParamsW)},
      {"?NetSDK_GetUp_Int@@YAHPAXI@Z", reinterpret_cast<FARPROC*>(&GetUp_Int)},
      {"?NetSDK_GetUp_ParamsW@@YAPA_WPAXI@Z", reinterpret_cast<FARPROC*>(&GetUp_ParamsW)},
      {"?NetSDK_GetUrl@@YA?AW4_MSG_BROWSER@@PA_WQA_W@Z", reinterpret_cast<FARPROC*>(&GetUrl)},
      {"?NetSDK_GetUserInfo@@YAXPB_W@Z", reinterpret_cast<FARPROC*>(&GetUserInfo)},
      {"?NetSDK_Init@@YAXPA_W@Z", reinterpret_cast<FARPROC*>(&Init)},
      {"?NetSDK_Login@@YAXPB_W0@Z", reinterpret_cast<FARPROC*>(&Login)},
      {"?NetSDK_LoginPoll@@YAXPB_W@Z", reinterpret_cast<FARPROC*>(&LoginPoll)},
      {"?NetSDK_Pay@@YAXPB_W@Z", reinterpret_cast<FARPROC*>(&Pay)},
      {"?NetSDK_Register@@YAXPB_W00@Z", reinterpret_cast<FARPROC*>(&Register)},
      {"?NetSDK_ResetPWD@@YAXPB_W0@Z", reinterpret_cast<FARPROC*>(&ResetPWD)},
      {"?NetSDK_SetUserID@@YAXPB_W@Z", reinterpret_cast<FARPROC*>(&SetUserID)},
      {"?NetSDK_Signout@@YAXPB_W@Z", reinterpret_cast<FARPROC*>(&Signout)},
      {"?NetSDK_Third_Login@@YAXW4THIRD_LOGIN_WAY@@@Z", reinterpret_cast<FARPROC*>(&Third_Login)},
      {"?NetSDK_Verfity@@YAXPB_W0@Z", reinterpret_cast<FARPROC*>(&Verfity)},
    };
  }

  // Resolves every export; returns the names that the DLL lacks.
  std::vector<std::string> Resolve(HMODULE library) {
    std::vector<std::string> missing;
    // The loop does not stop at the first gap, so one call reports all absent names. A slot whose
    // name is absent is set to null, even if an earlier call had filled it; calling through it
    // would crash, so check the result first.
    for (auto& [name, slot] : Slots()) {
      *slot = GetProcAddress(library, name);
      if (*slot == nullptr) missing.emplace_back(name);
    }
    // Empty when every slot has been filled.
    return missing;
  }
};

}  // namespace orvu::win32test

#endif  // ORVU_TESTS_WIN32_LIBRARY_EXPORTS_H
