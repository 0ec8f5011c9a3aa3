#pragma once
// How the benchmarks report: every figure on one line beginning "figure|",
// with the reference measured (or worked out) in the same run and their
// ratio, so scripts/bench can gather the lines of all programs into one
// table. Also the small statistics the figures need.
#include <chrono>
#include <string>
#include <vector>

namespace rookline::bench {

struct Figure {
  std::string name;           // what was measured
  double value = 0;           // in `unit`
  double reference = 0;       // the same quantity for the reference, in `unit`
  std::string unit;           // "ms", "bytes", "% of a core", ...
  std::string referenceWhat;  // what the reference is, briefly
  std::string goal;           // the goal, as text ("< 2 ms"), or empty
  bool goalMet = true;
};

// Prints the figure line (and nothing else).
void Print(const Figure& figure);

// The p-th percentile (0-100) of the samples, nearest rank; 0 for none.
double Percentile(std::vector<double> samples, double p);

inline double Milliseconds(std::chrono::nanoseconds d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Whether the program was asked for its short run (--quick).
bool QuickRun(int argc, char** argv);

}  // namespace rookline::bench
