// The machine identifier and its sources, for support cases. The only part
// of the tool built from the library's own code rather than its exports:
// no export tells what the identifier is derived from.
#include "workers/machine_identity.h"
#include "tools/orvu/commands.h"
#include "tools/orvu/exit_codes.h"

namespace orvu::tool {

int RunMachineId(Context& context, Arguments& arguments) {
  arguments.Finish();
  const MachineIdentity identity = GetMachineIdentity();
  const std::string mid = GetMachineId();

  Json object = JsonObject("machine-id");
  cJSON* o = object.get();
  cJSON_AddStringToObject(o, "mid", mid.c_str());
  cJSON_AddStringToObject(o, "identityText", identity.identityText.c_str());
  cJSON_AddStringToObject(o, "smac", identity.macOverride.c_str());
  cJSON_AddStringToObject(o, "adapter", identity.adapterName.c_str());
  cJSON_AddStringToObject(o, "address", identity.addressText.c_str());
  cJSON_AddStringToObject(o, "os", identity.osText.c_str());

  std::string text = "mid: " + mid + "\nidentity text: " + identity.identityText + "\n";
  if (!identity.macOverride.empty()) {
    text += "  from the override \"smac\" (HKCU\\Software\\devazed\\cfg)\n";
  } else {
    text += identity.adapterName.empty()
                ? "  no physical adapter: the system name alone\n"
                : "  adapter " + identity.adapterName + ", address " + identity.addressText + "\n";
    text += "  system name \"os\" (HKCU\\Software\\Devazed, default Windows7): " + identity.osText +
            "\n";
  }
  context.output.PrintResult(object, text);
  return kExitOk;
}

}  // namespace orvu::tool
