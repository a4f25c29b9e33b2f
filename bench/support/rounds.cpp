/*
 * Runs each selected figure as a warm-up round followed by counted rounds. In each round every
 * variant takes one sample: setup, a timed run, an optional peak-memory delta, then its check.
 * Samples accumulate per variant, and the first failure stops the figure. Rows are then printed
 * per measure with min/median/max, and baselines are compared against variant 0's median.
 */
#include "bench/support/rounds.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string_view>

#include "bench/support/memory.h"

namespace bench {
namespace {

constexpr int minimum_rounds = 5;

struct Options {
  int rounds = minimum_rounds;
  std::string filter;
};

Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument.starts_with("--rounds="))
      options.rounds = std::max(minimum_rounds, std::atoi(argument.substr(9).data()));
    else if (argument.starts_with("--filter="))
      options.filter = argument.substr(9);
  }
  return options;
}

// A variant's samples: milliseconds, and peak memory growth in MB when the figure measures it.
struct Samples {
  std::vector<double> time;
  std::vector<double> peak_memory;
  std::string failure;

  const std::vector<double>& of(Measure measure) const { return measure == Measure::time ? time : peak_memory; }
};

bool measures_memory(const Figure& figure) {
  return std::ranges::find(figure.measures, Measure::peak_memory) != figure.measures.end();
}

void take_sample(const Variant& variant, bool memory, Samples& samples) {
  if (variant.setup) variant.setup();
  double resident_before = 0;
  if (memory) {
    // Memory the setup freed goes back to the system, so every sample grows from the same floor.
    malloc_trim(0);
    reset_peak_memory();
    resident_before = static_cast<double>(resident_memory_bytes());
  }
  const auto start = std::chrono::steady_clock::now();
  variant.run();
  const auto end = std::chrono::steady_clock::now();
  const double peak = memory ? static_cast<double>(peak_memory_bytes()) : 0;
  samples.time.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  // The growth is the peak since the reset minus the resident size just before the run, floored at
  // zero and given in MiB.
  if (memory) samples.peak_memory.push_back(std::max(0.0, peak - resident_before) / (1024 * 1024));
  // Each sample overwrites the failure, and the caller stops at the first non-empty one.
  if (variant.check) samples.failure = variant.check();
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  const std::size_t middle = values.size() / 2;
  // For {4, 1, 3, 2}, sorting gives 1 2 3 4 and middle = 2, so the median is (2 + 3) / 2 = 2.5.
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

const Target* target_for(const Figure& figure, const std::string& baseline, Measure measure) {
  for (const Target& target : figure.targets)
    if (target.baseline == baseline && target.measure == measure) return &target;
  return nullptr;
}

// The target and verdict of the program's own row: its slowest sample against the time limit.
void print_time_limit(const Figure& figure, Measure measure, const std::vector<double>& values) {
  if (measure != Measure::time || !figure.time_limit_s) {
    std::printf("\t\t\t\n");
    return;
  }
  const double slowest_s = *std::ranges::max_element(values) / 1000;
  std::printf("\t\t<=%.2f s\t%s\n", *figure.time_limit_s, slowest_s <= *figure.time_limit_s ? "met" : "missed");
}

void print_row(const Figure& figure, Measure measure, const std::string& variant, const Samples& ours,
               const Samples& samples, bool is_ours) {
  const char* measure_name = measure == Measure::time ? "time" : "peak memory";
  const char* unit = measure == Measure::time ? "ms" : "MB";
  std::printf("%s\t%s\t%s\t%s", figure.name.c_str(), measure_name, variant.c_str(), unit);
  const std::vector<double>& values = samples.of(measure);
  if (!samples.failure.empty() || values.empty()) {
    std::printf("\t\t\t\t\t\tfailed: %s\n", samples.failure.c_str());
    return;
  }
  std::printf("\t%.1f\t%.1f\t%.1f", *std::ranges::min_element(values), median(values),
              *std::ranges::max_element(values));
  if (is_ours) {
    print_time_limit(figure, measure, values);
    return;
  }
  if (!ours.failure.empty()) {
    std::printf("\t\t\t\n");
    return;
  }
  const double theirs = median(values);
  // The ratio is ours over theirs, so lower is better. With 12 ms against 10 ms it is 1.20, which
  // meets a 1.2 target. A zero baseline median prints 0.
  const double ratio = theirs > 0 ? median(ours.of(measure)) / theirs : 0;
  std::printf("\t%.2f", ratio);
  if (const Target* target = target_for(figure, variant, measure))
    std::printf("\t<=%.2f\t%s\n", target->ratio, ratio <= target->ratio ? "met" : "missed");
  else
    std::printf("\t-\t\n");
}

// False when a variant failed.
bool run_figure(const Figure& figure, int rounds) {
  const std::vector<Variant> variants = figure.variants();
  std::vector<Samples> samples(variants.size());
  const bool memory = measures_memory(figure);
  bool failed = false;
  // Round 0 is the warm-up, so `rounds` counted rounds follow it, for rounds + 1 passes in all.
  for (int round = 0; round <= rounds && !failed; ++round) {
    if (round == 0)
      std::fprintf(stderr, "%s: warm-up\n", figure.name.c_str());
    else
      std::fprintf(stderr, "%s: round %d/%d\n", figure.name.c_str(), round, rounds);
    for (std::size_t i = 0; i < variants.size() && !failed; ++i) {
      Samples& taken = samples[i];
      take_sample(variants[i], memory, taken);
      std::fprintf(stderr, "  %s: %.1f ms\n", variants[i].name.c_str(), taken.time.back());
      failed = !taken.failure.empty();
      // Warm-up samples are thrown away. A failed warm-up sample is kept so its failure can be
      // printed.
      if (round == 0 && !failed) taken = Samples{};
    }
  }
  for (Measure measure : figure.measures)
    for (std::size_t i = 0; i < variants.size(); ++i)
      print_row(figure, measure, variants[i].name, samples[0], samples[i], i == 0);
  std::fflush(stdout);
  return !failed;
}

}  // namespace

int run_figures(int argc, char** argv, const std::vector<Figure>& figures) {
  const Options options = parse_options(argc, argv);
  // The default empty filter matches every figure name.
  const std::regex filter(options.filter);
  bool all_ran = true;
  for (const Figure& figure : figures)
    if (std::regex_search(figure.name, filter)) all_ran = run_figure(figure, options.rounds) && all_ran;
  return all_ran ? 0 : 1;
}

}  // namespace bench
