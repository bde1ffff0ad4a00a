// Feedback with one 64 MiB attachment, from NetSDK_FB_Submit to the end
// message, next to `curl -F` of the same file to the same endpoint, and the
// library's peak resident memory. The library's end message follows a
// fixed two-second pause after the uploads; that pause is taken off.
// (curl's own peak is not shown: a spawned child inherits the peak of the
// process it was spawned from, so wait4 cannot tell it.)
//
//   orvu_bench_upload [--runs N] [--mib N]
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/library_session.h"
#include "bench/measure.h"
#include "bench/service_process.h"
#include "codec/text_convert.h"
#include "orvumember/netsdk.h"
#include "tests/support/scoped_registry.h"
#include "workers/cnet_feedback.h"

// POSIX leaves it to the program to declare this; posix_spawnp needs it to hand the bench's
// environment on to curl.
extern char** environ;

namespace orvu::bench {
namespace {

constexpr char16_t kFeedback[] = u"bench feedback";
constexpr char16_t kContact[] = u"bench@example.test";

void WriteRandomFile(const std::string& path, long long bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // A fixed seed, so the attachment has the same bytes whenever the bench runs with the same size.
  std::mt19937_64 random(11);
  std::vector<std::uint64_t> block(1 << 17);  // 1 MiB at a time
  for (long long done = 0; done < bytes;) {
    for (auto& word : block) word = random();
    // The last block is cut to what is left: for 1.5 MiB the loop writes 1 MiB and then 512 KiB.
    const long long take = std::min<long long>(bytes - done, static_cast<long long>(block.size() * 8));
    out.write(reinterpret_cast<const char*>(block.data()), take);
    done += take;
  }
  // A failure stays recorded in the stream, so one look after the loop is enough for the open and
  // the writes.
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Resets the peak resident memory to the current one (Linux 4.0 and later).
void ResetPeakResident() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

// Stays at 0 ms and not ok until an upload is measured and confirmed. One such run makes main give
// up, so the zero never gets into a median.
struct Run {
  double wallMs = 0;
  bool ok = false;
};

Run LibraryUpload(LibrarySession& session, ServiceProcess& services, const std::string& path) {
  const std::size_t before = services.Feedback().records;
  const std::u16string widePath = Utf8ToWide(path);
  // Drops messages of earlier submissions, which WaitFor() would otherwise count among the two
  // expected here.
  session.Clear();
  NetSDK_FB_AddAccessory(widePath.c_str(), true, 1);
  const auto start = Clock::now();
  NetSDK_FB_Submit(kFeedback, kContact);
  const auto arrivals = session.WaitFor(2, std::chrono::seconds(120));
  Run run;
  // Fewer than two messages means that the 120 seconds ran out; the second is the end message, and
  // its lParam must be 1.
  if (arrivals.size() < 2 || arrivals[1].lParam != 1) return run;
  // The message's own arrival time is used, not the time at which WaitFor() returned. An end
  // message 2900 ms after the start counts as 900 ms once the two-second pause is off.
  run.wallMs = std::chrono::duration<double, std::milli>(arrivals[1].at - start -
                                                         CNet_Feedback::kEndPause).count();
  const ServiceProcess::FeedbackTally tally = services.Feedback();
  // The service has to confirm the upload as well: exactly one record more than before.
  run.ok = tally.records == before + 1;
  return run;
}

Run CurlUpload(ServiceProcess& services, const std::string& path, const std::string& url) {
  const std::size_t before = services.Feedback().records;
  // The text part as the library builds it for this submission.
  const std::string text = "SuggestText=userid=0&filetype=1&filenum=1&contact=" +
                           WideToUtf8(kContact) + "&feedbackcontent=" + WideToUtf8(kFeedback) +
                           ";type=application/text";
  // The "@" makes curl send the file's content, and ";type=" sets the content type of the part.
  const std::string file = "FileData=@" + path + ";type=application/binary";
  std::vector<std::string> args = {"curl", "-s", "-S", "-o", "/dev/null", "-F", text, "-F", file, url};
  // These pointers lead into the strings of args, which must not change or go away before the
  // spawn. The closing null ends the list.
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  Run run;
  const auto start = Clock::now();
  pid_t child = 0;
  // The clock is already running, so curl's figure includes starting its process.
  if (posix_spawnp(&child, "curl", nullptr, nullptr, argv.data(), environ) != 0) return run;
  int status = 0;
  if (waitpid(child, &status, 0) != child) return run;
  run.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  // Without -f, curl exits with 0 even when the server answers with an HTTP error, so the record
  // count has to confirm the upload here too.
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
           services.Feedback().records == before + 1;
  return run;
}

}  // namespace
}  // namespace orvu::bench

int main(int argc, char** argv) {
  using namespace orvu::bench;
  const int runs = CountOption(argc, argv, "--runs", 5);
  const int mebibytes = CountOption(argc, argv, "--mib", 64);
  // Writing to a closed connection or pipe then fails with an error that the caller can handle,
  // instead of ending the process.
  signal(SIGPIPE, SIG_IGN);
  try {
    const orvu::testing::ScopedRegistry registry;
    const orvu::testing::TempDir folder;
    ServiceProcess services;  // forked before any thread starts
    const long long fileBytes = static_cast<long long>(mebibytes) * 1024 * 1024;
    const std::string path = (folder.Path() / "attachment.bin").string();
    WriteRandomFile(path, fileBytes);
    const std::string url = services.Endpoints().payBase + "userfeedback";

    // Declared after the services and so destroyed before them, which keeps them running while the
    // session shuts down.
    LibrarySession session(services.Endpoints());
    const long long residentBefore = ResidentBytes();
    // Comes after the file is written and the session is up, so the peak read later is that of the
    // uploads on top of what was already resident.
    ResetPeakResident();
    std::vector<double> library, curl;
    bool ok = true;
    for (int i = 0; i < runs; ++i) {
      const Run l = LibraryUpload(session, services, path);
      // The log holds the upload's bytes: uncleared, five runs of two 64 MiB uploads would pile up
      // 640 MiB in the services' process.
      services.ClearLog();
      const Run c = CurlUpload(services, path, url);
      services.ClearLog();
      ok = ok && l.ok && c.ok;
      library.push_back(l.wallMs);
      curl.push_back(c.wallMs);
    }
    const long long libraryPeak = PeakResidentBytes();
    if (!ok) throw std::runtime_error("an upload did not reach the service");

    std::printf("\nFeedback upload of a %d MiB attachment: medians of %d alternating runs\n"
                "(target: library peak resident memory <= 1.3 x attachment + 20 MiB)\n\n",
                mebibytes, runs);
    const double l = Median(library);
    const double c = Median(curl);
    Table times({"upload", "library", "curl -F", "ratio"});
    times.Add({std::to_string(mebibytes) + " MiB feedback", Fixed(l, 0) + " ms", Fixed(c, 0) + " ms",
               Fixed(l / c, 2)});
    times.Print();
    std::printf("\n");
    // For the default 64 MiB attachment this is 1.3 x 64 + 20 = 103.2 MiB. It is held against the
    // whole process, including what was resident before the uploads.
    const double limit = 1.3 * static_cast<double>(fileBytes) + 20.0 * 1024 * 1024;
    Table memory({"peak resident memory", "bytes", "x attachment", "target"});
    memory.Add({"library process (whole)", Mebibytes(libraryPeak),
                Fixed(static_cast<double>(libraryPeak) / static_cast<double>(fileBytes), 2),
                libraryPeak <= limit ? "met (<= " + Mebibytes(static_cast<long long>(limit)) + ")"
                                     : "missed (> " + Mebibytes(static_cast<long long>(limit)) + ")"});
    memory.Add({"  of it before the upload", Mebibytes(residentBefore), "", ""});
    memory.Print();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "orvu_bench_upload: %s\n", failure.what());
    return 1;
  }
  return 0;
}
