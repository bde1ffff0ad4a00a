// The machine identifier (`mid`) and the system name (`os`).
#ifndef ORVU_WORKERS_MACHINE_IDENTITY_H
#define ORVU_WORKERS_MACHINE_IDENTITY_H

#include <string>

namespace orvu {

std::string GetMachineId();  // 32 lower-case hex digits

// What the machine identifier is derived from (support cases show it).
struct MachineIdentity {
  std::string macOverride;   // "smac"; when set, it alone is the identity text
  std::string adapterName;   // the first physical adapter; empty when none was found
  std::string addressText;   // its address as twelve upper-case hex digits
  std::string osText;        // the system name; empty when the override decides
  std::string identityText;  // what GetMachineId hashes
};
MachineIdentity GetMachineIdentity();

// The fields `mid` and `os` of one request, from one look at the registry.
struct MachineFields {
  std::string mid;
  std::string os;
};
MachineFields GetMachineFields();

}  // namespace orvu

#endif
