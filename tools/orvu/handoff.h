// The browser hand-off: an address that the host's browser reached, given to
// NetSDK_GetUrl, and the kind and "<?>" payload it returns.
#ifndef ORVU_TOOL_HANDOFF_H
#define ORVU_TOOL_HANDOFF_H

#include <string>
#include <utility>
#include <vector>

#include "tools/orvu/output.h"
#include "tools/orvu/session.h"

namespace orvu::tool {

struct HandOff {
  int kind = MSG_BROWSER_NONE;
  std::string payload;              // UTF-8
  std::vector<std::string> fields;  // split with NetSDK_GetUp_ParamsW
  std::vector<std::pair<std::string, std::string>> named;

  bool IsLogin() const { return kind == MSG_BROWSER_QQ_LOGIN || kind == MSG_BROWSER_WEIXIN_LOGIN; }
  bool IsError() const { return IsLogin() && payload == "user_error"; }
};

std::string BrowserKindName(int kind);

// Calls NetSDK_GetUrl (which may download the account's picture) while the
// window keeps pumping, and splits the payload.
HandOff ClassifyAddress(HostSession& session, const std::string& address);
void PrintHandOff(Output& output, const std::string& address, const HandOff& handOff);

}  // namespace orvu::tool

#endif
