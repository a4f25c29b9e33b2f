#pragma once
// Bulk listing: every line of 编辑框1 becomes one goods item, saved on the storefront into every
// ticked directory of 超级列表框1, with one outcome line per item in the log box 编辑框5.

#include <cstdint>

#include "web/text.h"

namespace app {

// Click handler of 按钮1 ("一键上架").
void list_goods();

// Saves one goods item into the ticked directories; the reply as Text (empty on failure).
web::Text save_goods_item(const web::Text& name, const web::Text& face_value,
                          const web::Text& introduction, const web::Text& notes, std::uint32_t colour);

// "#RRGGBB" from a colour 0x00BBGGRR.
web::Text colour_to_hex(std::uint32_t colour);

}  // namespace app
