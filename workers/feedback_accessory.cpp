/*
 * Prepares feedback attachments and the form text sent with them. MakeAccessory measures a file
 * when it is named, and ReadAccessoryData later opens it again and reads at most the number of
 * pieces counted then. BuildFeedbackForm adds the current user's id, read when the form is built.
 */
#include "workers/feedback_accessory.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>

#include "workers/request_fields.h"
#include "workers/current_user.h"
#include "codec/wide_string.h"
#include "platform/files.h"

namespace orvu {
namespace {

constexpr std::int64_t kPiece = AccessoryRecord::kPieceBytes;

std::int32_t MeasurePieces(const WideString& path) {
  if (!platform::PathExists(path)) return -1;
  platform::StdioFile file = platform::OpenStdioFile(path, "rb");
  const std::int64_t size = platform::StdioFileSize(file.get());
  if (size <= 0) return 0;
  // Rounds up, so a partial last piece counts: 524288 bytes make one piece, 524289 make two.
  const std::int64_t pieces = (size + kPiece - 1) / kPiece;
  return static_cast<std::int32_t>(std::min<std::int64_t>(pieces, INT32_MAX));
}

}  // namespace

AccessoryRecord MakeAccessory(const WideString& path, bool kind) {
  AccessoryRecord record;
  record.path = path;
  const std::size_t separator = path.rfind(platform::PathSeparator());
  record.fileName = separator == WideString::npos ? path : path.substr(separator + 1);
  // Can be -1 for a missing file or 0 for an empty one; reading treats both as no pieces.
  record.pieceCount = MeasurePieces(path);
  record.kind = kind ? 1 : 0;
  return record;
}

std::optional<AccessoryData> ReadAccessoryData(const AccessoryRecord& record) {
  std::optional<platform::ReadOnlyFile> file = platform::ReadOnlyFile::Open(record.path);
  if (!file) return std::nullopt;
  const std::size_t pieces = record.pieceCount > 0 ? static_cast<std::size_t>(record.pieceCount) : 0;
  // Keeps the multiplication below from wrapping to a small buffer where size_t is narrow.
  if (pieces > std::numeric_limits<std::size_t>::max() / AccessoryRecord::kPieceBytes) {
    return std::nullopt;
  }
  std::unique_ptr<char[]> data;
  try {
    data = std::make_unique_for_overwrite<char[]>(pieces * AccessoryRecord::kPieceBytes);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  // As many reads as pieces were counted: a file that grew is cut there,
  // one that shrank gives what remains.
  std::size_t filled = 0;
  for (std::size_t piece = 0; piece < pieces; ++piece) {
    // Advances by what was actually read, so `filled`, not the buffer's capacity, becomes the size
    // of the view.
    filled += file->Read(data.get() + filled, AccessoryRecord::kPieceBytes);
  }
  return AccessoryData(std::move(data), filled);
}

std::string BuildFeedbackForm(const AccessoryRecord* record, const WideString& contact,
                              const WideString& feedback) {
  // One copy serves both the empty test and the value sent, so a login in between cannot split
  // them.
  const std::string userId = CurrentUserId();
  std::string form;
  AppendField(form, "userid", userId.empty() ? std::string("0") : userId);
  AppendField(form, "filetype", record ? IntToText(static_cast<std::int32_t>(record->kind)) : "-1");
  AppendField(form, "filenum", record ? IntToText(static_cast<std::int32_t>(record->number)) : "-1");
  AppendField(form, "contact", WideToUtf8(contact));
  form += "feedbackcontent=" + WideToUtf8(feedback);
  return form;
}

}  // namespace orvu
