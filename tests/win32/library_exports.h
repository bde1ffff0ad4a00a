// The library's 29 exports, resolved with GetProcAddress by the decorated
// names that the suite's executables import them by: Microsoft's names for
// x86, or for x64 in a 64-bit host.
#ifndef ORVU_TESTS_WIN32_LIBRARY_EXPORTS_H
#define ORVU_TESTS_WIN32_LIBRARY_EXPORTS_H

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "orvumember/netsdk.h"

#if defined(_WIN64)
#  define ORVU_DECORATED(x86, x64) x64
#else
#  define ORVU_DECORATED(x86, x64) x86
#endif

namespace orvu::win32test {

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
    return {
      {ORVU_DECORATED("?NetSDK_Bind_Mid@@YAXXZ", "?NetSDK_Bind_Mid@@YAXXZ"),
       reinterpret_cast<FARPROC*>(&Bind_Mid)},
      {ORVU_DECORATED("?NetSDK_CheckEmail@@YAXPB_W@Z", "?NetSDK_CheckEmail@@YAXPEB_W@Z"),
       reinterpret_cast<FARPROC*>(&CheckEmail)},
      {ORVU_DECORATED("?NetSDK_CleanUp@@YAXXZ", "?NetSDK_CleanUp@@YAXXZ"),
       reinterpret_cast<FARPROC*>(&CleanUp)},
      {ORVU_DECORATED("?NetSDK_FB_AddAccessory@@YAXPB_W_NI@Z", "?NetSDK_FB_AddAccessory@@YAXPEB_W_NI@Z"),
       reinterpret_cast<FARPROC*>(&FB_AddAccessory)},
      {ORVU_DECORATED("?NetSDK_FB_AwardSize@@YAHAAH@Z", "?NetSDK_FB_AwardSize@@YAHAEAH@Z"),
       reinterpret_cast<FARPROC*>(&FB_AwardSize)},
      {ORVU_DECORATED("?NetSDK_FB_GetAwardItem@@YAXIQA_W0@Z", "?NetSDK_FB_GetAwardItem@@YAXIQEA_W0@Z"),
       reinterpret_cast<FARPROC*>(&FB_GetAwardItem)},
      {ORVU_DECORATED("?NetSDK_FB_Submit@@YAXPB_W0@Z", "?NetSDK_FB_Submit@@YAXPEB_W0@Z"),
       reinterpret_cast<FARPROC*>(&FB_Submit)},
      {ORVU_DECORATED("?NetSDK_Free@@YAXPAX@Z", "?NetSDK_Free@@YAXPEAX@Z"),
       reinterpret_cast<FARPROC*>(&Free)},
      {ORVU_DECORATED("?NetSDK_GetAuth@@YAXPB_W@Z", "?NetSDK_GetAuth@@YAXPEB_W@Z"),
       reinterpret_cast<FARPROC*>(&GetAuth)},
      {ORVU_DECORATED("?NetSDK_GetBalance@@YAXXZ", "?NetSDK_GetBalance@@YAXXZ"),
       reinterpret_cast<FARPROC*>(&GetBalance)},
      {ORVU_DECORATED("?NetSDK_GetCrypto@@YAXQA_WPB_W@Z", "?NetSDK_GetCrypto@@YAXQEA_WPEB_W@Z"),
       reinterpret_cast<FARPROC*>(&GetCrypto)},
      {ORVU_DECORATED("?NetSDK_GetInt@@YAHPAXI@Z", "?NetSDK_GetInt@@YAHPEAXI@Z"),
       reinterpret_cast<FARPROC*>(&GetInt)},
      {ORVU_DECORATED("?NetSDK_GetOfficeUserInfo@@YAXPB_W@Z", "?NetSDK_GetOfficeUserInfo@@YAXPEB_W@Z"),
       reinterpret_cast<FARPROC*>(&GetOfficeUserInfo)},
      {ORVU_DECORATED("?NetSDK_GetParams@@YAPADPAXI@Z", "?NetSDK_GetParams@@YAPEADPEAXI@Z"),
       reinterpret_cast<FARPROC*>(&GetParams)},
      {ORVU_DECORATED("?NetSDK_GetParamsW@@YAPA_WPAXI@Z", "?NetSDK_GetParamsW@@YAPEA_WPEAXI@Z"),
       reinterpret_cast<FARPROC*>(&GetParamsW)},
      {ORVU_DECORATED("?NetSDK_GetUp_Int@@YAHPAXI@Z", "?NetSDK_GetUp_Int@@YAHPEAXI@Z"),
       reinterpret_cast<FARPROC*>(&GetUp_Int)},
      {ORVU_DECORATED("?NetSDK_GetUp_ParamsW@@YAPA_WPAXI@Z", "?NetSDK_GetUp_ParamsW@@YAPEA_WPEAXI@Z"),
       reinterpret_cast<FARPROC*>(&GetUp_ParamsW)},
      {ORVU_DECORATED("?NetSDK_GetUrl@@YA?AW4_MSG_BROWSER@@PA_WQA_W@Z", "?NetSDK_GetUrl@@YA?AW4_MSG_BROWSER@@PEA_WQEA_W@Z"),
       reinterpret_cast<FARPROC*>(&GetUrl)},
      {ORVU_DECORATED("?NetSDK_GetUserInfo@@YAXPB_W@Z", "?NetSDK_GetUserInfo@@YAXPEB_W@Z"),
       reinterpret_cast<FARPROC*>(&GetUserInfo)},
      {ORVU_DECORATED("?NetSDK_Init@@YAXPA_W@Z", "?NetSDK_Init@@YAXPEA_W@Z"),
       reinterpret_cast<FARPROC*>(&Init)},
      {ORVU_DECORATED("?NetSDK_Login@@YAXPB_W0@Z", "?NetSDK_Login@@YAXPEB_W0@Z"),
       reinterpret_cast<FARPROC*>(&Login)},
      {ORVU_DECORATED("?NetSDK_LoginPoll@@YAXPB_W@Z", "?NetSDK_LoginPoll@@YAXPEB_W@Z"),
       reinterpret_cast<FARPROC*>(&LoginPoll)},
      {ORVU_DECORATED("?NetSDK_Pay@@YAXPB_W@Z", "?NetSDK_Pay@@YAXPEB_W@Z"),
       reinterpret_cast<FARPROC*>(&Pay)},
      {ORVU_DECORATED("?NetSDK_Register@@YAXPB_W00@Z", "?NetSDK_Register@@YAXPEB_W00@Z"),
       reinterpret_cast<FARPROC*>(&Register)},
      {ORVU_DECORATED("?NetSDK_ResetPWD@@YAXPB_W0@Z", "?NetSDK_ResetPWD@@YAXPEB_W0@Z"),
       reinterpret_cast<FARPROC*>(&ResetPWD)},
      {ORVU_DECORATED("?NetSDK_SetUserID@@YAXPB_W@Z", "?NetSDK_SetUserID@@YAXPEB_W@Z"),
       reinterpret_cast<FARPROC*>(&SetUserID)},
      {ORVU_DECORATED("?NetSDK_Signout@@YAXPB_W@Z", "?NetSDK_Signout@@YAXPEB_W@Z"),
       reinterpret_cast<FARPROC*>(&Signout)},
      {ORVU_DECORATED("?NetSDK_Third_Login@@YAXW4THIRD_LOGIN_WAY@@@Z", "?NetSDK_Third_Login@@YAXW4THIRD_LOGIN_WAY@@@Z"),
       reinterpret_cast<FARPROC*>(&Third_Login)},
      {ORVU_DECORATED("?NetSDK_Verfity@@YAXPB_W0@Z", "?NetSDK_Verfity@@YAXPEB_W0@Z"),
       reinterpret_cast<FARPROC*>(&Verfity)},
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
