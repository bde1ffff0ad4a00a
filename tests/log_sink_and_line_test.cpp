// The diagnostic log's sink and line format: its settings, its levels,
// whole lines from many threads, and the reductions that keep values out
// (an address's path only, libcurl's text without a query, field names
// and lengths).
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "diag/log.h"
#include "diag/log_line.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using orvu::diag::Level;
using orvu::diag::LogLine;
using orvu::testing::ScopedEnvironment;

std::vector<std::string> ReadLines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The query field names debug lines may name.
constexpr std::string_view kFieldNames[] = {"mid", "email", "pwd", "flag"};

class LogSinkAndLineTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(folder_.empty()); }
  void TearDown() override { orvu::diag::CloseLog(); }
  // Opens the log as NetSDK_Init does, from the environment.
  void Open(const std::optional<std::string>& target, const std::optional<std::string>& level) {
    ScopedEnvironment log("ORVUMEMBER_LOG", target);
    ScopedEnvironment logLevel("ORVUMEMBER_LOG_LEVEL", level);
    orvu::diag::ConfigureLogFromEnvironment(kFieldNames);
  }
  // One line of each level, then closed.
  std::vector<std::string> WriteOneOfEach() {
    LogLine(Level::Error, "event-error");
    LogLine(Level::Info, "event-info");
    LogLine(Level::Debug, "event-debug");
    orvu::diag::CloseLog();
    return ReadLines(file_);
  }

  orvu::testing::ScratchFolder scratch_{"orvu-diag-test"};
  const fs::path& folder_ = scratch_.Path();
  const fs::path file_ = folder_ / "orvumember.log";
};

TEST_F(LogSinkAndLineTest, WithoutTheVariableNothingIsWritten) {
  Open(std::nullopt, "debug");
  EXPECT_FALSE(orvu::diag::Enabled(Level::Error));
  LogLine(Level::Error, "event-error").Number("status", 500);
  Open("", "debug");  // set but empty: off as well
  EXPECT_FALSE(orvu::diag::Enabled(Level::Error));
  EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(LogSinkAndLineTest, TheLevelPicksWhichLinesAreWritten) {
  struct Case {
    std::optional<std::string> level;
    std::vector<std::string> events;  // after log-opened
    std::string opened;
  };
  const Case cases[] = {
      {std::nullopt, {"event-error", "event-info"}, "level=info"},
      {"error", {"event-error"}, "level=error"},
      {"info", {"event-error", "event-info"}, "level=info"},
      {"debug", {"event-error", "event-info", "event-debug"}, "level=debug"},
      {"verbose", {"event-error", "event-info"}, "level=info unknown-level-setting-taken-as-info"},
  };
  for (const auto& c : cases) {
    fs::remove(file_);
    Open(file_.string(), c.level);
    const auto lines = WriteOneOfEach();
    ASSERT_EQ(lines.size(), c.events.size() + 2) << c.level.value_or("(unset)");
    EXPECT_NE(lines[0].find(" info  ["), std::string::npos) << lines[0];  // whatever the level
    EXPECT_NE(lines[0].find("log-opened " + c.opened), std::string::npos) << lines[0];
    for (std::size_t i = 0; i < c.events.size(); ++i) {
      EXPECT_TRUE(lines[i + 1].ends_with("] " + c.events[i])) << lines[i + 1];
    }
    EXPECT_TRUE(lines.back().ends_with("] log-closed")) << lines.back();
  }
}

TEST_F(LogSinkAndLineTest, ALineHasTimeLevelThreadEventAndFields) {
  Open(file_.string(), "info");
  LogLine(Level::Error, "transfer")
      .Name("op", "login")
      .Number("status", 500)
      .Word("delivered")
      .Number("ms", 12);
  orvu::diag::CloseLog();
  const auto lines = ReadLines(file_);
  ASSERT_EQ(lines.size(), 3u);
  const std::regex format(
      R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z error \[(\d+)\] transfer op=login status=500 )"
      R"(delivered ms=12)");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(lines[1], match, format)) << lines[1];
  EXPECT_EQ(match[1].str(), std::to_string(gettid()));
}

TEST_F(LogSinkAndLineTest, ALogFileIsAppendedToAndStderrIsATarget) {
  fs::create_directories(folder_);
  std::ofstream(file_) << "earlier line\n";
  Open(file_.string(), "info");
  LogLine(Level::Info, "event-info");
  orvu::diag::CloseLog();
  const auto lines = ReadLines(file_);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "earlier line");

  ::testing::internal::CaptureStderr();
  Open("stderr", "error");
  LogLine(Level::Error, "event-error");
  orvu::diag::CloseLog();
  const std::string written = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(written.find("] log-opened level=error\n"), std::string::npos) << written;
  EXPECT_NE(written.find("] event-error\n"), std::string::npos) << written;
}

TEST_F(LogSinkAndLineTest, AFileThatCannotBeOpenedIsSaidOnStandardError) {
  ::testing::internal::CaptureStderr();
  Open((folder_ / "missing-folder" / "x.log").string(), "info");
  EXPECT_FALSE(orvu::diag::Enabled(Level::Error));
  EXPECT_NE(
      ::testing::internal::GetCapturedStderr().find("cannot open the file that ORVUMEMBER_LOG"),
      std::string::npos);
}

// Only what is safe of a run-time text reaches the line.
TEST_F(LogSinkAndLineTest, RunTimeTextsAreReducedToWhatIsSafe) {
  Open(file_.string(), "debug");
  struct Case {
    std::function<void(LogLine&)> add;
    std::string expected;
  };
  const Case cases[] = {
      {[](LogLine& l) {
         l.UrlPath("https://user:pw@127.0.0.1:8443/passport/officeuser_login?email=a@b&pwd=x#frag");
       },
       " path=/passport/officeuser_login"},
      {[](LogLine& l) { l.UrlPath("http://127.0.0.1:8080"); }, " path=/"},
      {[](LogLine& l) { l.UrlPath("http://h/a b/c\"d\n?x"); }, " path=/a%20b/c\"d%0A"},
      {[](LogLine& l) {
         l.ErrorText("Failed to connect to 127.0.0.1 port 8443: Connection refused\n");
       },
       " error=\"Failed to connect to 127.0.0.1 port 8443: Connection refused\""},
      {[](LogLine& l) { l.ErrorText("URL rejected: http://h/p?email=a@b"); },
       " error=\"URL rejected: http://h/p\""},
      {[](LogLine& l) { l.ErrorText("say \"x\"\r\n"); }, " error=\"say %22x%22\""},
      {[&](LogLine& l) {
         l.QueryShape("officeuser_login?mid=0123&email=a@b.c&pwd=abcdef&flag=ff&");
       },
       " fields=mid:4,email:5,pwd:6,flag:2"},
      // a value with "&" and "=" in it stays one field
      {[](LogLine& l) { l.QueryShape("email=a&secret=b&flag=1"); }, " fields=email:10,flag:1"},
      {[](LogLine& l) { l.QueryShape("userInfo=abc%2Bdef"); }, " fields=?:18"},
      {[](LogLine& l) { l.QueryShape(""); }, " fields=-"},
      {[](LogLine& l) { l.ProxyAddress("http://user:Pass/w#rd@proxy.test:3128/x?y"); },
       " proxy=http://proxy.test:3128"},
      {[](LogLine& l) { l.ProxyAddress("proxy.test:3128"); }, " proxy=proxy.test:3128"},
      {[](LogLine& l) { l.ProxyAddress(""); }, " proxy=direct"},
  };
  for (const auto& c : cases) {
    {
      LogLine line(Level::Debug, "case");
      c.add(line);
    }
  }
  orvu::diag::CloseLog();
  const auto lines = ReadLines(file_);
  ASSERT_EQ(lines.size(), std::size(cases) + 2);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_TRUE(lines[i + 1].ends_with("] case" + cases[i].expected)) << lines[i + 1];
  }
  const std::string all = [&] {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
  }();
  for (const char* value : {"a@b", "user:pw", "abcdef", "0123", "secret", "frag"}) {
    EXPECT_EQ(all.find(value), std::string::npos) << value;
  }
}

// libcurl repeats a proxy address it cannot use whole in its error text,
// credentials and all: the log's reading of such a text keeps the address
// without its user part, from each such error libcurl gives.
TEST_F(LogSinkAndLineTest, AnAddressInLibcurlsErrorTextLosesItsUserPart) {
  const char* const cases[] = {
      "http://user:S3cr3tPw@bad host:3128",    // a space in the host
      "http://user:S3cr3tPw@127.0.0.1:99999",  // a port out of range
      "http://user:S3cr3tPw@127.0.0.1:31x8",   // a port that is no number
      "gopher://user:S3cr3tPw@127.0.0.1:3128", // a scheme no proxy speaks
      "socks9://us@er:S3cr3tPw@h:1",           // "@" in the user part too
      "http://user:S3cr3tPw@[::1:3128",        // an unclosed "["
      "user:S3cr3tPw@bad host:3128",           // no scheme
      "http://user:S3cr3tPw@:3128",            // no host
  };
  Open(file_.string(), "info");
  for (const char* proxy : cases) {
    SCOPED_TRACE(proxy);
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
    ASSERT_TRUE(handle);
    char error[CURL_ERROR_SIZE] = "";
    ASSERT_EQ(curl_easy_setopt(handle.get(), CURLOPT_ERRORBUFFER, error), CURLE_OK);
    ASSERT_EQ(curl_easy_setopt(handle.get(), CURLOPT_URL, "http://127.0.0.1:9/"), CURLE_OK);
    ASSERT_EQ(curl_easy_setopt(handle.get(), CURLOPT_PROXY, proxy), CURLE_OK);
    EXPECT_NE(curl_easy_perform(handle.get()), CURLE_OK);
    ASSERT_NE(std::string(error).find("S3cr3tPw"), std::string::npos) << error;  // a real case
    LogLine(Level::Error, "case").ErrorText(error);
  }
  orvu::diag::CloseLog();
  const auto lines = ReadLines(file_);
  ASSERT_EQ(lines.size(), std::size(cases) + 2);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string& line = lines[i + 1];
    EXPECT_EQ(line.find("S3cr3tPw"), std::string::npos) << line;
    EXPECT_EQ(line.find("user"), std::string::npos) << line;
    EXPECT_NE(line.find(" error=\"Unsupported proxy "), std::string::npos) << line;
  }
  EXPECT_TRUE(lines[1].ends_with("error=\"Unsupported proxy syntax in 'http://bad host:3128'\""))
      << lines[1];
}

// Lines from many threads arrive whole, one per event.
TEST_F(LogSinkAndLineTest, LinesFromManyThreadsAreNeverInterleaved) {
  Open(file_.string(), "info");
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < kLines; ++i) {
        LogLine(Level::Info, "event").Number("index", i).UrlPath("http://h/some/longer/path/here");
      }
    });
  }
  for (auto& thread : threads) thread.join();
  orvu::diag::CloseLog();
  const auto lines = ReadLines(file_);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines + 2));
  const std::regex format(R"(\S+ info  \[\d+\] event index=\d+ path=/some/longer/path/here)");
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    ASSERT_TRUE(std::regex_match(lines[i], format)) << lines[i];
  }
}

}  // namespace
