#include "tools/orvu/output.h"

#include <unistd.h>

#include <cstdio>

namespace orvu::tool {
namespace {

// Line breaks inside strings are escaped and unformatted output adds none, so one object stays one
// line. The flush lets a reader on a pipe see it at once.
void PrintJsonLine(const cJSON* object) {
  char* text = cJSON_PrintUnformatted(object);
  if (text) {
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    cJSON_free(text);
  }
  std::fflush(stdout);
}

// The caller owns the array until it is attached to an object, which then frees it.
cJSON* StringArray(const std::vector<std::string>& items) {
  cJSON* array = cJSON_CreateArray();
  for (const auto& item : items) cJSON_AddItemToArray(array, cJSON_CreateString(item.c_str()));
  return array;
}

Json NotificationJson(const Notification& n) {
  Json object = JsonObject("notification");
  cJSON* o = object.get();
  cJSON_AddNumberToObject(o, "number", n.number);
  cJSON_AddStringToObject(o, "name", n.name.c_str());
  // cJSON stores numbers as doubles, so integers beyond 2^53 in size may be rounded.
  cJSON_AddNumberToObject(o, "code", static_cast<double>(n.code));
  if (!n.meaning.empty()) cJSON_AddStringToObject(o, "meaning", n.meaning.c_str());
  // With a text, wParam was only an address and is left out.
  if (!n.hasText) cJSON_AddNumberToObject(o, "wParam", static_cast<double>(n.wParam));
  if (n.lParamIsText) {
    cJSON_AddStringToObject(o, "lParamText", n.lParamText.c_str());
  } else {
    cJSON_AddNumberToObject(o, "lParam", static_cast<double>(n.lParam));
  }
  if (n.hasText) cJSON_AddStringToObject(o, "text", n.text.c_str());
  if (n.form == PayloadForm::Joined || n.form == PayloadForm::Record) {
    cJSON_AddStringToObject(o, "separator", n.form == PayloadForm::Joined ? "&" : "<;>");
    cJSON_AddItemToObject(o, "fields", StringArray(n.fields));
  }
  // The names of a record get an object of their own; otherwise they join the top level, as userid
  // does for a login.
  cJSON* named = o;
  if (n.form == PayloadForm::Record) {
    named = cJSON_CreateObject();
    cJSON_AddItemToObject(o, "record", named);
  }
  for (const auto& [name, value] : n.named)
    cJSON_AddStringToObject(named, name.c_str(), value.c_str());
  return object;
}

std::string NotificationText(const Notification& n) {
  std::string text = n.name + " (" + std::to_string(n.number) + "): ";
  if (n.form == PayloadForm::Record) {
    text += "record\n";
    for (const auto& [name, value] : n.named) text += "  " + name + ": " + value + "\n";
    // Names cover the leading fields one to one, so the rest start at named.size(): six fields
    // with four names leave field 4 and field 5.
    for (std::size_t i = n.named.size(); i < n.fields.size(); ++i) {
      text += "  field " + std::to_string(i) + ": " + n.fields[i] + "\n";
    }
    return text;
  }
  text += std::to_string(n.code);
  if (!n.meaning.empty()) text += ", " + n.meaning;
  text += "\n";
  if (n.form == PayloadForm::Whole) {
    text += n.text;
    // The header line already ends in a newline, so back() is valid and an empty payload adds
    // nothing.
    if (text.back() != '\n') text += "\n";
    return text;
  }
  if (!n.text.empty()) text += "  text: " + n.text + "\n";
  // A login's userid appears twice: here by index and below by name.
  for (std::size_t i = 0; i < n.fields.size(); ++i) {
    text += "  field " + std::to_string(i) + ": " + n.fields[i] + "\n";
  }
  for (const auto& [name, value] : n.named) text += "  " + name + ": " + value + "\n";
  return text;
}

}  // namespace

Json JsonObject(const char* type) {
  Json object(cJSON_CreateObject());
  cJSON_AddStringToObject(object.get(), "type", type);
  return object;
}

void Output::PrintNotification(const Notification& notification) {
  if (!showsRewardList_ && notification.number == WM_NETSDK_FEEDBACK && notification.code == 2) {
    return;
  }
  if (json_) {
    PrintJsonLine(NotificationJson(notification).get());
  } else {
    EndProgressLine();
    std::fputs(NotificationText(notification).c_str(), stdout);
    std::fflush(stdout);
  }
}

void Output::PrintResult(const Json& object, const std::string& humanText) {
  if (json_) {
    PrintJsonLine(object.get());
    return;
  }
  EndProgressLine();
  std::fputs(humanText.c_str(), stdout);
  // Completes an unfinished last line, while an empty text prints nothing at all.
  if (!humanText.empty() && humanText.back() != '\n') std::fputc('\n', stdout);
  std::fflush(stdout);
}

// In human mode a sameLine update is dropped when standard error is not a terminal, which keeps
// control sequences out of redirected output.
void Output::Progress(const std::string& line, bool sameLine) {
  if (json_) return;
  // Rewriting one line only makes sense on a terminal.
  if (sameLine && isatty(STDERR_FILENO)) {
    // The carriage return goes back to the first column and the escape sequence erases to the end
    // of the line, so a shorter text leaves no remains of a longer one.
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    progressOpen_ = true;
  } else if (!sameLine) {
    EndProgressLine();
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  std::fflush(stderr);
}

void Output::Warn(const std::string& line) {
  // In JSON mode no progress line is ever opened, so this does nothing there.
  EndProgressLine();
  std::fprintf(stderr, "orvu: %s\n", line.c_str());
  std::fflush(stderr);
}

void Output::EndProgressLine() {
  if (!progressOpen_) return;
  std::fputc('\n', stderr);
  progressOpen_ = false;
}

}  // namespace orvu::tool
