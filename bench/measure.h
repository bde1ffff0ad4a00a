// Clocks, medians and the table the benchmark programs print.
#ifndef ORVU_BENCH_MEASURE_H
#define ORVU_BENCH_MEASURE_H

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace orvu::bench {

using Clock = std::chrono::steady_clock;

// CPU time of the whole process (every thread, including finished ones).
std::chrono::nanoseconds ProcessCpuTime();

double Median(std::vector<double> values);

// One sample of either side of a comparison with bare libcurl.
struct TimedSample {
  double exportUs = 0;  // until the export returned to the host (the library's side)
  double wallUs = 0;
  double cpuUs = 0;
  bool ok = false;
};

// The bare side: `bare` timed, with the process's CPU.
TimedSample BareSample(const std::function<bool()>& bare);

// The samples of `warmUp + count` pairs, the warm-up's dropped. Which side
// goes first alternates, so that neither always follows the other.
struct PairedSamples {
  std::vector<double> libraryWall, bareWall, libraryCpu, bareCpu, exportReturns;
  int failures = 0;  // pairs with a failed side, warm-up included
};
PairedSamples AlternatingPairs(int warmUp, int count, const std::function<TimedSample()>& library,
                               const std::function<TimedSample()>& bare);

// A row of the comparison tables: the operation, library and bare wall
// time, their ratio, both CPU times, the CPU beyond bare and the export's
// return time (microseconds).
std::vector<std::string> ComparisonRow(const std::string& operation, double libraryUs, double bareUs,
                                       double libraryCpuUs, double bareCpuUs, double exportUs);
// The row of an operation with failed samples.
std::vector<std::string> FailedRow(const std::string& operation, int failures);
double Microseconds(Clock::duration duration);

// Peak and current resident memory of this process, in bytes (VmHWM, VmRSS).
long long PeakResidentBytes();
long long ResidentBytes();

// A table printed with aligned columns; the first column is left-aligned.
class Table {
 public:
  explicit Table(std::vector<std::string> headings);
  void Add(std::vector<std::string> cells);
  void Print() const;

 private:
  std::vector<std::vector<std::string>> rows_;
};

std::string Fixed(double value, int decimals);

// The positive count given as "--name N" on the command line, or `fallback`.
int CountOption(int argc, char** argv, const std::string& name, int fallback);
std::string Mebibytes(long long bytes);

}  // namespace orvu::bench

#endif
