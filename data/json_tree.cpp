/*
 * Wraps cJSON parsing and reads single nodes by shared rules, so callers get a default value
 * instead of a type error.
 */
#include "data/json_tree.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace orvu {

JsonTree ParseJson(const std::string& text) { return JsonTree(cJSON_Parse(text.c_str())); }

bool HasName(const cJSON& node, const char* name) {
  return node.string != nullptr && std::strcmp(node.string, name) == 0;
}

std::int32_t IntegerValue(const cJSON& node) {
  if (cJSON_IsTrue(&node)) return 1;
  if (!cJSON_IsNumber(&node)) return 0;
  const double number = node.valuedouble;
  // NaN fails both range tests below and would reach the cast, which is undefined for it.
  if (std::isnan(number)) return 0;
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  if (number <= kMin) return kMin;
  if (number >= kMax) return kMax;
  return static_cast<std::int32_t>(number);  // truncates toward zero
}

// The pointer belongs to the node and dies with its tree.
const char* StringValue(const cJSON& node) {
  return cJSON_IsString(&node) ? node.valuestring : nullptr;
}

}  // namespace orvu
