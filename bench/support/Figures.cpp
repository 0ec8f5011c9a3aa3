/*
 * Reduces samples to a percentile and prints results as bar-separated lines on standard output.
 * Each line is flushed as it is printed, so it is out even if a later run dies.
 */
#include "support/Figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace rookline::bench {
namespace {

// Digits follow magnitude, so columns stay short: 0.00123456 gives 0.00123, 3.14159 gives 3.142,
// 250 gives 250.0 and 12345.6 gives 12346. Zero skips the first branch and prints as 0.000.
std::string Number(double value) {
  char text[64];
  const double magnitude = std::fabs(value);
  if (magnitude != 0 && (magnitude < 0.01 || magnitude >= 1e7))
    std::snprintf(text, sizeof text, "%.3g", value);
  else if (magnitude < 10)
    std::snprintf(text, sizeof text, "%.3f", value);
  else if (magnitude < 1000)
    std::snprintf(text, sizeof text, "%.1f", value);
  else
    std::snprintf(text, sizeof text, "%.0f", value);
  return text;
}

}  // namespace

void Print(const Figure& f) {
  // A zero reference has no ratio, so a dash takes its place.
  const std::string ratio = f.reference != 0 ? Number(f.value / f.reference) : "-";
  std::printf("figure|%s|%s %s|%s %s (%s)|%s|%s|%s\n", f.name.c_str(), Number(f.value).c_str(),
              f.unit.c_str(), Number(f.reference).c_str(), f.unit.c_str(), f.referenceWhat.c_str(),
              ratio.c_str(), f.goal.empty() ? "-" : f.goal.c_str(),
              f.goal.empty() ? "-" : (f.goalMet ? "met" : "NOT MET"));
  std::fflush(stdout);
}

double Percentile(std::vector<double> samples, double p) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  // For 10 samples and p = 95 the rank is ceil(9.5) = 10, hence index 9. A p of 0 gives rank 0,
  // which is taken as the smallest sample.
  const double rank = std::ceil(p / 100.0 * double(samples.size()));
  const std::size_t index = rank < 1 ? 0 : std::size_t(rank) - 1;
  return samples[std::min(index, samples.size() - 1)];
}

bool QuickRun(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--quick") == 0) return true;
  return false;
}

}  // namespace rookline::bench
