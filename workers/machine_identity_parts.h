// Two parts of the machine identity on their own, for the checks and
// benchmarks that look at one part. The library reads them only through
// GetMachineIdentity and GetMachineFields (machine_identity.h).
#ifndef ORVU_WORKERS_MACHINE_IDENTITY_PARTS_H
#define ORVU_WORKERS_MACHINE_IDENTITY_PARTS_H

#include <string>

namespace orvu {

std::string GetOsText();  // "os" under HKCU\Software\Devazed, default "Windows7"
// The adapter's device sits on the PCI bus (its instance id starts "PCI\").
bool IsPhysicalAdapter(const std::string& adapterName);

}  // namespace orvu

#endif
