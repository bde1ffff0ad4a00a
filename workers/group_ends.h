// How the clean-up ends the operation groups. Every thread of a group (a
// worker's queue, the login watch's thread) is one GroupEnd, added to the
// manager's GroupEnds when the group is made; the clean-up then takes every
// one through the same two steps, in the order they were added.
#ifndef ORVU_WORKERS_GROUP_ENDS_H
#define ORVU_WORKERS_GROUP_ENDS_H

#include <vector>

#include "net/transfer_end.h"
#include "workers/outcome.h"

namespace orvu {

class GroupEnd {
 public:
  // NetSDK_CleanUp has begun: what waits is dropped and nothing more
  // starts; reads under way end now, writes at `writesUntil`, pauses are
  // cut short. Never waits.
  virtual void BeginCleanUp(TransferEnd::Clock::time_point writesUntil) = 0;
  // Waits for what still runs, which by then has ended or ends within the
  // grace, and ends the thread.
  virtual void Close() = 0;

 protected:
  ~GroupEnd() = default;
};

class GroupEnds {
 public:
  void Add(GroupEnd& end) { ends_.push_back(&end); }
  // Every end at once, so that the writes under way share one grace.
  void BeginCleanUp(TransferEnd::Clock::time_point writesUntil) const {
    for (GroupEnd* end : ends_) end->BeginCleanUp(writesUntil);
  }
  void Close() const {
    for (GroupEnd* end : ends_) end->Close();
  }

 private:
  std::vector<GroupEnd*> ends_;  // each outlives this list's last use
};

// What a group is made with: the sink its outcomes leave through, and the
// list its ends join (none: its destructor alone ends it).
struct GroupSetUp {
  OutcomeSink deliver;
  GroupEnds* ends = nullptr;
};

}  // namespace orvu

#endif
