// Feedback submission end to end: the library's uploads as the reference
// pay service logged them, and the progress messages the host received.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include "codec/text_convert.h"
#include "workers/cnet_feedback.h"
#include "orvumember/netsdk.h"
#include "platform/test_control.h"
#include "workers/current_user.h"
#include "tests/support/reference_services.h"

namespace orvu {
namespace {

using testing::LibraryTest;
using testing::RecordedMessage;
using testing::ReceivedRequest;
using testing::ScriptedAnswer;
using testing::Service;
using Clock = std::chrono::steady_clock;

// The feedback worker pauses 2 s after its uploads; divided by 10 that is 200 ms, the lower bound
// the first test checks.
constexpr unsigned kDivisor = 10;

class FeedbackTest : public LibraryTest {
 protected:
  void SetUp() override {
    platform::SetTestSwitch(platform::TestSwitch::TimeDivisor, kDivisor);
    // The process id keeps test processes that run side by side out of each other's files.
    folder_ = std::filesystem::temp_directory_path() /
              ("orvu-feedback-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    LibraryTest::SetUp();
    ASSERT_TRUE(SettleStartup());
    // Each feedback message with the uploads the service had logged by then.
    Host().SetHandler([this](const RecordedMessage& message) {
      if (message.number != WM_NETSDK_FEEDBACK) return;
      std::lock_guard guard(lock_);
      // Counting the uploads here, as the message arrives, is what lets a test prove order: a
      // count taken later would include uploads made after the message.
      progress_.push_back({message.lParam, Clock::now(), Uploads().size(),
                           message.hasText && message.text.empty()});
    });
  }
  void TearDown() override {
    LibraryTest::TearDown();
    // The folder goes last, so the files stay in place while the base teardown runs.
    std::filesystem::remove_all(folder_);
  }

  // The stage is the message's lParam: 0 when a submission starts, 1 when it has ended. The text
  // flag is true only for a text that is present but empty, not for a missing one.
  struct Progress {
    std::intptr_t stage;
    Clock::time_point at;
    std::size_t uploadsSoFar;
    bool emptyText;
  };

  std::u16string Write(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is handed out. That matters because the library measures a file when it is named.
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
    return PathOf(name);
  }
  std::u16string PathOf(const std::string& name) {
    return std::u16string(Utf8ToWide((folder_ / name).string()));
  }
  std::vector<ReceivedRequest> Uploads() {
    return Services().RequestsTo(Service::Pay, "userfeedback");
  }
  // The count is the total since the fixture started, not the number of new messages, so a test's
  // second submission waits for 4. Callers check the returned size before they index it.
  std::vector<Progress> WaitForProgress(std::size_t count) {
    Host().WaitForMessages(count);
    std::lock_guard guard(lock_);
    return progress_;
  }

  // The form, file name and bytes of one upload.
  static void ExpectUpload(const ReceivedRequest& upload, const std::string& form,
                           const std::string& fileName, const std::string& bytes) {
    // A fatal failure leaves only this helper, not the calling test; it keeps the indexing below
    // within the two parts.
    ASSERT_EQ(upload.parts.size(), 2u);
    EXPECT_EQ(upload.parts[0].name, "SuggestText");
    EXPECT_EQ(upload.parts[0].bytes, form);
    EXPECT_EQ(upload.parts[1].name, "FileData");
    EXPECT_EQ(upload.parts[1].fileName, fileName);
    // Size and content are compared separately, and the content as a plain bool, so a mismatch
    // does not print half a megabyte of bytes.
    EXPECT_EQ(upload.parts[1].bytes.size(), bytes.size());
    EXPECT_TRUE(upload.parts[1].bytes == bytes);
  }

  std::filesystem::path folder_;
  std::mutex lock_;
  std::vector<Progress> progress_;
};

TEST_F(FeedbackTest, WithoutFilesOneUploadBetweenTheTwoProgressMessages) {
  NetSDK_FB_Submit(u"the message", u"the contact");
  const auto progress = WaitForProgress(2);
  ASSERT_EQ(progress.size(), 2u);
  EXPECT_EQ(progress[0].stage, 0);
  EXPECT_EQ(progress[0].uploadsSoFar, 0u);
  EXPECT_EQ(progress[1].stage, 1);
  EXPECT_EQ(progress[1].uploadsSoFar, 1u);
  EXPECT_TRUE(progress[0].emptyText && progress[1].emptyText);
  // Only a lower bound is checked, since a loaded machine can stretch the pause.
  EXPECT_GE(progress[1].at - progress[0].at, std::chrono::milliseconds(2000 / kDivisor));

  const auto uploads = Uploads();
  ASSERT_EQ(uploads.size(), 1u);
  // A submission without files still sends its text: type and number are both -1 and the file part
  // is empty.
  ExpectUpload(uploads[0],
               "userid=0&filetype=-1&filenum=-1&contact=the contact&feedbackcontent=the message",
               "", "");
}

TEST_F(FeedbackTest, EachNamedFileIsUploadedOnceInTheOrderNamed) {
  SetCurrentUserId("10086");
  // The length is explicit because the literal starts with a zero byte, where a string built from
  // the bare pointer would end.
  const std::string binary("\x00\x01\x02zero\x00\xff", 9);
  // 524288 bytes is 512 KiB and the other file is one byte longer, so the two lie on either side
  // of that boundary.
  std::string onePiece(524288, '\0');
  std::string twoPieces(524289, '\0');
  // A period of 253 does not divide 524288: the last byte is 524288 % 253 = 72, so a second piece
  // that wrongly restarted at the file's beginning would deliver 0 and be noticed.
  for (std::size_t i = 0; i < twoPieces.size(); ++i) twoPieces[i] = static_cast<char>(i % 253);
  onePiece.assign(twoPieces, 0, onePiece.size());
  // Makes the two large files differ from their first byte, so one sent in place of the other is
  // caught.
  onePiece[0] = 'x';

  const std::u16string a = Write("a.txt", binary);
  NetSDK_FB_AddAccessory(a.c_str(), true, 1);
  // The path string dies with this statement, long before the upload, so the test also relies on
  // the library keeping its own copy. The largest 32-bit number comes back as filenum=-1, being
  // written as signed.
  NetSDK_FB_AddAccessory(Write("one.bin", onePiece).c_str(), false, 4294967295u);
  NetSDK_FB_AddAccessory(a.c_str(), false, 9);  // listed already: ignored with its values
  NetSDK_FB_AddAccessory(Write("two.bin", twoPieces).c_str(), true, 3);
  // Another letter case is another path (and on this system another file).
  NetSDK_FB_AddAccessory(Write("A.txt", "upper").c_str(), false, 5);
  NetSDK_FB_Submit(u"\u53cd\u9988 & more", u"qq=1&x");
  WaitForProgress(2);

  const auto uploads = Uploads();
  ASSERT_EQ(uploads.size(), 4u);
  // The texts travel as UTF-8 and unescaped: the & and = typed by the user stand in the form
  // exactly like its own separators.
  const std::string tail = "&contact=qq=1&x&feedbackcontent=\xe5\x8f\x8d\xe9\xa6\x88 & more";
  ExpectUpload(uploads[0], "userid=10086&filetype=1&filenum=1" + tail, "a.txt", binary);
  ExpectUpload(uploads[1], "userid=10086&filetype=0&filenum=-1" + tail, "one.bin", onePiece);
  ExpectUpload(uploads[2], "userid=10086&filetype=1&filenum=3" + tail, "two.bin", twoPieces);
  ExpectUpload(uploads[3], "userid=10086&filetype=0&filenum=5" + tail, "A.txt", "upper");
  SetCurrentUserId("");
}

// Of the four files named, the first two are sent, the third fails to open, and the fourth is
// dropped although it is readable.
TEST_F(FeedbackTest, AFileThatCannotBeOpenedEndsTheSubmissionAndTheListEmpties) {
  const std::u16string late = PathOf("late.txt");  // does not exist yet
  NetSDK_FB_AddAccessory(late.c_str(), false, 1);
  NetSDK_FB_AddAccessory(Write("keep.txt", "kept").c_str(), false, 2);
  NetSDK_FB_AddAccessory(Write("gone.txt", "gone").c_str(), false, 3);
  NetSDK_FB_AddAccessory(Write("after.txt", "after").c_str(), false, 4);
  Write("late.txt", "named before it existed");
  std::filesystem::remove(folder_ / "gone.txt");
  NetSDK_FB_Submit(u"m", u"c");
  const auto progress = WaitForProgress(2);
  ASSERT_EQ(progress.size(), 2u);
  // The host gets the same closing stage as after a complete submission.
  EXPECT_EQ(progress[1].stage, 1);

  auto uploads = Uploads();
  ASSERT_EQ(uploads.size(), 2u);
  // Measured as missing when named: sent without content.
  ExpectUpload(uploads[0], "userid=0&filetype=0&filenum=1&contact=c&feedbackcontent=m",
               "late.txt", "");
  ExpectUpload(uploads[1], "userid=0&filetype=0&filenum=2&contact=c&feedbackcontent=m",
               "keep.txt", "kept");

  // Nothing of the list is left for the next submission.
  NetSDK_FB_Submit(u"m2", u"c2");
  WaitForProgress(4);
  uploads = Uploads();
  // Two uploads from before plus one without a file; a leftover after.txt would show here as
  // filetype=0 and filenum=4.
  ASSERT_EQ(uploads.size(), 3u);
  ExpectUpload(uploads[2], "userid=0&filetype=-1&filenum=-1&contact=c2&feedbackcontent=m2", "",
               "");
}

TEST_F(FeedbackTest, ASubmissionDuringARunningOneWaitsForItsEnd) {
  // The stalled answer holds the first submission open long enough for the second to be named and
  // submitted meanwhile.
  Services().Script(Service::Pay, "userfeedback",
                    ScriptedAnswer::Stall(std::chrono::milliseconds(300)), 1);
  NetSDK_FB_AddAccessory(Write("first.txt", "1").c_str(), false, 1);
  NetSDK_FB_Submit(u"first", u"c");
  // Waits for the first submission's stage 0, so that the second file is named after it has begun.
  WaitForProgress(1);
  // Named while the first runs: belongs to the second submission.
  NetSDK_FB_AddAccessory(Write("second.txt", "2").c_str(), false, 2);
  NetSDK_FB_Submit(u"second", u"c");
  const auto progress = WaitForProgress(4);
  ASSERT_EQ(progress.size(), 4u);
  const std::vector<std::intptr_t> stages = {progress[0].stage, progress[1].stage,
                                             progress[2].stage, progress[3].stage};
  // Overlapping submissions could give 0, 0, 1, 1 instead.
  EXPECT_EQ(stages, (std::vector<std::intptr_t>{0, 1, 0, 1}));
  EXPECT_EQ(progress[1].uploadsSoFar, 1u);  // the second upload only after the first ended

  const auto uploads = Uploads();
  ASSERT_EQ(uploads.size(), 2u);
  ExpectUpload(uploads[0], "userid=0&filetype=0&filenum=1&contact=c&feedbackcontent=first",
               "first.txt", "1");
  ExpectUpload(uploads[1], "userid=0&filetype=0&filenum=2&contact=c&feedbackcontent=second",
               "second.txt", "2");
}

}  // namespace
}  // namespace orvu
