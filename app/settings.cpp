#include "app/settings.h"

#include "platform/codepage.h"
#include "platform/protect.h"
#include "platform/runtime/controls.h"
#include "platform/runtime/message.h"
#include "platform/runtime/profile.h"
#include "platform/runtime/runtime.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace app {
namespace {

namespace protect = platform::protect;
using platform::codepage::gbk;

// One setting: a section of the settings file holding one key of the same name.
struct StoredSetting {
  web::Text entry;
  std::string_view field;
  bool is_protected;
  web::Text name;  // as the settings page labels the field
};

const std::array<StoredSetting, 4>& stored_settings() {
  static const std::array<StoredSetting, 4> settings{{
      {gbk("保存1"), "编辑框7", false, gbk("供货商账号")},
      {gbk("保存2"), "编辑框8", true, gbk("供货商密码")},
      {gbk("保存3"), "编辑框9", true, gbk("供货商密钥")},
      {gbk("保存4"), "编辑框10", false, gbk("供货商编号")},
  }};
  return settings;
}

std::string settings_path() { return runtime::program_folder() + "/配置记录.ini"; }

web::Text read_entry(const web::Text& entry) { return runtime::read_profile_string(settings_path(), entry, entry); }

bool write_entry(const StoredSetting& setting, const web::Text& value, std::error_code& error) {
  return runtime::write_profile_string(settings_path(), setting.entry, setting.entry, value, &error);
}

// What the file held for a setting when the window opened, and what its field was given.
struct Loaded {
  web::Text stored;
  web::Text value;
  bool unopened = false;  // protected, but not under a key at hand: the field came up empty
};

std::array<Loaded, 4>& loaded_settings() {
  static std::array<Loaded, 4> loaded;
  return loaded;
}

// A value that is not in the protected form, such as a plain password put in the file by hand,
// loads as it stands; one that cannot be unprotected loads as nothing.
Loaded load_entry(const StoredSetting& setting) {
  Loaded loaded{read_entry(setting.entry), {}, false};
  if (!setting.is_protected || !protect::is_protected(loaded.stored)) {
    loaded.value = loaded.stored;
  } else if (std::optional<web::Text> opened = protect::unprotect(loaded.stored, setting.entry)) {
    loaded.value = std::move(*opened);
  } else {
    loaded.unopened = true;
  }
  return loaded;
}

// What became of a field's value at close; all but `kept` are told to the user.
enum class Outcome {
  kept,                      // the file holds it, or left as it stands on purpose
  not_written,               // the file could not be written and holds something else
  not_protected_left_as_is,  // no key to protect it with; the entry still holds its old value
  not_protected_left_empty,  // no key to protect it with; the entry is empty
};

struct Saved {
  Outcome outcome = Outcome::kept;
  std::error_code error;  // why the file could not be written
};

bool file_holds(const StoredSetting& setting, const web::Text& value) {
  const Loaded now = load_entry(setting);
  return !now.unopened && now.value == value;
}

// Writes `written`, the stored form of `value`. A write that fails loses nothing when the file
// already holds the value, as when nothing was changed.
Saved save_value(const StoredSetting& setting, const web::Text& written, const web::Text& value) {
  std::error_code error;
  if (write_entry(setting, written, error) || file_holds(setting, value)) return {};
  return {Outcome::not_written, error};
}

// Nothing is written in the clear: clear text put in the file by hand is erased, and a protected
// value stays as it is, since it may be all that is left of the secret.
Saved save_unprotectable(const StoredSetting& setting, const Loaded& loaded, const web::Text& value) {
  const web::Text stored = read_entry(setting.entry);
  if (protect::is_protected(stored)) {
    const bool unchanged = stored == loaded.stored && value == loaded.value;
    return {unchanged ? Outcome::kept : Outcome::not_protected_left_as_is, {}};
  }
  std::error_code error;
  if (!stored.empty() && !write_entry(setting, {}, error)) {
    return {stored == value ? Outcome::kept : Outcome::not_protected_left_as_is, {}};
  }
  return {Outcome::not_protected_left_empty, {}};
}

Saved save_secret(const StoredSetting& setting, const Loaded& loaded, const web::Text& value) {
  // A secret that could not be opened this run, and that the user did not replace, may open again
  // under the key the next run finds.
  if (loaded.unopened && value.empty()) return {};
  if (std::optional<web::Text> sealed = protect::protect(value, setting.entry)) return save_value(setting, *sealed, value);
  // An emptied field has nothing to protect.
  if (value.empty()) return save_value(setting, value, value);
  return save_unprotectable(setting, loaded, value);
}

Saved save_entry(const StoredSetting& setting, const Loaded& loaded) {
  const web::Text value = runtime::edit_text(setting.field);
  return setting.is_protected ? save_secret(setting, loaded, value) : save_value(setting, value, value);
}

// Why the file could not be written, for the user.
web::Text reason_of(const std::error_code& error) {
  struct Reason {
    std::error_condition condition;
    const char* text;
  };
  static const Reason reasons[] = {
      {std::errc::no_space_on_device, "磁盘空间不足"},
      {std::errc::read_only_file_system, "磁盘只读"},
      {std::errc::permission_denied, "没有写入权限"},
      {std::errc::operation_not_permitted, "没有写入权限"},
      {std::errc::no_such_file_or_directory, "所在文件夹不存在"},
  };
  if (error == runtime::not_a_regular_file()) return gbk("该路径不是普通文件");
  for (const Reason& reason : reasons)
    if (error == reason.condition) return gbk(reason.text);
  return gbk("系统错误 ") + std::to_string(error.value()) + " (" + error.message() + ")";
}

// The names of the fields whose value met `outcome`, joined by "、"; empty for none.
web::Text names_with(const std::array<Saved, 4>& saved, Outcome outcome) {
  web::Text names;
  for (std::size_t i = 0; i < saved.size(); ++i) {
    if (saved[i].outcome != outcome) continue;
    if (!names.empty()) names += gbk("、");
    names += stored_settings()[i].name;
  }
  return names;
}

std::error_code first_write_error(const std::array<Saved, 4>& saved) {
  for (const Saved& entry : saved)
    if (entry.outcome == Outcome::not_written) return entry.error;
  return {};
}

// What the user typed and the file does not keep, and what the file holds instead; the empty
// Text when nothing was lost.
web::Text loss_report(const std::array<Saved, 4>& saved) {
  web::Text message;
  const auto add = [&message](const web::Text& sentence) {
    if (!message.empty()) message += "\n";
    message += sentence;
  };
  if (const web::Text names = names_with(saved, Outcome::not_written); !names.empty()) {
    const web::Text path = platform::codepage::convert(settings_path(), platform::codepage::utf8_code_page,
                                                       platform::codepage::gbk_code_page);
    add(gbk("设置未能保存到 ") + path + gbk("：") + reason_of(first_write_error(saved)) + gbk("。未保存的设置：") +
        names + gbk("。"));
  }
  const web::Text unprotectable = gbk("无法使用本机用户密钥加密，");
  if (const web::Text names = names_with(saved, Outcome::not_protected_left_as_is); !names.empty())
    add(unprotectable + names + gbk("未能保存，文件中的原值未改动。"));
  if (const web::Text names = names_with(saved, Outcome::not_protected_left_empty); !names.empty())
    add(unprotectable + names + gbk("未能保存，文件中留空。"));
  return message;
}

}  // namespace

void load_settings() {
  runtime::set_edit_text("编辑框6", {});
  for (std::size_t i = 0; i < stored_settings().size(); ++i) {
    loaded_settings()[i] = load_entry(stored_settings()[i]);
    runtime::set_edit_text(stored_settings()[i].field, loaded_settings()[i].value);
  }
}

void save_settings() {
  std::array<Saved, 4> saved;
  for (std::size_t i = 0; i < stored_settings().size(); ++i)
    saved[i] = save_entry(stored_settings()[i], loaded_settings()[i]);
  if (const web::Text lost = loss_report(saved); !lost.empty()) runtime::show_message("Quorvel", lost);
}

web::Text storefront_address() {
  static const web::Text entry = gbk("卡盟地址");
  static const web::Text utf8_entry = "卡盟地址";
  web::Text address = read_entry(entry);
  if (address.empty()) {
    address = platform::codepage::convert(read_entry(utf8_entry), platform::codepage::utf8_code_page,
                                          platform::codepage::gbk_code_page);
  }
  if (address.ends_with('/')) address.pop_back();
  return address;
}

}  // namespace app
