#include "bench/measure.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace orvu::bench {
namespace {

// The colon belongs to the match, so a longer field name with the same beginning is not taken.
// stoll skips the blanks and stops at the unit: "VmRSS:   2048 kB" gives 2048. A field that is
// absent gives 0.
long long StatusKibibytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1));
  }
  return 0;
}

}  // namespace

std::chrono::nanoseconds ProcessCpuTime() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  if (values.size() % 2 == 1) return *middle;
  const double upper = *middle;
  // With an even count the lower middle value is the largest one before `middle`: {4, 1, 3, 2} has
  // upper 3 and lower 2, so the median is 2.5.
  const double lower = *std::max_element(values.begin(), middle);
  return (lower + upper) / 2;
}

TimedSample BareSample(const std::function<bool()>& bare) {
  const auto cpu = ProcessCpuTime();
  const auto start = Clock::now();
  TimedSample sample;
  sample.ok = bare();
  sample.wallUs = Microseconds(Clock::now() - start);
  sample.cpuUs = std::chrono::duration<double, std::micro>(ProcessCpuTime() - cpu).count();
  return sample;
}

PairedSamples AlternatingPairs(int warmUp, int count, const std::function<TimedSample()>& library,
                               const std::function<TimedSample()>& bare) {
  PairedSamples samples;
  for (int i = 0; i < warmUp + count; ++i) {
    TimedSample ours;
    TimedSample theirs;
    if (i % 2 == 0) {
      ours = library();
      theirs = bare();
    } else {
      theirs = bare();
      ours = library();
    }
    if (!ours.ok || !theirs.ok) ++samples.failures;
    if (i < warmUp) continue;
    samples.libraryWall.push_back(ours.wallUs);
    samples.exportReturns.push_back(ours.exportUs);
    samples.bareWall.push_back(theirs.wallUs);
    samples.libraryCpu.push_back(ours.cpuUs);
    samples.bareCpu.push_back(theirs.cpuUs);
  }
  return samples;
}

std::vector<std::string> ComparisonRow(const std::string& operation, double libraryUs, double bareUs,
                                       double libraryCpuUs, double bareCpuUs, double exportUs) {
  return {operation,
          Fixed(libraryUs, 0) + " us",
          Fixed(bareUs, 0) + " us",
          Fixed(libraryUs / bareUs, 3),
          Fixed(libraryCpuUs, 0) + " us",
          Fixed(bareCpuUs, 0) + " us",
          Fixed(libraryCpuUs - bareCpuUs, 0) + " us",
          Fixed(exportUs, 0) + " us"};
}

std::vector<std::string> FailedRow(const std::string& operation, int failures) {
  return {operation, "failed", "", "", std::to_string(failures) + " failed samples"};
}

double Microseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::micro>(duration).count();
}

long long PeakResidentBytes() { return StatusKibibytes("VmHWM") * 1024; }
long long ResidentBytes() { return StatusKibibytes("VmRSS") * 1024; }

Table::Table(std::vector<std::string> headings) { rows_.push_back(std::move(headings)); }

void Table::Add(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }

void Table::Print() const {
  std::vector<std::size_t> widths;
  for (const auto& row : rows_) {
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  }
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    std::string line;
    for (std::size_t i = 0; i < rows_[r].size(); ++i) {
      const std::string& cell = rows_[r][i];
      const std::string pad(widths[i] - cell.size(), ' ');
      line += i == 0 ? cell + pad : "  " + pad + cell;
    }
    std::printf("%s\n", line.c_str());
    if (r == 0) {
      std::size_t total = 0;
      for (std::size_t width : widths) total += width + 2;
      // No gap follows the last column: widths 9 and 5 give 11 + 7 - 2 = 16 dashes.
      std::printf("%s\n", std::string(total - 2, '-').c_str());
    }
  }
  std::fflush(stdout);
}

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string Mebibytes(long long bytes) { return Fixed(static_cast<double>(bytes) / (1024.0 * 1024.0), 1) + " MiB"; }

int CountOption(int argc, char** argv, const std::string& name, int fallback) {
  // Stops one short of the end so that argv[i + 1] exists. A value that is zero, negative or not a
  // number is passed over and the search goes on.
  for (int i = 1; i + 1 < argc; ++i) {
    if (argv[i] != name) continue;
    const long value = std::strtol(argv[i + 1], nullptr, 10);
    if (value > 0) return static_cast<int>(value);
  }
  return fallback;
}

}  // namespace orvu::bench
