// A machine whose identity the tests know in advance: one PCI adapter in a
// fake adapter tree and the system name "Windows10" in the registry
// stand-in, so that the identifier the library sends is fixed bytes.
#ifndef ORVU_TESTS_FIXED_MACHINE_H
#define ORVU_TESTS_FIXED_MACHINE_H

#include <string>

#include "tests/support/scoped_registry.h"

namespace orvu::testing {

// The adapter's address 00:1a:2b:3c:4d:5e as the identity text writes it,
// followed by the system name.
inline constexpr char kFixedIdentityText[] = "001A2B3C4D5EWindows10";
// MD5 of kFixedIdentityText (`printf 001A2B3C4D5EWindows10 | openssl md5`).
inline constexpr char kFixedMachineId[] = "f9ae6e63b9b6eaa845c82df9a665e10d";
inline constexpr char kFixedOsText[] = "Windows10";

class FixedMachine {
 public:
  FixedMachine();
  FixedMachine(const FixedMachine&) = delete;
  FixedMachine& operator=(const FixedMachine&) = delete;

 private:
  FakeSysfsNet adapters_;
  ScopedRegistry registry_;
};

}  // namespace orvu::testing

#endif
