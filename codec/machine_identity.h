// The machine identifier (`mid`) and the system name (`os`).
#ifndef ORVU_CODEC_MACHINE_IDENTITY_H
#define ORVU_CODEC_MACHINE_IDENTITY_H

#include <string>

namespace orvu {

std::string GetOsText();        // "os" under HKCU\Software\Devazed, default "Windows7"
std::string ReadMacOverride();  // "smac" under HKCU\Software\devazed\cfg, may be empty
bool IsPhysicalAdapter(const std::string& adapterName);
std::string GetMachineId();     // 32 lower-case hex digits

}  // namespace orvu

#endif
