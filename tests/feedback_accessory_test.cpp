// Reading a feedback attachment: the bytes of its counted pieces, in a
// buffer no larger than the file. A buffer of whole pieces for a small
// file made every upload hand the allocator a mapped block, whose release
// makes glibc keep far more freed memory from then on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "codec/text_convert.h"
#include "tests/support/scratch_folder.h"
#include "workers/feedback_accessory.h"

namespace {

// The largest array this thread has allocated since it was last reset.
thread_local std::size_t largestArray = 0;

}  // namespace

void* operator new[](std::size_t size) {
  largestArray = std::max(largestArray, size);
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace orvu {
namespace {

constexpr std::size_t kPiece = AccessoryRecord::kPieceBytes;

std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(FeedbackAccessoryTest, AFileIsReadInABufferOfItsOwnSizeUpToItsCountedPieces) {
  struct Case {
    const char* name;
    std::size_t namedBytes;  // when the record is made
    std::size_t readBytes;   // when it is read
    std::size_t expected;    // bytes read, and the largest buffer allowed
  };
  const Case cases[] = {
      {"empty", 0, 0, 0},
      {"small", 16, 16, 16},
      {"one piece", kPiece, kPiece, kPiece},
      {"one byte more", kPiece + 1, kPiece + 1, kPiece + 1},
      {"grew after it was named", 10, kPiece + 100, kPiece},
      {"shrank after it was named", kPiece + 100, 20, 20},
  };
  const testing::ScratchFolder folder("orvu-accessory");
  ASSERT_FALSE(folder.Path().empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path path = folder.Path() / "attachment.bin";
    WriteFile(path, Pattern(c.namedBytes));
    const AccessoryRecord record = MakeAccessory(Utf8ToWide(path.string()), false);
    WriteFile(path, Pattern(c.readBytes));
    largestArray = 0;
    const std::optional<AccessoryData> data = ReadAccessoryData(record);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->View(), Pattern(c.readBytes).substr(0, c.expected));
    EXPECT_LE(largestArray, std::max<std::size_t>(c.expected, 1));
  }
}

}  // namespace
}  // namespace orvu
