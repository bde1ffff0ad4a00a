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

// -1 when the file cannot be opened.
std::int64_t SizeOf(const WideString& path) {
  platform::StdioFile file = platform::OpenStdioFile(path, "rb");
  return platform::StdioFileSize(file.get());
}

std::int32_t MeasurePieces(const WideString& path) {
  if (!platform::PathExists(path)) return -1;
  const std::int64_t size = SizeOf(path);
  if (size <= 0) return 0;
  const std::int64_t pieces = (size + kPiece - 1) / kPiece;
  return static_cast<std::int32_t>(std::min<std::int64_t>(pieces, INT32_MAX));
}

// The file's size now; the largest size when it cannot be measured, so
// that the counted pieces alone bound the read.
std::size_t BytesNow(const WideString& path) {
  const std::int64_t size = SizeOf(path);
  if (size < 0) return std::numeric_limits<std::size_t>::max();
  return static_cast<std::uint64_t>(size) > std::numeric_limits<std::size_t>::max()
             ? std::numeric_limits<std::size_t>::max()
             : static_cast<std::size_t>(size);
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
  if (pieces > std::numeric_limits<std::size_t>::max() / AccessoryRecord::kPieceBytes) {
    return std::nullopt;
  }
  // As many bytes as the file holds now, up to its counted pieces: a small
  // file takes a small buffer. A whole piece for every attachment was a
  // block the allocator maps and unmaps on each upload, and glibc answers
  // each such unmapping by keeping more of its freed memory from then on.
  const std::size_t capacity = std::min(pieces * AccessoryRecord::kPieceBytes, BytesNow(record.path));
  std::unique_ptr<char[]> data;
  try {
    data = std::make_unique_for_overwrite<char[]>(capacity);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  // At most as many reads as pieces were counted: a file that grew is cut
  // there, one that shrank gives what remains.
  std::size_t filled = 0;
  for (std::size_t piece = 0; piece < pieces && filled < capacity; ++piece) {
    filled += file->Read(data.get() + filled, std::min(AccessoryRecord::kPieceBytes, capacity - filled));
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
