#include "app/settings.h"

#include "platform/codepage.h"
#include "platform/protect.h"
#include "platform/runtime/controls.h"
#include "platform/runtime/profile.h"
#include "platform/runtime/runtime.h"

#include <array>
#include <string>
#include <string_view>

namespace app {
namespace {

namespace protect = platform::protect;
using platform::codepage::gbk;

// One setting: a section of the settings file holding one key of the same name.
struct StoredSetting {
  web::Text entry;
  std::string_view field;
  bool is_protected;
};

const std::array<StoredSetting, 4>& stored_settings() {
  static const std::array<StoredSetting, 4> settings{{
      {gbk("保存1"), "编辑框7", false},
      {gbk("保存2"), "编辑框8", true},
      {gbk("保存3"), "编辑框9", true},
      {gbk("保存4"), "编辑框10", false},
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
  for (const StoredSetting& setting : stored_settings()) {
    web::Text value = runtime::edit_text(setting.field);
    if (setting.is_protected) {
      std::optional<std::string> sealed = protect::protect(value, setting.entry);
      // Without the user's key the secret is not written at all, never in the clear.
      if (!sealed) continue;
      value = *sealed;
    }
    runtime::write_profile_string(settings_path(), setting.entry, setting.entry, value);
  }
}

web::Text storefront_address() {
  static const web::Text entry = gbk("卡盟地址");
  web::Text address = read_entry(entry);
  if (address.ends_with('/')) address.pop_back();
  return address;
}

}  // namespace app
