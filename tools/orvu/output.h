// What the tool prints: every notification, the results of the calls that
// answer at once, and the demo's steps. Human-readable by default; with
// --json one JSON object per line on standard output. Diagnostics and the
// progress display go to standard error.
#ifndef ORVU_TOOL_OUTPUT_H
#define ORVU_TOOL_OUTPUT_H

#include <cjson/cJSON.h>

#include <string>

#include "data/json_tree.h"
#include "tools/orvu/notification.h"

namespace orvu::tool {

using Json = JsonTree;

// An object whose "type" member names what it reports.
Json JsonObject(const char* type);

class Output {
 public:
  explicit Output(bool json) : json_(json) {}
  bool IsJson() const { return json_; }

  void PrintNotification(const Notification& notification);
  // A result that is not a notification: the object in JSON mode, the text otherwise.
  void PrintResult(const Json& object, const std::string& humanText);
  // Progress and remarks: standard error, human mode only.
  void Progress(const std::string& line, bool sameLine = false);
  // A remark that also matters to scripts: standard error in both modes.
  void Warn(const std::string& line);

 private:
  void EndProgressLine();

  bool json_;
  bool progressOpen_ = false;
};

}  // namespace orvu::tool

#endif
