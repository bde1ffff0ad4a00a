// What the passport service should receive from the account worker and the
// login-status poll, written out field by field for the tests (on the
// FixedMachine that LibraryTest sets up).
#ifndef ORVU_TESTS_PASSPORT_EXPECTATIONS_H
#define ORVU_TESTS_PASSPORT_EXPECTATIONS_H

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/fixed_machine.h"
#include "tests/support/reference_services.h"

namespace orvu::testing {

// A parameter text in the clients' ANSI code page followed by the flag the
// service expects over its UTF-8 form.
inline std::string SignedQuery(const ReferenceServices& services, const std::string& ansiParams) {
  return ansiParams + services.Sign(services.Utf8FormOf(ansiParams));
}

inline std::string CommonAccountBlock(const std::string& account) {
  return std::string("mid=") + kFixedMachineId + "&os=" + kFixedOsText + "&email=" + account +
         "&ver=1.1&ch=tavrolink&";
}

inline std::string KeyParams(const std::string& account) {
  return std::string("mid=") + kFixedMachineId + "&email=" + account + "&";
}

inline std::string UserSessionParams(const std::string& userId) {
  return "userid=" + userId + "&mid=" + kFixedMachineId + "&log_type=1&";
}

// The paths of the requests, in the order they arrived.
inline std::vector<std::string> Paths(const std::vector<ReceivedRequest>& requests) {
  std::vector<std::string> paths;
  for (const ReceivedRequest& request : requests) paths.push_back(request.path);
  return paths;
}

inline std::vector<std::uint32_t> Numbers(const std::vector<RecordedMessage>& messages) {
  std::vector<std::uint32_t> numbers;
  for (const RecordedMessage& message : messages) numbers.push_back(message.number);
  return numbers;
}

}  // namespace orvu::testing

#endif
