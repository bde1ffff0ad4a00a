/*
 * Holds the one log target and switches it on and off. Configuring first closes the old target,
 * then opens the new one under the sink's lock and raises the level last; closing writes its final
 * line, lowers the level and then lets the stream go. A line that passed the level test just
 * before a close finds a null stream and is dropped.
 */
#include "diag/log_sink.h"

#include <cstdio>
#include <mutex>

#include "diag/log.h"
#include "diag/log_line.h"
#include "platform/code_pages.h"
#include "platform/environment.h"
#include "platform/files.h"

namespace orvu::diag {
namespace detail {

std::atomic<int> g_level{static_cast<int>(Level::Off)};

}  // namespace detail

namespace {

struct Sink {
  std::mutex lock;
  platform::StdioFile file;  // a file of our own, or
  std::FILE* out = nullptr;  // the stream written to (the file's or stderr)
  FieldNames queryFieldNames;
};

// Never destroyed: worker threads of a host that left main without
// NetSDK_CleanUp may still log while the exit handlers run.
Sink& TheSink() {
  static Sink* sink = new Sink;
  return *sink;
}

// A missing or empty setting means info; an unknown name gives nullopt, so that ConfigureLog can
// take info and still note the bad setting in the log.
std::optional<Level> ParseLevel(const std::optional<std::string>& name) {
  if (!name || name->empty() || *name == "info") return Level::Info;
  if (*name == "error") return Level::Error;
  if (*name == "debug") return Level::Debug;
  return std::nullopt;
}

}  // namespace

namespace detail {

void WriteLine(std::string_view line) {
  Sink& sink = TheSink();
  std::lock_guard<std::mutex> hold(sink.lock);
  if (sink.out == nullptr) return;  // closed meanwhile
  std::fwrite(line.data(), 1, line.size(), sink.out);
  std::fflush(sink.out);
}

FieldNames QueryFieldNames() {
  Sink& sink = TheSink();
  std::lock_guard<std::mutex> hold(sink.lock);
  return sink.queryFieldNames;
}

}  // namespace detail

void ConfigureLog(const std::optional<platform::WideText>& target,
                  const std::optional<std::string>& level, FieldNames queryFieldNames) {
  CloseLog();
  if (!target || target->empty()) return;
  const std::optional<Level> parsed = ParseLevel(level);
  {
    // The block ends the lock before the opening line is written: WriteLine takes the same mutex,
    // which is not recursive.
    Sink& sink = TheSink();
    std::lock_guard<std::mutex> hold(sink.lock);
    sink.queryFieldNames = queryFieldNames;
    if (*target == NETSDK_TEXT("stderr")) {
      sink.out = stderr;
    } else {
      // Append mode keeps what earlier runs wrote.
      sink.file = platform::OpenStdioFile(*target, "ab");
      sink.out = sink.file.get();
    }
    if (sink.out == nullptr) {
      // Asked for a log and not getting one deserves a word where a
      // developer looks.
      std::fputs("OrvuMember: cannot open the file that ORVUMEMBER_LOG names; no log\n", stderr);
      // CloseLog has left the level at Off, so it stays there.
      return;
    }
  }
  detail::g_level.store(static_cast<int>(parsed.value_or(Level::Info)), std::memory_order_relaxed);
  LogLine opened(LogLine::AboutTheLog{}, "log-opened");
  opened.Name("level", parsed == Level::Debug   ? Literal("debug")
                       : parsed == Level::Error ? Literal("error")
                                                : Literal("info"));
  if (!parsed) opened.Word("unknown-level-setting-taken-as-info");
}

void ConfigureLogFromEnvironment(FieldNames queryFieldNames) {
  const std::optional<platform::WideText> level =
      platform::EnvironmentVariable("ORVUMEMBER_LOG_LEVEL");
  std::optional<std::string> levelName;
  if (level) {
    levelName = platform::WideToMultiByte(platform::kCodePageUtf8, level->data(), level->size());
  }
  ConfigureLog(platform::EnvironmentVariable("ORVUMEMBER_LOG"), levelName, queryFieldNames);
}

void CloseLog() {
  // The temporary ends with this statement, so its line goes out while the target is still open.
  LogLine(LogLine::AboutTheLog{}, "log-closed");
  detail::g_level.store(static_cast<int>(Level::Off), std::memory_order_relaxed);
  Sink& sink = TheSink();
  std::lock_guard<std::mutex> hold(sink.lock);
  if (sink.out) std::fflush(sink.out);
  // Cleared before the file is let go, as it may point to that file; for stderr there is no file
  // to close.
  sink.out = nullptr;
  sink.file.reset();
}

}  // namespace orvu::diag
