// The registry stand-in over any file content: a value read is a text of
// at most 259 bytes without a zero byte, whatever the file holds.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/registry.h"

namespace {

std::filesystem::path& RegistryFile() {
  static std::filesystem::path file;
  return file;
}

}  // namespace

// The stand-in's folder goes under TMPDIR (scripts/fuzz.sh names a scratch
// folder that it removes); a libFuzzer run ends without destructors.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && base[0] == '/' ? base : "/tmp") + "/orvu-registry-fuzz-XXXXXX";
  char* folder = mkdtemp(pattern.data());
  if (!folder) std::abort();
  setenv("XDG_CONFIG_HOME", folder, 1);
  std::filesystem::create_directories(std::filesystem::path(folder) / "orvumember");
  RegistryFile() = std::filesystem::path(folder) / "orvumember" / "registry.reg";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(RegistryFile().c_str(), "wb");
  if (!file) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
  using orvu::platform::RegistryRoot;
  const struct {
    RegistryRoot root;
    const char* key;
    const char* value;
  } reads[] = {
      {RegistryRoot::CurrentUser, "Software\\Devazed", "os"},
      {RegistryRoot::CurrentUser, "Software\\devazed\\cfg", "smac"},
      {RegistryRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage", "ACP"},
  };
  for (const auto& read : reads) {
    const std::optional<std::string> value =
        orvu::platform::ReadRegistryString(read.root, read.key, read.value);
    if (value && (value->size() > 259 || value->find('\0') != std::string::npos)) std::abort();
  }
  return 0;
}
