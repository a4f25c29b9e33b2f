#include "app/settings.h"

#include "platform/codepage.h"
#include "platform/protect.h"
#include "platform/runtime/controls.h"
#include "platform/runtime/message.h"
#include "platform/runtime/profile.h"
#include "platform/runtime/runtime.h"

#include <array>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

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

// A value that is not in the protected form, such as a plain password put in the file by hand,
// loads as it stands; one that cannot be unprotected loads as nothing.
web::Text unprotected(const web::Text& value, const web::Text& entry) {
  if (!protect::is_protected(value)) return value;
  return protect::unprotect(value, entry).value_or(web::Text());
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

// What the user must know after a save: the file was not written, or a secret was written empty.
void report_save(const std::error_code& failure, const std::vector<web::Text>& dropped) {
  web::Text message;
  if (failure) {
    const web::Text path = platform::codepage::convert(settings_path(), platform::codepage::utf8_code_page,
                                                       platform::codepage::gbk_code_page);
    message = gbk("设置未能保存到 ") + path + gbk("：") + reason_of(failure) + gbk("。");
  }
  if (!dropped.empty()) {
    if (!message.empty()) message += "\n";
    web::Text names = dropped.front();
    for (std::size_t i = 1; i < dropped.size(); ++i) names += gbk("和") + dropped[i];
    message += gbk("无法使用本机用户密钥加密，") + names + gbk("未能保存，文件中留空。");
  }
  if (!message.empty()) runtime::show_message("Quorvel", message);
}

}  // namespace

void load_settings() {
  runtime::set_edit_text("编辑框6", {});
  for (const StoredSetting& setting : stored_settings()) {
    web::Text value = read_entry(setting.entry);
    if (setting.is_protected) value = unprotected(value, setting.entry);
    runtime::set_edit_text(setting.field, value);
  }
}

void save_settings() {
  std::error_code failure;
  std::vector<web::Text> dropped;
  for (const StoredSetting& setting : stored_settings()) {
    web::Text value = runtime::edit_text(setting.field);
    if (setting.is_protected) {
      std::optional<std::string> sealed = protect::protect(value, setting.entry);
      // Without the user's key the secret is written empty: never in the clear, and no older
      // value, perhaps clear text put in by hand, stays in its place.
      if (!sealed && !value.empty()) dropped.push_back(setting.name);
      value = sealed.value_or(web::Text());
    }
    std::error_code error;
    if (!runtime::write_profile_string(settings_path(), setting.entry, setting.entry, value, &error) && !failure)
      failure = error;
  }
  report_save(failure, dropped);
}

// The user adds this entry by hand, and an editor on Linux saves it in UTF-8: its name is looked
// for in both encodings, GBK first.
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
