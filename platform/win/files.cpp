// Files and folders through the shell and the kernel, all by wide path.
#include "platform/win/win32.h"  // first: the headers below need it
#include <shlobj.h>
#include <shlwapi.h>

#include <array>
#include <cstdio>

#include "platform/files.h"

namespace orvu::platform {
namespace {

HANDLE ToHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
// CreateFileW reports failure with this value, not null, so it marks a ReadOnlyFile that owns
// nothing.
const std::intptr_t kNoFile = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);

}  // namespace

NetChar PathSeparator() { return L'\\'; }

std::optional<WideText> AppDataFolder() {
  std::array<wchar_t, MAX_PATH> folder{};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT,
                              folder.data()))) {
    return std::nullopt;
  }
  // Trailing backslashes are dropped, so "C:\Data\" gives "C:\Data"; the size check keeps a lone
  // "\".
  WideText path(folder.data());
  while (path.size() > 1 && path.back() == L'\\') path.pop_back();
  if (path.empty()) return std::nullopt;
  return path;
}

// True for a folder as well as for a file.
bool PathExists(const WideText& path) { return PathFileExistsW(path.c_str()) != FALSE; }

// Creates only the last folder of the path; a missing parent or an existing folder gives false.
bool CreateDirectoryOnce(const WideText& path) {
  return CreateDirectoryW(path.c_str(), nullptr) != FALSE;
}

// Replaces an existing file; without MOVEFILE_COPY_ALLOWED a move to another volume fails.
bool RenameOver(const WideText& from, const WideText& to) {
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

bool RemoveFile(const WideText& path) { return DeleteFileW(path.c_str()) != FALSE; }

void FileCloser::operator()(std::FILE* file) const {
  if (file) std::fclose(file);
}

StdioFile OpenStdioFile(const WideText& path, const char* mode) {
  WideText wideMode;
  for (const char* c = mode; *c != 0; ++c) wideMode.push_back(static_cast<wchar_t>(*c));
  return StdioFile(_wfopen(path.c_str(), wideMode.c_str()));
}

// Leaves the position at the end of the file, so a caller that reads next must seek back.
std::int64_t StdioFileSize(std::FILE* file) {
  if (file == nullptr || _fseeki64(file, 0, SEEK_END) != 0) return -1;
  return _ftelli64(file);
}

std::optional<ReadOnlyFile> ReadOnlyFile::Open(const WideText& path) {
  // Sharing only reads makes the open fail while another handle has write access, and keeps
  // writers and deletion out until this handle closes.
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  return ReadOnlyFile(reinterpret_cast<std::intptr_t>(file));
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept : handle_(other.handle_) {
  // The source gives up the handle, or both destructors would close it.
  other.handle_ = kNoFile;
}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
  if (this != &other) {
    if (handle_ != kNoFile) CloseHandle(ToHandle(handle_));
    handle_ = other.handle_;
    other.handle_ = kNoFile;
  }
  return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
  if (handle_ != kNoFile) CloseHandle(ToHandle(handle_));
}

std::size_t ReadOnlyFile::Read(void* buffer, std::size_t size) {
  DWORD got = 0;
  // A failed read gives 0, just like the end of the file.
  if (!ReadFile(ToHandle(handle_), buffer, static_cast<DWORD>(size), &got, nullptr)) return 0;
  return got;
}

}  // namespace orvu::platform
