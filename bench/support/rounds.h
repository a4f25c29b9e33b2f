#pragma once
// Figures measured in rounds that take turns: in every round the program's own variant runs
// once, then each baseline once, so a busy machine weighs on all of them alike. One round that
// is not counted warms them up first. For every variant the program prints the minimum, median
// and maximum of its samples, and for every baseline the ratio of the medians (ours / theirs)
// with the target, where the figure sets one, met or missed. A figure may also hold its own
// variant to a time limit: its slowest sample must end within it.
//
// The output is one tab-separated line per variant and measure, for bench/table.awk:
//   figure  measure  variant  unit  min  median  max  ratio  target  verdict
//
//   int main(int argc, char** argv) {
//     return bench::run_figures(argc, argv, {
//       {"http_request_1000_posts", posts_variants, {{"libcurl", bench::Measure::time, 1.2}}},
//       {.name = "regex_fail_1mb", .variants = fail_variants, .time_limit_s = 5.1},
//     });
//   }
//
// Options: --rounds=N (at least 5; 5 unless told), --filter=REGEX (figures whose name it finds).

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bench {

enum class Measure { time, peak_memory };

struct Variant {
  std::string name;
  // Measured: the work itself.
  std::function<void()> run;
  // Before each sample, not measured: puts back the state the work starts from.
  std::function<void()> setup = {};
  // After each sample, not measured: empty when the work came out right, else what went wrong.
  std::function<std::string()> check = {};
};

struct Target {
  std::string baseline;
  Measure measure;
  double ratio;  // ours / the baseline's, at most (medians)
};

struct Figure {
  std::string name;
  // Called only when the figure runs; the first variant is the program's own ("quorvel"), the
  // others its baselines. What the variants share (servers, clients, tables) they hold in their
  // captures, so it lives exactly as long as the figure runs.
  std::function<std::vector<Variant>()> variants;
  std::vector<Target> targets = {};
  std::vector<Measure> measures = {Measure::time};
  // Seconds the program's own variant may take at most in any round (its max), when set.
  std::optional<double> time_limit_s = {};
};

int run_figures(int argc, char** argv, const std::vector<Figure>& figures);

// Keeps the compiler from dropping the computation of `value`.
template <typename T>
void keep(const T& value) {
  asm volatile("" : : "m"(value) : "memory");
}

}  // namespace bench
