#include "diag/log_line.h"

#include <chrono>
#include <cstdio>

#include "diag/log_sink.h"
#include "diag/operation_scope.h"
#include "platform/threads.h"

namespace orvu::diag {
namespace {

// The labels are padded to five characters so that the columns after them line up.
const char* LevelName(Level level) {
  switch (level) {
    case Level::Error: return "error";
    case Level::Info: return "info ";
    case Level::Debug: return "debug";
    case Level::Off: break;
  }
  return "?    ";
}

// "2026-12-23T20:41:07.123Z": UTC, from the calendar arithmetic of <chrono>
// (no time-zone database or C library state involved).
void AppendUtcNow(std::string& text) {
  using namespace std::chrono;
  const auto now = time_point_cast<milliseconds>(system_clock::now());
  // Rounds down to midnight UTC; what is left of `now` is the time of day.
  const auto day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss<milliseconds> time{now - day};
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()),
                static_cast<int>(time.subseconds().count()));
  text += buffer;
}

// Keeps a text on one line and readable: printable ASCII stays, the rest
// is written as %XX. `quote` also escapes the quotation mark.
void AppendEscaped(std::string& text, std::string_view raw, bool quote) {
  static const char kHex[] = "0123456789ABCDEF";
  for (const char c : raw) {
    const auto byte = static_cast<unsigned char>(c);
    // "%" is escaped too, so an escape can't be confused with raw text. A space separates fields,
    // so it is escaped unless the value stands in quotes: "a b" becomes a%20b or stays as it is.
    if (byte < 0x20 || byte >= 0x7F || byte == '%' || (quote && byte == '"') ||
        (!quote && byte == ' ')) {
      text += '%';
      text += kHex[byte >> 4];
      text += kHex[byte & 0x0F];
    } else {
      text += c;
    }
  }
}

// An address quoted in a library's message (libcurl repeats a proxy it
// cannot use whole) loses its user part as the proxy= field does: each
// "@" takes with it what comes before it back to the address's "://", else
// to the quotation mark that opens it, else to the word's start.
std::string WithoutUserParts(std::string_view text) {
  std::string out(text);
  for (std::size_t at = out.find('@'); at != std::string::npos; at = out.find('@', at)) {
    std::size_t start = 0;
    const std::size_t scheme = out.rfind("://", at);
    const std::size_t quote = out.find_last_of("'\"`", at);
    if (scheme != std::string::npos && (quote == std::string::npos || scheme > quote)) {
      start = scheme + 3;
    } else if (quote != std::string::npos) {
      start = quote + 1;
    } else if (const std::size_t space = out.find_last_of(" \t", at); space != std::string::npos) {
      start = space + 1;
    }
    out.erase(start, at + 1 - start);
    at = start;
  }
  return out;
}

bool IsKnown(std::string_view name, FieldNames knownNames) {
  for (const std::string_view known : knownNames) {
    if (name == known) return true;
  }
  return false;
}

}  // namespace

LogLine::LogLine(Level level, Literal event) : LogLine(Enabled(level), LevelName(level), event) {}

// Labelled info but written whenever a target is open, even when the level is error.
LogLine::LogLine(AboutTheLog, Literal event)
    : LogLine(Enabled(Level::Error), LevelName(Level::Info), event) {}

// `on_` is decided once, so a level change midway can't leave a line half built.
LogLine::LogLine(bool on, const char* label, Literal event) : on_(on) {
  if (!on_) return;
  text_.reserve(160);
  AppendUtcNow(text_);
  text_ += ' ';
  text_ += label;
  text_ += " [";
  text_ += std::to_string(platform::CurrentThreadId());
  text_ += "] ";
  text_ += event.c_str();
}

LogLine::~LogLine() {
  if (!on_) return;
  text_ += '\n';
  detail::WriteLine(text_);
}

// Does not test `on_`; callers do so first.
void LogLine::Key(Literal key) {
  text_ += ' ';
  text_ += key.c_str();
  text_ += '=';
}

LogLine& LogLine::Word(Literal word) {
  if (on_) {
    text_ += ' ';
    text_ += word.c_str();
  }
  return *this;
}

LogLine& LogLine::Name(Literal key, Literal value) {
  if (on_) {
    Key(key);
    text_ += value.c_str();
  }
  return *this;
}

LogLine& LogLine::Number(Literal key, std::int64_t value) {
  if (on_) {
    Key(key);
    text_ += std::to_string(value);
  }
  return *this;
}

LogLine& LogLine::Operation() { return Name("op", CurrentOperation()); }

LogLine& LogLine::UrlPath(std::string_view url) {
  if (!on_) return *this;
  if (const auto scheme = url.find("://"); scheme != std::string_view::npos) {
    url.remove_prefix(scheme + 3);
    const auto path = url.find('/');
    url = path == std::string_view::npos ? std::string_view("/") : url.substr(path);
  }
  url = url.substr(0, url.find_first_of("?#"));
  Key("path");
  AppendEscaped(text_, url, false);
  return *this;
}

LogLine& LogLine::ProxyAddress(std::string_view address) {
  if (!on_) return *this;
  Key("proxy");
  if (address.empty()) {
    text_ += "direct";
    return *this;
  }
  std::string_view scheme;
  if (const auto mark = address.find("://"); mark != std::string_view::npos) {
    scheme = address.substr(0, mark + 3);
    address.remove_prefix(mark + 3);
  }
  // The user part first: a password may hold "/" or "#" unescaped.
  if (const auto at = address.rfind('@'); at != std::string_view::npos) address.remove_prefix(at + 1);
  address = address.substr(0, address.find_first_of("/?#"));
  AppendEscaped(text_, scheme, false);
  AppendEscaped(text_, address, false);
  return *this;
}

LogLine& LogLine::ErrorText(std::string_view text) {
  if (!on_) return *this;
  text = text.substr(0, text.find('?'));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.remove_suffix(1);
  Key("error");
  text_ += '"';
  AppendEscaped(text_, WithoutUserParts(text), true);
  text_ += '"';
  return *this;
}

// With a and b known, "a=1&x=22&b=" gives fields=a:6,b:0: the unknown piece "x=22" may be part of
// a value holding a raw "&", so its 4 bytes and the "&" are added to a's length and its name is
// not written.
LogLine& LogLine::QueryShape(std::string_view query) {
  if (!on_) return *this;
  const FieldNames knownNames = detail::QueryFieldNames();
  if (const auto mark = query.find('?'); mark != std::string_view::npos) {
    query.remove_prefix(mark + 1);  // an address: its query only
  }
  Key("fields");
  std::string_view name;  // the field being measured; empty before the first
  std::size_t length = 0;
  bool any = false;
  // Writes the field measured so far; it must run before `name` and `length` are reused.
  const auto flush = [&] {
    if (name.empty()) return;
    if (any) text_ += ',';
    text_ += name;
    text_ += ':';
    text_ += std::to_string(length);
    any = true;
  };
  std::size_t start = 0;
  while (start < query.size()) {
    auto end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view piece = query.substr(start, end - start);
    const auto equals = piece.find('=');
    if (equals != std::string_view::npos && IsKnown(piece.substr(0, equals), knownNames)) {
      flush();
      name = piece.substr(0, equals);
      length = piece.size() - equals - 1;
    } else if (!name.empty()) {
      length += 1 + piece.size();  // the "&" and the piece belong to the value before
    } else {
      // "x=22&a=1" with only a known gives ?:4,a:1.
      name = "?";  // text before any known field: its length only
      length = piece.size();
    }
    start = end + 1;
  }
  // The last field has no successor to trigger its writing.
  flush();
  if (!any) text_ += '-';
  return *this;
}

}  // namespace orvu::diag
