/*
 * Gives each service its path name and looks up request parameters by scanning the fields in
 * order, matching names exactly.
 */
#include "services/exchange.h"

namespace orvu::services {

const char* ServiceName(Service service) {
  switch (service) {
    case Service::Passport:
      return "passport";
    case Service::Pay:
      return "pay";
    case Service::Reader:
      return "reader";
  }
  return "";
}

bool ReceivedRequest::Has(const std::string& name) const {
  for (const Field& field : fields) {
    if (field.name == name) return true;
  }
  return false;
}

// Has tells an absent field from an empty one. With a=1 and then a=2, this gives "1".
std::string ReceivedRequest::Value(const std::string& name) const {
  for (const Field& field : fields) {
    if (field.name == name) return field.value;
  }
  return {};
}

}  // namespace orvu::services
