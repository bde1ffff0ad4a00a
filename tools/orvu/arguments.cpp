/*
 * Parses a command line by letting callers claim tokens one at a time, with a parallel list of
 * marks recording what has been claimed. Callers take flags and options first, then positionals,
 * and call Finish last. That order matters because an unclaimed token that starts with a dash
 * counts as an unknown option once positionals are read. Mistakes surface as UsageError, and the
 * number parsers at the end use the same error.
 */
#include "tools/orvu/arguments.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace orvu::tool {

// taken_ and endOfOptions_ read the size of tokens_ after the move into it, so tokens_ has to stay
// the first of the three members. The "--" token is marked taken and so never shows up as a
// positional.
Arguments::Arguments(std::vector<std::string> tokens)
    : tokens_(std::move(tokens)), taken_(tokens_.size(), false), endOfOptions_(tokens_.size()) {
  for (std::size_t i = 0; i < tokens_.size(); ++i) {
    if (tokens_[i] == "--") {
      endOfOptions_ = i;
      taken_[i] = true;
      break;
    }
  }
}

// Scans on after a match, so a repeated flag is claimed whole and accepted.
bool Arguments::Flag(std::string_view name) {
  bool found = false;
  for (std::size_t i = 0; i < endOfOptions_; ++i) {
    if (taken_[i]) continue;
    if (tokens_[i] == name) {
      taken_[i] = true;
      found = true;
    } else if (tokens_[i].starts_with(std::string(name) + "=")) {
      throw UsageError(std::string(name) + " takes no value");
    }
  }
  return found;
}

std::optional<std::string> Arguments::TakeOption(std::string_view name) {
  const std::string prefix = std::string(name) + "=";
  for (std::size_t i = 0; i < endOfOptions_; ++i) {
    if (taken_[i]) continue;
    if (tokens_[i].starts_with(prefix)) {
      taken_[i] = true;
      return tokens_[i].substr(prefix.size());
    }
    if (tokens_[i] == name) {
      taken_[i] = true;
      // The value may itself start with a dash. An error follows when the name is the last token
      // before "--" or an earlier call has claimed the next one.
      if (i + 1 >= endOfOptions_ || taken_[i + 1]) {
        throw UsageError(std::string(name) + " needs a value");
      }
      taken_[i + 1] = true;
      return tokens_[i + 1];
    }
  }
  return std::nullopt;
}

std::optional<std::string> Arguments::Option(std::string_view name) {
  auto value = TakeOption(name);
  // The first call claimed its tokens, so a second hit means a duplicate.
  if (value && TakeOption(name)) throw UsageError(std::string(name) + " given twice");
  return value;
}

std::vector<std::string> Arguments::Repeated(std::string_view name) {
  std::vector<std::string> values;
  while (auto value = TakeOption(name)) values.push_back(std::move(*value));
  return values;
}

std::optional<std::string> Arguments::Optional() {
  for (std::size_t i = 0; i < tokens_.size(); ++i) {
    if (taken_[i]) continue;
    // A lone "-" passes as a positional, and so does "-x" after "--".
    if (i < endOfOptions_ && tokens_[i].size() > 1 && tokens_[i][0] == '-') {
      throw UsageError("unknown option " + tokens_[i]);
    }
    taken_[i] = true;
    return tokens_[i];
  }
  return std::nullopt;
}

std::string Arguments::Required(std::string_view what) {
  auto value = Optional();
  if (!value) throw UsageError("missing " + std::string(what));
  return *value;
}

void Arguments::Finish() {
  for (std::size_t i = 0; i < tokens_.size(); ++i) {
    if (taken_[i]) continue;
    if (i < endOfOptions_ && tokens_[i].size() > 1 && tokens_[i][0] == '-') {
      throw UsageError("unknown option " + tokens_[i]);
    }
    throw UsageError("unexpected argument '" + tokens_[i] + "'");
  }
}

unsigned long ParseUnsigned(const std::string& text, std::string_view what, unsigned long maximum) {
  char* end = nullptr;
  errno = 0;
  const unsigned long value = std::strtoul(text.c_str(), &end, 10);
  // strtoul accepts a sign and would turn "-1" into a huge value, so signs are refused by hand.
  // The end pointer catches "12x", and errno catches numbers too large for the type.
  if (text.empty() || text[0] == '-' || text[0] == '+' || *end != '\0' || errno == ERANGE ||
      value > maximum) {
    throw UsageError(std::string(what) + " must be a whole number from 0 to " +
                     std::to_string(maximum) + ", not '" + text + "'");
  }
  return value;
}

double ParseSeconds(const std::string& text, std::string_view what) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // Accepts fractions such as "1.5", up to one day. The isfinite test is needed because strtod
  // also parses "inf" and "nan".
  if (text.empty() || *end != '\0' || !std::isfinite(value) || value <= 0 || value > 86400) {
    throw UsageError(std::string(what) + " must be a number of seconds above 0, not '" + text +
                     "'");
  }
  return value;
}

}  // namespace orvu::tool
