// Sets (or removes) one environment variable for a test and restores it.
#ifndef ORVU_TESTS_SCOPED_ENVIRONMENT_H
#define ORVU_TESTS_SCOPED_ENVIRONMENT_H

#include <optional>
#include <string>

namespace orvu::testing {

class ScopedEnvironment {
 public:
  // nullopt removes the variable.
  ScopedEnvironment(std::string name, const std::optional<std::string>& value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace orvu::testing

#endif
