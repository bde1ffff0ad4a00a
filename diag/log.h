// The diagnostic log: off unless the host's environment names a target.
// ORVUMEMBER_LOG is a file path (appended to) or "stderr";
// ORVUMEMBER_LOG_LEVEL is "error", "info" (the default) or "debug". The
// settings are read once per start-up (NetSDK_Init); while the log is off
// every log statement costs one relaxed load and a branch.
//
// What the log may hold is fixed by LogLine's interface: event and field
// names are compile-time literals, and the only texts taken at run time are
// reduced to what is safe (an address's path, libcurl's error text, the
// names and lengths of query fields), never a value.
#ifndef ORVU_DIAG_LOG_H
#define ORVU_DIAG_LOG_H

#include <atomic>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/wide_text.h"


namespace orvu::diag {

enum class Level : int { Off = 0, Error = 1, Info = 2, Debug = 3 };

namespace detail {
extern std::atomic<int> g_level;  // the level written up to; Off while no target is open
}  // namespace detail

// True when a line of `level` would be written.
inline bool Enabled(Level level) {
  return static_cast<int>(level) <= detail::g_level.load(std::memory_order_relaxed);
}

// The names of the query fields that debug lines may name (static
// storage: the list is kept, not copied).
using FieldNames = std::span<const std::string_view>;

// Reads ORVUMEMBER_LOG and ORVUMEMBER_LOG_LEVEL and opens (or closes) the
// log accordingly.
void ConfigureLogFromEnvironment(FieldNames queryFieldNames);

// The same with the settings given: `target` a path or "stderr" (nullopt or
// empty: off), `level` a level's name (nullopt: info).
void ConfigureLog(const std::optional<platform::WideText>& target,
                  const std::optional<std::string>& level, FieldNames queryFieldNames);

// Flushes and closes the log; it stays off until configured again.
void CloseLog();

}  // namespace orvu::diag

#endif
