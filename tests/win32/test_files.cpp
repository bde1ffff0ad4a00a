/*
 * Gives the scenarios real files to work on and reads back what ends up on disk. A scratch folder
 * is wiped and created again under a fixed name, so a second run starts without the first one's
 * leftovers. Test data is computed from a size and a seed, which lets a scenario rebuild the
 * expected bytes instead of keeping them. Both folder readers share one enumeration that passes
 * over subfolders.
 */
#include "test_files.h"

#include <windows.h>

#include <cstdio>
#include <memory>

namespace orvu::win32test {
namespace {

// unique_ptr skips its deleter for a null pointer, so a failed _wfopen never reaches fclose.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Works depth first, because RemoveDirectoryW refuses a folder that still has entries. For a
// missing folder the search finds nothing and the last call just fails.
void RemoveFolderTree(const std::wstring& folder) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      // Without this the recursion would enter the folder itself and its parent. In a do-while,
      // continue still evaluates the condition, so the search moves on.
      if (name == L"." || name == L"..") continue;
      const std::wstring path = folder + L"\\" + name;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveFolderTree(path);
      } else {
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(find, &entry));
    // An open search handle can keep the folder from being removed, so it closes first.
    FindClose(find);
  }
  RemoveDirectoryW(folder.c_str());
}

}  // namespace

std::wstring MakeScratchFolder(const std::wstring& name) {
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH, temp);
  // GetTempPathW ends its result with a backslash, so the name follows directly.
  std::wstring folder = std::wstring(temp) + L"orvu-host-" + name;
  RemoveFolderTree(folder);
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

std::string PatternBytes(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  // Unsigned arithmetic wraps, so the same size and seed repeat the same bytes. Seed 0 starts at
  // 1; the first step gives 0x41C67EA6, whose bits from 16 up yield the byte 0xC6.
  unsigned value = seed * 2654435761u + 1;
  for (char& byte : bytes) {
    value = value * 1103515245u + 12345u;
    byte = static_cast<char>(value >> 16);
  }
  return bytes;
}

bool WriteWholeFile(const std::wstring& path, const std::string& bytes) {
  File file(_wfopen(path.c_str(), L"wb"));
  return file && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
}

bool ReadWholeFile(const std::wstring& path, std::string& bytes) {
  File file(_wfopen(path.c_str(), L"rb"));
  if (!file) return false;
  bytes.clear();
  char buffer[65536];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes.append(buffer, got);
  return true;
}

// Calls `visit` with the name of every plain file in a folder.
template <typename Visit>
void ForEachFile(const std::wstring& folder, Visit visit) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) visit(std::wstring(entry.cFileName));
  } while (FindNextFileW(find, &entry));
  FindClose(find);
}

std::vector<std::string> FolderContents(const std::wstring& folder) {
  std::vector<std::string> contents;
  ForEachFile(folder, [&](const std::wstring& name) {
    std::string bytes;
    if (ReadWholeFile(folder + L"\\" + name, bytes)) contents.push_back(std::move(bytes));
  });
  return contents;
}

std::size_t FolderFileCount(const std::wstring& folder) {
  std::size_t count = 0;
  ForEachFile(folder, [&](const std::wstring&) { ++count; });
  return count;
}

bool FileExists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace orvu::win32test
