#include "web/regex_object.h"

#include <chrono>

#include "platform/codepage.h"
#include "platform/com.h"
#include "platform/regexp.h"

namespace web {
namespace {

using platform::codepage::gbk_code_page;

std::u16string widen(std::string_view text) { return platform::codepage::to_utf16(text, gbk_code_page); }

// A long target's conversion is part of its execution: nothing once the deadline has passed.
std::optional<std::u16string> widen_before(std::string_view text, platform::regexp::Deadline deadline) {
  return platform::codepage::to_utf16(text, gbk_code_page, [deadline] { return std::chrono::steady_clock::now() < deadline; });
}

Text narrow(std::u16string_view units) { return platform::codepage::from_utf16(units, gbk_code_page); }

// A target in UTF-16 beside the text it was made from.
struct WideTarget {
  Text text;
  std::u16string units;
};

// Objects compiled one after another over the same target (the order fetch's three over a
// reply that may run to megabytes) share one UTF-16 copy of it.
// Null when the conversion runs past the deadline.
std::shared_ptr<const std::u16string> wide_target(const Text& subject, platform::regexp::Deadline deadline) {
  thread_local std::weak_ptr<const WideTarget> last;
  if (std::shared_ptr<const WideTarget> target = last.lock(); target && target->text == subject)
    return std::shared_ptr<const std::u16string>(target, &target->units);
  // The text is copied before the conversion, whose steps watch the deadline: nothing of the
  // target's preparation is left to run after it.
  auto target = std::make_shared<WideTarget>(WideTarget{subject, {}});
  std::optional<std::u16string> units = widen_before(subject, deadline);
  if (!units) return nullptr;
  target->units = std::move(*units);
  last = target;
  return std::shared_ptr<const std::u16string>(target, &target->units);
}

const Text& text_of(const RegexObject::Variant& target) {
  static const Text empty;
  const Text* text = std::get_if<Text>(&target);
  return text ? *text : empty;
}

Text with_quote_marks(const Text& pattern) {
  static const Text marker = platform::codepage::gbk("#引号");
  return platform::replace_all(pattern, marker, "\"");
}

// The length in GBK bytes of the target's first `first_index` UTF-16 code units.
int gbk_offset(const Text& target, int first_index) {
  const std::u16string units = widen(target);
  return static_cast<int>(narrow(std::u16string_view(units).substr(0, first_index)).size());
}

// The component gives no position for a sub-match: the first occurrence of its text from the
// start of its match. An empty sub-match stands at the start of its match; -1 when not found.
int submatch_offset(const Text& target, int match_offset, const Text& submatch, bool ignore_case) {
  if (submatch.empty()) return match_offset;
  const int found = platform::find_text(target, submatch, match_offset + 1, ignore_case);
  return found < 0 ? -1 : found - 1;
}

}  // namespace

RegexObject::RegexObject() : target(std::int32_t{0}) { init(); }

void RegexObject::destroy() { release(); }

RegexObject* RegexObject::copy() const {
  auto* twin = new RegexObject();
  twin->component = component;
  twin->matches = matches;
  twin->target = target;
  return twin;
}

bool RegexObject::compile(const Text& pattern, const Text& subject, std::optional<bool> case_sensitive,
                          std::optional<bool> multi_line, std::optional<bool> global,
                          std::optional<bool> quote_marker) {
  // The execution's time limit covers the conversions of the target too.
  const platform::regexp::Deadline deadline = platform::regexp::deadline_from_now();
  component.reset();
  matches.reset();
  component = platform::regexp::RegExp::create();
  if (component) {
    component->set_ignore_case(!case_sensitive.value_or(false));
    component->set_multiline(multi_line.value_or(true));
    component->set_global(global.value_or(true));
    component->set_pattern(widen(quote_marker.value_or(false) ? with_quote_marks(pattern) : pattern));
  }
  target = subject;
  if (!component) return false;
  if (auto units = wide_target(subject, deadline)) matches = component->execute(std::move(units), deadline);
  return matches != nullptr;
}

void RegexObject::noop() {}

Text RegexObject::pattern() const { return component ? narrow(component->pattern()) : Text(); }

Text RegexObject::replace(const Text& replacement) const {
  if (!component) return {};
  const platform::regexp::Deadline deadline = platform::regexp::deadline_from_now();
  const auto units = widen_before(text_of(target), deadline);
  if (!units) return {};
  return narrow(component->replace(*units, widen(replacement), deadline).value_or(std::u16string()));
}

int RegexObject::match_count() const { return matches ? matches->count() : 0; }

Text RegexObject::match_text(int n, int* position) const {
  if (!matches || n < 1 || n > matches->count()) return {};
  if (position) *position = gbk_offset(text_of(target), matches->item(n - 1)->first_index);
  return narrow(matches->value(n - 1));
}

Text RegexObject::submatch_text(int n, int m, int* position) const {
  if (!matches || n < 1 || m < 1) return {};
  const auto match = matches->item(n - 1);
  if (!match || static_cast<std::size_t>(m) > match->sub_matches.size()) return {};
  Text text = narrow(match->sub_matches[m - 1]);
  if (position) {
    const Text& subject = text_of(target);
    const bool ignore_case = component && component->ignore_case();
    *position = submatch_offset(subject, gbk_offset(subject, match->first_index), text, ignore_case);
  }
  return text;
}

int RegexObject::submatch_count() const {
  if (!matches) return 0;
  const auto first = matches->item(0);
  return first ? static_cast<int>(first->sub_matches.size()) : 0;
}

void RegexObject::init() { platform::com_initialize(); }

void RegexObject::release() {
  component.reset();
  matches.reset();
  target = std::monostate{};
  platform::com_uninitialize();
}

}  // namespace web
