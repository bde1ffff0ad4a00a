// Command-line parsing: options (`--name value`, `--name=value`, flags)
// anywhere among the arguments, positionals in order, and a clear error for
// whatever is missing, malformed or left over.
#ifndef ORVU_TOOL_ARGUMENTS_H
#define ORVU_TOOL_ARGUMENTS_H

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvu::tool {

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Arguments {
 public:
  explicit Arguments(std::vector<std::string> tokens);

  bool Flag(std::string_view name);
  std::optional<std::string> Option(std::string_view name);
  std::vector<std::string> Repeated(std::string_view name);
  // The next positional argument; `what` names it in the error.
  std::string Required(std::string_view what);
  std::optional<std::string> Optional();
  // Fails on anything not taken yet.
  void Finish();

 private:
  std::optional<std::string> TakeOption(std::string_view name);

  std::vector<std::string> tokens_;
  std::vector<bool> taken_;
  std::size_t endOfOptions_;  // index of "--", or the size
};

// Number parsing for option values; throws UsageError naming the option.
unsigned long ParseUnsigned(const std::string& text, std::string_view what, unsigned long maximum);
double ParseSeconds(const std::string& text, std::string_view what);

}  // namespace orvu::tool

#endif
