// Files for the host's scenarios: a scratch folder of its own, files of
// known bytes, and reading a folder that the services write.
#ifndef ORVU_TESTS_WIN32_TEST_FILES_H
#define ORVU_TESTS_WIN32_TEST_FILES_H

#include <string>
#include <vector>

namespace orvu::win32test {

// A new empty folder under the system's temporary folder.
std::wstring MakeScratchFolder(const std::wstring& name);
// `size` bytes of a pattern that depends on `seed`.
std::string PatternBytes(std::size_t size, unsigned seed);
bool WriteWholeFile(const std::wstring& path, const std::string& bytes);
bool ReadWholeFile(const std::wstring& path, std::string& bytes);
// The contents of every plain file in a folder.
std::vector<std::string> FolderContents(const std::wstring& folder);
std::size_t FolderFileCount(const std::wstring& folder);
bool FileExists(const std::wstring& path);

}  // namespace orvu::win32test

#endif  // ORVU_TESTS_WIN32_TEST_FILES_H
