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
  // The reward list that NetSDK_Init fetches arrives in every command's run:
  // it is printed only when `showsRewardList` (a command about rewards, or
  // --verbose), so that it does not open every other command's output.
  Output(bool json, bool showsRewardList) : json_(json), showsRewardList_(showsRewardList) {}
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
  bool showsRewardList_;
  bool progressOpen_ = false;
};

}  // namespace orvu::tool

#endif
