// The files attached to a feedback submission and the form sent with each.
#ifndef ORVU_WORKERS_FEEDBACK_ACCESSORY_H
#define ORVU_WORKERS_FEEDBACK_ACCESSORY_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "codec/text_convert.h"

namespace orvu {

struct AccessoryRecord {
  static constexpr std::size_t kPieceBytes = 524288;  // files are read in pieces of this size

  WideString path;
  WideString fileName;          // the path after its last separator
  std::int32_t pieceCount = -1;  // -1: no file existed when it was named
  std::uint32_t kind = 0;       // sent as filetype
  std::uint32_t number = 0;     // sent as filenum
};

// A record with its size measured now; the number is left for the caller.
AccessoryRecord MakeAccessory(const WideString& path, bool kind);

// An attachment's bytes, read whole. The buffer is not zero-filled first:
// every byte it shows was read from the file, and filling tens of
// megabytes only to overwrite them costs as much as a third of the read.
class AccessoryData {
 public:
  AccessoryData(std::unique_ptr<char[]> bytes, std::size_t size)
      : bytes_(std::move(bytes)), size_(size) {}
  std::string_view View() const { return {bytes_.get(), size_}; }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_;
};

// The file's bytes, read in pieceCount pieces into one buffer sized from
// the piece count; nullopt when the file cannot be opened (or is too large
// to hold in memory).
std::optional<AccessoryData> ReadAccessoryData(const AccessoryRecord& record);

// The suggestion text of one upload: userid, filetype, filenum, contact,
// feedbackcontent. Without a record filetype and filenum are "-1".
std::string BuildFeedbackForm(const AccessoryRecord* record, const WideString& contact,
                              const WideString& feedback);

}  // namespace orvu

#endif
