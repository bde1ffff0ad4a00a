// Small HTML pages for the browser the host shows the services in.
#ifndef ORVU_SERVICES_PAGES_H
#define ORVU_SERVICES_PAGES_H

#include <string>

#include "services/routes.h"

namespace orvu::services {

std::string HtmlEscape(const std::string& text);
// A whole UTF-8 page around `bodyHtml` (already escaped).
Answer HtmlAnswer(int status, const std::string& title, const std::string& bodyHtml);
// The page a hand-off address shows: the result is in the address itself,
// the host takes it from there; a browser of its own may close the window.
Answer HandOffPage(const std::string& title, const std::string& message);

}  // namespace orvu::services

#endif
