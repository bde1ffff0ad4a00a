/*
 * Builds the HTML answers. The hand-off page goes through the general page builder, which escapes
 * the title but inserts the body unchanged, so text placed in a body has to be escaped first.
 */
#include "services/pages.h"

namespace orvu::services {

std::string HtmlEscape(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      // With both quote characters replaced, the result also fits inside an attribute value quoted
      // either way.
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

Answer HtmlAnswer(int status, const std::string& title, const std::string& bodyHtml) {
  Answer answer;
  answer.status = status;
  answer.contentType = "text/html; charset=utf-8";
  answer.body = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + HtmlEscape(title) +
                "</title></head>\n<body>\n<h1>" + HtmlEscape(title) + "</h1>\n" + bodyHtml +
                "\n</body></html>\n";
  return answer;
}

Answer HandOffPage(const std::string& title, const std::string& message) {
  return HtmlAnswer(200, title,
                    "<p>" + HtmlEscape(message) + "</p>\n<p><a href=\"#user_close\">Close</a></p>");
}

}  // namespace orvu::services
