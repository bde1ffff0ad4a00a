// The parsed form of the services' JSON answers (cJSON) and the value
// conventions every reader shares.
#ifndef ORVU_DATA_JSON_TREE_H
#define ORVU_DATA_JSON_TREE_H

#include <cjson/cJSON.h>

#include <cstdint>
#include <string>

#include "codec/free_with.h"

namespace orvu {

using JsonTree = OwnedBy<cJSON, cJSON_Delete>;

// Parses up to the text's first zero byte, skipping leading white space and
// ignoring whatever follows the first complete value; null when the text
// is not JSON.
JsonTree ParseJson(const std::string& text);

// True when the node stands under exactly this name in its parent object
// (byte for byte, case-sensitive). Array elements and the root have no name.
bool HasName(const cJSON& node, const char* name);

// The integer view of a node: a number truncated toward zero and clamped to
// the signed 32-bit range, 1 for true, 0 for everything else.
std::int32_t IntegerValue(const cJSON& node);

// The string value of a string node; nullptr for any other node.
const char* StringValue(const cJSON& node);

}  // namespace orvu

#endif
