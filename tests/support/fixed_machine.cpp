#include "tests/support/fixed_machine.h"

namespace orvu::testing {

FixedMachine::FixedMachine()
    : registry_("[HKEY_CURRENT_USER\\Software\\Devazed]\n\"os\"=\"" + std::string(kFixedOsText) +
                "\"\n") {
  adapters_.Add("eth0", 2, "00:1a:2b:3c:4d:5e", FakeSysfsNet::Bus::Pci);
}

}  // namespace orvu::testing
