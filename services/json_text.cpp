/*
 * Prints cJSON values and wraps them as 200 answers.
 */
#include "services/json_text.h"

namespace orvu::services {

std::string PrintJson(const Json& value) {
  char* text = cJSON_PrintUnformatted(value.get());
  if (!text) return "{}";
  std::string out(text);
  // cJSON allocated this text, so cJSON must free it.
  cJSON_free(text);
  return out;
}

Answer JsonAnswer(const Json& value) {
  return Answer{200, PrintJson(value), "application/json; charset=utf-8"};
}

}  // namespace orvu::services
