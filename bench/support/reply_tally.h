#pragma once
// Counts, over one sample, the replies that hold what the server answers, for a variant's check.

#include <string>
#include <string_view>
#include <utility>

namespace bench {

class ReplyTally {
 public:
  ReplyTally(std::string expected, int per_sample) : expected_(std::move(expected)), per_sample_(per_sample) {}

  void count(std::string_view reply) { answered_ += reply.find(expected_) != std::string_view::npos ? 1 : 0; }

  // Empty when every reply of the sample came back; starts the next sample's count.
  std::string check() {
    const int answered = std::exchange(answered_, 0);
    if (answered == per_sample_) return {};
    return std::to_string(answered) + " of " + std::to_string(per_sample_) + " replies came back";
  }

 private:
  std::string expected_;
  int per_sample_;
  int answered_ = 0;
};

}  // namespace bench
