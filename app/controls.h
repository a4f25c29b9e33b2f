#pragma once
// The main window's controls that several handlers share, by their form names.

namespace app {

inline constexpr const char* directory_list = "超级列表框1";
inline constexpr const char* order_list = "超级列表框2";
inline constexpr const char* log_box = "编辑框5";
inline constexpr const char* supplier_key_box = "编辑框9";
inline constexpr const char* supplier_number_box = "编辑框10";

}  // namespace app
