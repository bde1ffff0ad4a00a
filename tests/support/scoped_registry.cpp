/*
 * Builds temporary folders and fills them with files and links that stand in for machine state.
 * The registry object redirects an environment variable, and the adapter object redirects a test
 * switch, each to a TempDir it owns. Destructor bodies run before members are destroyed, so the
 * redirection is undone while the folder still exists. Both settings are process-wide, so two live
 * objects of the same kind would interfere.
 */
#include "tests/support/scoped_registry.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

#include "platform/test_control.h"

namespace orvu::testing {
namespace fs = std::filesystem;

namespace {

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

TempDir::TempDir() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate =
        fs::temp_directory_path() / ("orvu-test-" + std::to_string(random()) + std::to_string(attempt));
    // create_directory returns false when the name is already taken, which leads to another
    // attempt; other errors throw.
    if (fs::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
  // The error_code overload reports a failed removal without throwing out of the destructor.
  std::error_code error;
  fs::remove_all(path_, error);
}

ScopedRegistry::ScopedRegistry(const std::string& regText) {
  // The value is copied before setenv can invalidate the pointer; the flag tells a variable set to
  // empty from one that was unset.
  if (const char* previous = std::getenv("XDG_CONFIG_HOME")) {
    previous_ = previous;
    hadPrevious_ = true;
  }
  setenv("XDG_CONFIG_HOME", dir_.Path().c_str(), 1);
  if (!regText.empty()) Write("Windows Registry Editor Version 5.00\n\n" + regText);
}

ScopedRegistry::~ScopedRegistry() {
  if (hadPrevious_) {
    setenv("XDG_CONFIG_HOME", previous_.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

void ScopedRegistry::Write(const std::string& bytes) const {
  WriteFile(dir_.Path() / "orvumember" / "registry.reg", bytes);
}

FakeSysfsNet::FakeSysfsNet() {
  fs::create_directories(dir_.Path() / "class" / "net");
  platform::SetTestSwitch(platform::TestSwitch::AdapterTree, (dir_.Path() / "class" / "net").string());
}

FakeSysfsNet::~FakeSysfsNet() { platform::SetTestSwitch(platform::TestSwitch::AdapterTree, ""); }

void FakeSysfsNet::Add(const std::string& name, int ifindex, const std::string& address, Bus bus,
                       const std::string& otherBus, int type) {
  const fs::path dir = dir_.Path() / "class" / "net" / name;
  WriteFile(dir / "type", std::to_string(type) + "\n");
  WriteFile(dir / "ifindex", std::to_string(ifindex) + "\n");
  WriteFile(dir / "address", address + "\n");
  // An adapter without a bus gets its three attribute files but no device link.
  if (bus == Bus::None) return;
  const std::string busName = bus == Bus::Pci ? "pci" : bus == Bus::Usb ? "usb" : otherBus;
  // With ifindex 3 the device folder is "0000:00:3.0". Adapters on a bus need distinct indexes,
  // because making the "subsystem" link a second time throws.
  const fs::path device = dir_.Path() / "devices" / ("0000:00:" + std::to_string(ifindex) + ".0");
  fs::create_directories(device);
  fs::create_directories(dir_.Path() / "bus" / busName);
  // The bus name can be read from the last part of this link's target, such as "pci" in bus/pci.
  fs::create_directory_symlink(dir_.Path() / "bus" / busName, device / "subsystem");
  fs::create_directory_symlink(device, dir / "device");
}

}  // namespace orvu::testing
