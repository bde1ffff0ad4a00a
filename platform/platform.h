// The operating-system layer. Everything above it calls only what this
// header declares; platform/posix implements it for Linux and platform/win
// for the Windows DLL.
#ifndef ORVU_PLATFORM_PLATFORM_H
#define ORVU_PLATFORM_PLATFORM_H

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orvumember/netsdk.h"

namespace orvu {

// The library's wide text: the exports' UTF-16.
using WideString = std::basic_string<NetChar>;

}  // namespace orvu

namespace orvu::platform {

// --- Network stack ---------------------------------------------------------
// WSAStartup(2.2) / WSACleanup on Windows; nothing to do elsewhere.
int NetworkStartup();
void NetworkCleanup();

// --- Windows and messages --------------------------------------------------
using WindowHandle = std::uintptr_t;  // 0: no window

// The live top-level window whose title equals `title`, compared
// case-insensitively; 0 when none has it.
WindowHandle FindWindowByTitle(const NetChar* title);

// Sends and waits until the window procedure has returned. Gives up within
// 100 ms when the owner thread counts as hung (abort-if-hung, no time-out
// while not hung). Returns false when the message was not delivered.
//
// `payload` owns what wParam or lParam point to. A send that gives up may
// leave the procedure still reading it (it has started, or starts later),
// so the payload is then kept: by the Linux stand-in until the procedure
// has returned, on Windows until ReleaseAbandonedPayloads.
bool SendMessageAbortIfHung(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                            std::intptr_t lParam, std::shared_ptr<const void> payload = nullptr);
// Lets go of the payloads of sends that gave up (Windows; nothing to do on
// Linux). Only once no window procedure can still be handling them: after
// the last send of NetSDK_CleanUp.
void ReleaseAbandonedPayloads();

// --- Code pages --------------------------------------------------------------
constexpr unsigned kCodePageAnsi = 0;  // CP_ACP
constexpr unsigned kCodePageUtf8 = 65001;

// The system's ANSI code page number (936, 1252, 65001, ...).
unsigned AnsiCodePage();

// Converts exactly `length` units; never fails: an invalid sequence becomes
// a replacement character, a character the code page lacks its default
// character "?". Zero units in the input are converted like any other.
WideString MultiByteToWide(unsigned codePage, const char* data, std::size_t length);
std::string WideToMultiByte(unsigned codePage, const NetChar* data, std::size_t length);

// --- The hosts' string objects -------------------------------------------------
// The text of the wide-string object that a host passes NetSDK_GetParams,
// read as the host's C++ standard library lays it out: Microsoft's (release
// builds) for the Windows DLL, this build's own std::basic_string on Linux.
// nullopt when the object cannot be one.
std::optional<WideString> HostWideStringText(const void* object);

// --- Registry (read-only) ------------------------------------------------------
enum class RegistryRoot { CurrentUser, LocalMachine };

// Reads a string value into a 260-byte buffer: nullopt when the key or the
// value is missing or the data with its terminating zero exceeds 260 bytes.
// The text ends at its first zero byte.
std::optional<std::string> ReadRegistryString(RegistryRoot root, const std::string& keyPath,
                                              const std::string& valueName);

struct RegistryValueName {
  RegistryRoot root;
  std::string keyPath;
  std::string valueName;
};
// Several values in one look, each with the result ReadRegistryString
// gives for it, in the order asked (the Linux stand-in reads its file once).
std::vector<std::optional<std::string>> ReadRegistryStrings(
    const std::vector<RegistryValueName>& values);

// --- Network adapters ------------------------------------------------------------
struct NetworkAdapter {
  std::string name;                  // the adapter's name as the list reports it
  std::array<std::uint8_t, 8> address{};
  std::uint32_t addressLength = 0;
  // What the list itself tells of the adapter's "PnpInstanceID" (the Linux
  // link dump names each link's parent device and its bus): the id, or
  // none for an adapter without a device. Unless `pnpKnown`, it is looked
  // up by name with AdapterPnpInstanceId.
  bool pnpKnown = false;
  std::optional<std::string> pnpInstanceId;
};
constexpr std::size_t kAdapterListBytes = 10368;  // the one buffer the list is read into

// The adapters in the system's order; nullopt when the query fails or the
// list does not fit the 10,368-byte buffer.
std::optional<std::vector<NetworkAdapter>> ListNetworkAdapters();

// The "PnpInstanceID" of an adapter's connection (for example "PCI\VEN_...");
// nullopt when the adapter has none.
std::optional<std::string> AdapterPnpInstanceId(const std::string& adapterName);

// --- Files and folders ---------------------------------------------------------------
NetChar PathSeparator();
// The per-user application-data folder, without a trailing separator.
std::optional<WideString> AppDataFolder();
bool PathExists(const WideString& path);
bool CreateDirectoryOnce(const WideString& path);  // one level; false if it failed
// Puts `from` in the place of `to`, replacing a file there; both in one
// folder. False when it failed (nothing changed then).
bool RenameOver(const WideString& from, const WideString& to);
bool RemoveFile(const WideString& path);  // false if it failed

struct FileCloser {
  void operator()(std::FILE* file) const;
};
using StdioFile = std::unique_ptr<std::FILE, FileCloser>;
// The runtime library's buffered stream of a wide path ("rb", "wb", ...).
StdioFile OpenStdioFile(const WideString& path, const char* mode);
// The size of an open stream's file: seeks to the end and reads the
// position as a 64-bit value; -1 when that fails.
std::int64_t StdioFileSize(std::FILE* file);

// A file opened for reading with the system's own file API.
class ReadOnlyFile {
 public:
  static std::optional<ReadOnlyFile> Open(const WideString& path);
  ReadOnlyFile(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile();
  // Reads up to `size` bytes; returns how many were read (0 at the end or on error).
  std::size_t Read(void* buffer, std::size_t size);

 private:
  explicit ReadOnlyFile(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;
};

// --- Threads and locks -----------------------------------------------------------------
// A thread that starts at once. Joined (waited for) by Join or destruction;
// a thread that joins itself detaches instead of deadlocking.
class Thread {
 public:
  Thread();
  explicit Thread(std::function<void()> body);
  Thread(Thread&& other) noexcept;
  Thread& operator=(Thread&& other) noexcept;  // joins the thread it held
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  ~Thread();

  void Join();
  bool Joinable() const;
  // True when called on the thread this object runs.
  bool IsCurrent() const;

 private:
  struct State;  // each half's own
  struct StateDeleter {
    void operator()(State* state) const;
  };
  std::unique_ptr<State, StateDeleter> state_;
};

void SleepMs(std::uint32_t milliseconds);

// The system's id of the calling thread (what a debugger or `top -H` shows).
std::uint64_t CurrentThreadId();

// --- Environment ---------------------------------------------------------------------------
// A variable of the process environment (UTF-8 on Linux); nullopt when unset.
std::optional<WideString> EnvironmentVariable(const char* name);

// --- Clock -------------------------------------------------------------------------------
// The current local time, broken down (thread-safe).
std::tm LocalTimeNow();

// --- Test support -------------------------------------------------------------------------
// Divides the library's long waits (poll period, feedback pause, transfer
// time-outs, the hung-window threshold) so that tests stay fast. 1 in
// production; no export reaches it.
void SetTimeDivisorForTesting(unsigned divisor);
std::chrono::milliseconds Scaled(std::chrono::milliseconds wait);
// While set, every thread the library would start (the workers' threads,
// the login watch's) fails to start, as when
// the system has no resources left: Thread's constructor throws
// std::system_error. No export reaches it.
void SetThreadStartsFailForTesting(bool fail);
bool ThreadStartsFailForTesting();
// Replaces the ANSI code page read from the system; 0 restores it.
void SetAnsiCodePageForTesting(unsigned codePage);
#if !defined(_WIN32)
// Points the adapter list at a fake /sys/class/net tree; empty restores it.
void SetSysfsNetRootForTesting(const std::string& root);
#endif

}  // namespace orvu::platform

#endif  // ORVU_PLATFORM_PLATFORM_H
