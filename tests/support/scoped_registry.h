// Test stand-ins for what the library reads from the machine: the registry
// (a .reg file under a temporary XDG_CONFIG_HOME) and the network adapters
// (a fake /sys/class/net tree). Both are undone when the object goes.
#ifndef ORVU_TESTS_SCOPED_REGISTRY_H
#define ORVU_TESTS_SCOPED_REGISTRY_H

#include <filesystem>
#include <string>

namespace orvu::testing {

// A temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Points XDG_CONFIG_HOME at a temporary folder whose registry stand-in
// holds `regText` (the registry editor's format, "[key]" and "name"="value"
// lines). An empty text leaves no file at all.
class ScopedRegistry {
 public:
  explicit ScopedRegistry(const std::string& regText = "");
  ~ScopedRegistry();
  ScopedRegistry(const ScopedRegistry&) = delete;
  ScopedRegistry& operator=(const ScopedRegistry&) = delete;
  // Replaces the file's content (raw bytes, for BOM and encoding cases).
  void Write(const std::string& bytes) const;

 private:
  TempDir dir_;
  std::string previous_;
  bool hadPrevious_ = false;
};

// A fake /sys/class/net tree that the adapter list reads instead of the
// real one.
class FakeSysfsNet {
 public:
  enum class Bus { None, Pci, Usb, Other };
  FakeSysfsNet();
  ~FakeSysfsNet();
  FakeSysfsNet(const FakeSysfsNet&) = delete;
  FakeSysfsNet& operator=(const FakeSysfsNet&) = delete;
  // `address` as sysfs writes it ("00:1a:2b:3c:4d:5e"); `otherBus` names
  // the subsystem for Bus::Other. Type 772 marks a loopback interface.
  void Add(const std::string& name, int ifindex, const std::string& address, Bus bus,
           const std::string& otherBus = "", int type = 1);

 private:
  TempDir dir_;
};

}  // namespace orvu::testing

#endif
