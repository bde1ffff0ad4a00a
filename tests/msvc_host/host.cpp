// A host built the way an MSVC-built host is: compiled for the Microsoft
// ABI and linked against orvumember.lib, the release's import library, so
// that every call below goes through the DLL's import table by the
// Microsoft-decorated names. Microsoft's C and C++ runtimes are not on a
// Linux machine, so it uses neither: its entry point is its own and it
// declares what it calls (the prototypes are those of netsdk.h, whose
// standard-library includes it cannot take).
//
// Exit code 0 when the DLL answered as its header says; the lines it
// writes say what it got.
typedef wchar_t NetChar;

__declspec(dllimport) void NetSDK_Bind_Mid();
__declspec(dllimport) void NetSDK_GetCrypto(NetChar* const output, const NetChar* packageId);
__declspec(dllimport) int NetSDK_FB_AwardSize(int& count);

extern "C" {
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int code);
}

namespace {

void Write(const char* text) {
  unsigned long length = 0;
  while (text[length] != 0) ++length;
  unsigned long written = 0;
  WriteFile(GetStdHandle(static_cast<unsigned long>(-11)), text, length, &written, nullptr);
}

unsigned long Length(const NetChar* text) {
  unsigned long length = 0;
  while (text[length] != 0) ++length;
  return length;
}

// Base64 with each "+" written as "%2B", as NetSDK_GetCrypto writes it.
bool IsEscapedBase64(const NetChar* text) {
  for (const NetChar* c = text; *c != 0; ++c) {
    const bool letter = (*c >= L'A' && *c <= L'Z') || (*c >= L'a' && *c <= L'z');
    const bool digit = *c >= L'0' && *c <= L'9';
    if (!letter && !digit && *c != L'/' && *c != L'=' && *c != L'%') return false;
  }
  return Length(text) > 0;
}

}  // namespace

extern "C" void HostMain() {
  int failures = 0;
  NetSDK_Bind_Mid();

  static NetChar crypto[1024];
  NetSDK_GetCrypto(crypto, L"84");
  const bool cryptoOk = IsEscapedBase64(crypto);
  Write(cryptoOk ? "NetSDK_GetCrypto: an escaped Base64 text: ok\r\n"
                 : "NetSDK_GetCrypto: FAILED\r\n");
  failures += cryptoOk ? 0 : 1;

  int count = -1;
  const int items = NetSDK_FB_AwardSize(count);
  const bool awardOk = items == 0 && count == 0;
  Write(awardOk ? "NetSDK_FB_AwardSize before NetSDK_Init: 0 items, count 0: ok\r\n"
                : "NetSDK_FB_AwardSize: FAILED\r\n");
  failures += awardOk ? 0 : 1;

  ExitProcess(static_cast<unsigned int>(failures));
}
