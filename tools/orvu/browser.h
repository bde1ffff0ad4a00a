// A browser stand-in for the pages the services show in the host's
// browser (QQ and WeChat sign-in, payment): it hands every address it
// reaches to NetSDK_GetUrl, as the host's browser does, and submits each
// page's form with its default values until an address carries a result.
#ifndef ORVU_TOOL_BROWSER_H
#define ORVU_TOOL_BROWSER_H

#include <map>
#include <string>

#include "tools/orvu/handoff.h"
#include "tools/orvu/session.h"

namespace orvu::tool {

struct BrowseResult {
  bool reached = false;  // an address that NetSDK_GetUrl took as a result
  std::string address;   // the last address reached
  HandOff handOff;
  std::string error;  // why the pages led nowhere
};

// Starts at `address`; `fields` replace the values of form fields by name.
BrowseResult CompletePages(HostSession& session, Output& output, const std::string& address,
                           const std::map<std::string, std::string>& fields = {});

}  // namespace orvu::tool

#endif
