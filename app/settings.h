#pragma once
// The four stored settings and the storefront's base address, in "配置记录.ini".

#include "web/text.h"

namespace app {

void load_settings();
void save_settings();

// The entry "卡盟地址" of the settings file, written there in GBK or in UTF-8, without a trailing
// "/"; the empty Text when unset.
web::Text storefront_address();

}  // namespace app
