// Clocks, medians and the table the benchmark programs print.
#ifndef ORVU_BENCH_MEASURE_H
#define ORVU_BENCH_MEASURE_H

#include <chrono>
#include <string>
#include <vector>

namespace orvu::bench {

using Clock = std::chrono::steady_clock;

// CPU time of the whole process (every thread, including finished ones).
std::chrono::nanoseconds ProcessCpuTime();

double Median(std::vector<double> values);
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
