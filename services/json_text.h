// JSON answers built with cJSON.
#ifndef ORVU_SERVICES_JSON_TEXT_H
#define ORVU_SERVICES_JSON_TEXT_H

#include <cjson/cJSON.h>

#include <memory>
#include <string>

#include "services/routes.h"

namespace orvu::services {

struct JsonFree {
  void operator()(cJSON* item) const { cJSON_Delete(item); }
};
using Json = std::unique_ptr<cJSON, JsonFree>;

// The unformatted text of the value.
std::string PrintJson(const Json& value);
// A 200 answer carrying the value.
Answer JsonAnswer(const Json& value);

}  // namespace orvu::services

#endif
