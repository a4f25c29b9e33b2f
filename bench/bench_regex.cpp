// The regular-expression object over large targets, each held to the time limit of one
// execution:
//   a search that cannot succeed (catalogue spans that never close) over 1, 100 and 200 MB must
//   fail, as a count of 0, within the limit plus a small margin;
//   one lazy span over a 10 MB order reply, and every order of that reply, must still match
//   within the limit, beside one bare pass: the reply converted to UTF-16 with ICU, one
//   PCRE2-JIT pass, and each match's group converted to GBK, as the object reads it;
//   one attempt that backtracks for about two seconds (lazy steps over 2,500 letters, each trying
//   a greedy span that a line break ends) must still succeed, finding nothing, within the limit.

#include <unicode/localpointer.h>
#include <unicode/ucnv.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support/pcre_pass.h"
#include "bench/support/rounds.h"
#include "platform/codepage.h"
#include "platform/regexp.h"
#include "web/regex_object.h"

namespace {

constexpr const char* name_pattern = "/>----([\\s\\S]*?)<br/>";
constexpr const char* span_pattern = "^<orderno>([\\s\\S]*?)\\r\\n\\r\\n";
constexpr const char* order_pattern = "<orderno>([\\s\\S]*?)</orderno>";

// An execution that runs into the limit may end this much after it.
constexpr double limit_margin_s = 0.1;

double limit_s() { return static_cast<double>(platform::regexp::time_limit().count()) / 1000; }

std::string repeated(const std::string& unit, std::size_t size) {
  std::string text;
  text.reserve(size + unit.size());
  while (text.size() < size) text += unit;
  return text;
}

// A catalogue page whose directory names never end with "<br/>".
std::shared_ptr<const std::string> unclosed_page(std::size_t megabytes) {
  return std::make_shared<const std::string>(repeated("<td>x</td><img/>----abc\r\n", megabytes << 20));
}

const std::string& order_item() {
  static const std::string item = platform::codepage::gbk("<orderno>订单") + "123</orderno>\r\n";
  return item;
}

// 10 MB of orders and a blank line.
std::shared_ptr<const std::string> order_reply() {
  return std::make_shared<const std::string>(repeated(order_item(), std::size_t{10} << 20) + "\r\n");
}

int order_count(const std::string& reply) { return static_cast<int>(reply.size() / order_item().size()); }

// One execution over `target`, reading group 1 of every match; gives the match count.
int object_pass(const std::string& target, const char* pattern, bool global) {
  web::RegexObject regex;
  regex.compile(pattern, target, false, true, global);
  const int count = regex.match_count();
  for (int n = 1; n <= count; ++n) bench::keep(regex.submatch_text(n, 1));
  regex.destroy();
  return count;
}

// The same work with ICU and PCRE2-JIT alone; every match, which for the span is its one.
int bare_pass(const std::string& target, const char* pattern) {
  UErrorCode status = U_ZERO_ERROR;
  icu::LocalUConverterPointer gbk(ucnv_open("windows-936", &status));
  std::u16string units(target.size() + 1, u'\0');
  status = U_ZERO_ERROR;
  units.resize(static_cast<std::size_t>(ucnv_toUChars(gbk.getAlias(), reinterpret_cast<UChar*>(units.data()),
                                                      static_cast<int32_t>(units.size()), target.data(),
                                                      static_cast<int32_t>(target.size()), &status)));
  const std::vector<std::u16string_view> captures = bench::jit_captures(units, pattern);
  std::string cell;
  for (std::u16string_view capture : captures) {
    cell.resize(capture.size() * 2 + 1);
    status = U_ZERO_ERROR;
    cell.resize(static_cast<std::size_t>(ucnv_fromUChars(gbk.getAlias(), cell.data(), static_cast<int32_t>(cell.size()),
                                                         reinterpret_cast<const UChar*>(capture.data()),
                                                         static_cast<int32_t>(capture.size()), &status)));
    bench::keep(cell);
  }
  return static_cast<int>(captures.size());
}

// A variant whose pass must find `expected` matches.
template <typename Pass>
bench::Variant counting(std::string name, int expected, Pass pass) {
  auto count = std::make_shared<int>(-1);
  return {std::move(name), [count, pass] { *count = pass(); }, {}, [count, expected] {
            if (*count == expected) return std::string();
            return "match count " + std::to_string(*count) + ", expected " + std::to_string(expected);
          }};
}

bench::Figure failing_search(std::size_t megabytes) {
  return {.name = "regex_fail_" + std::to_string(megabytes) + "mb",
          .variants =
              [megabytes] {
                auto page = unclosed_page(megabytes);
                return std::vector{counting("quorvel", 0, [page] { return object_pass(*page, name_pattern, true); })};
              },
          .time_limit_s = limit_s() + limit_margin_s};
}

// The search succeeds (its execution ends with a collection) and finds nothing.
bench::Figure costly_attempt(std::size_t letters) {
  return {.name = "regex_costly_attempt_" + std::to_string(letters),
          .variants =
              [letters] {
                auto target = std::make_shared<std::string>("@");
                target->append(letters, 'a').append("y\n!");
                return std::vector{counting("quorvel", 0, [target] {
                  web::RegexObject regex;
                  const int count = regex.compile("@a*?\\w*?[a-z]*!", *target) ? regex.match_count() : -1;
                  regex.destroy();
                  return count;
                })};
              },
          .time_limit_s = limit_s()};
}

bench::Figure order_reply_search(std::string name, const char* pattern, bool global) {
  return {.name = std::move(name),
          .variants =
              [pattern, global] {
                auto reply = order_reply();
                const int expected = global ? order_count(*reply) : 1;
                auto ours = [reply, pattern, global] { return object_pass(*reply, pattern, global); };
                auto bare = [reply, pattern] { return bare_pass(*reply, pattern); };
                return std::vector{counting("quorvel", expected, ours), counting("pcre2", expected, bare)};
              },
          .time_limit_s = limit_s()};
}

}  // namespace

int main(int argc, char** argv) {
  return bench::run_figures(argc, argv,
                            {failing_search(1), failing_search(100), failing_search(200),
                             order_reply_search("regex_lazy_span_10mb", span_pattern, false),
                             order_reply_search("regex_orders_10mb", order_pattern, true), costly_attempt(2500)});
}
