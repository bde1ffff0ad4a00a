// The read-only registry stand-in on Linux: a file in the registry
// editor's .reg format at $XDG_CONFIG_HOME/orvumember/registry.reg
// (~/.config when the variable is unset). A missing file is an empty
// registry. Key paths and value names compare without regard to case, as
// on Windows. String values are taken as the bytes the file holds (UTF-16
// files are read as UTF-8). Only a regular file of at most 1 MiB is read;
// anything else counts as absent.

#include "platform/code_pages.h"
#include "platform/registry.h"
#include "platform/posix/xdg_dirs.h"
#include "platform/posix/small_files.h"
#include "platform/posix/utf16le.h"

namespace orvu::platform {
namespace {

constexpr std::size_t kValueBufferBytes = 260;
constexpr std::size_t kMaxFileBytes = 1024 * 1024;

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string RegistryFilePath() {
  const std::optional<std::string> base = XdgBaseDir("XDG_CONFIG_HOME", ".config");
  return base ? *base + "/orvumember/registry.reg" : std::string();
}

std::string ReadFileText(const std::string& path) {
  std::string bytes = posix::ReadRegularFile(path, kMaxFileBytes).value_or("");
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    const WideText wide = posix::FromUtf16LeBytes(std::string_view(bytes).substr(2));
    return WideToMultiByte(kCodePageUtf8, wide.data(), wide.size());
  }
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  return bytes;
}

std::string RootName(RegistryRoot root) {
  return root == RegistryRoot::CurrentUser ? "hkey_current_user" : "hkey_local_machine";
}

std::string NormalizeSection(std::string section) {
  section = Lower(std::move(section));
  if (section.rfind("hkcu\\", 0) == 0) section = "hkey_current_user" + section.substr(4);
  if (section.rfind("hklm\\", 0) == 0) section = "hkey_local_machine" + section.substr(4);
  while (!section.empty() && section.back() == '\\') section.pop_back();
  return section;
}

// Reads a quoted text starting at `pos` (at the opening quote); returns the
// position after the closing quote, or npos when the text is malformed.
std::size_t ReadQuoted(const std::string& line, std::size_t pos, std::string& out) {
  if (pos >= line.size() || line[pos] != '"') return std::string::npos;
  for (std::size_t i = pos + 1; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      out.push_back(line[++i]);
    } else if (line[i] == '"') {
      return i + 1;
    } else {
      out.push_back(line[i]);
    }
  }
  return std::string::npos;
}

// The value in the registry file's text, as a read into the 260-byte
// buffer gives it.
std::optional<std::string> FindValue(const std::string& text, RegistryRoot root,
                                     const std::string& keyPath, const std::string& valueName) {
  if (text.empty()) return std::nullopt;
  const std::string wantedKey = NormalizeSection(RootName(root) + "\\" + keyPath);
  const std::string wantedValue = Lower(valueName);
  bool inKey = false;
  std::optional<std::string> found;
  for (std::size_t next = 0; next < text.size();) {
    std::size_t lineEnd = text.find('\n', next);
    if (lineEnd == std::string::npos) lineEnd = text.size();
    std::string line = text.substr(next, lineEnd - next);
    next = lineEnd + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) continue;
    if (line[start] == '[') {
      const std::size_t end = line.rfind(']');
      inKey = end != std::string::npos && end > start &&
              NormalizeSection(line.substr(start + 1, end - start - 1)) == wantedKey;
      continue;
    }
    if (!inKey) continue;
    std::string name;
    std::size_t pos;
    if (line[start] == '@') {
      pos = start + 1;
    } else {
      pos = ReadQuoted(line, start, name);
      if (pos == std::string::npos) continue;
    }
    if (Lower(name) != wantedValue) continue;
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    if (pos >= line.size() || line[pos] != '=') continue;
    ++pos;
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    std::string value;
    if (ReadQuoted(line, pos, value) == std::string::npos) {
      found.reset();  // not a string value: the narrow read fails
      continue;
    }
    found = std::move(value);  // a later entry replaces an earlier one
  }
  if (!found) return std::nullopt;
  // The value and its terminating zero must fit the 260-byte buffer.
  if (found->size() + 1 > kValueBufferBytes) return std::nullopt;
  found->resize(std::string(found->c_str()).size());
  return found;
}

}  // namespace

std::optional<std::string> ReadRegistryString(RegistryRoot root, const std::string& keyPath,
                                              const std::string& valueName) {
  return ReadRegistryStrings({{root, keyPath, valueName}}).front();
}

std::vector<std::optional<std::string>> ReadRegistryStrings(
    const std::vector<RegistryValueName>& values) {
  const std::string path = RegistryFilePath();
  const std::string text = path.empty() ? std::string() : ReadFileText(path);
  std::vector<std::optional<std::string>> found;
  found.reserve(values.size());
  for (const auto& value : values) {
    found.push_back(FindValue(text, value.root, value.keyPath, value.valueName));
  }
  return found;
}

}  // namespace orvu::platform
