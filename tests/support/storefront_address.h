#pragma once
// Points the program at a storefront: the "卡盟地址" entry of the settings file in the test
// program's folder, which is its program folder.

#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"
#include "platform/runtime/profile.h"
#include "platform/runtime/runtime.h"

namespace test_support {

inline void use_storefront_at(const std::string& address) {
  const std::string entry = platform::codepage::gbk("卡盟地址");
  ASSERT_TRUE(runtime::write_profile_string(runtime::program_folder() + "/配置记录.ini", entry, entry, address));
}

}  // namespace test_support
