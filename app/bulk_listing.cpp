/*
 * Lists goods in bulk. list_goods splits 编辑框1 into names and, for each one, reads the face value,
 * introduction, notes and colour fields. It then calls save_goods_item, which builds one
 * form-encoded body naming every ticked directory and posts it to the storefront's save address.
 * An item counts as listed when the reply text contains "succ". Each outcome is appended to the
 * log box as one GBK line, and the directory ids in column 1 of 超级列表框1 are re-read for every item.
 */
#include "app/bulk_listing.h"

#include <cstdio>
#include <string>

#include "app/controls.h"
#include "app/settings.h"
#include "platform/codepage.h"
#include "platform/runtime/controls.h"
#include "platform/text.h"
#include "web/encoding.h"
#include "web/http.h"

namespace app {
namespace {

using platform::codepage::gbk;

// Line numbers count from 1, so the third name logs as 3. The fixed GBK pieces are converted once,
// on the first call, and the name is inserted as read from the box.
web::Text log_line(std::size_t line_number, const web::Text& name, bool listed) {
  static const auto head = gbk("第");
  static const auto middle = gbk("行、内容为：");
  static const auto succeeded = gbk("上架成功\r\n");
  static const auto failed = gbk("上架失败\r\n");
  return head + std::to_string(line_number) + middle + name + (listed ? succeeded : failed);
}

// Both strings go straight into the form body, so every id in them is already encoded. With no
// ticked rows, boxes stays empty and list contributes only "&dirs=".
struct DirectoryFields {
  web::Text boxes;           // "&dirBox=<id>" per ticked row
  web::Text list = "&dirs=";  // "<id>," per ticked row
};

// Ids are percent-encoded so that "&" or "=" in one cannot change the form's fields; the
// commas between them stay literal.
DirectoryFields ticked_directories() {
  DirectoryFields fields;
  const int rows = runtime::row_count(directory_list);
  for (int row = 0; row < rows; ++row) {
    // Only check state 1 counts as ticked; any other state is skipped.
    if (runtime::check_state(directory_list, row) != 1) continue;
    const auto id = web::url_encode(runtime::cell_text(directory_list, row, 1), true, false);
    fields.boxes += "&dirBox=" + id;
    // Each id is followed by a comma, so ticked ids a and b give "&dirs=a,b,".
    fields.list += id + ",";
  }
  return fields;
}

}  // namespace

void list_goods() {
  // Each piece between CR LF pairs becomes one item name.
  const auto names = platform::split_text(runtime::edit_text("编辑框1"), "\r\n");
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The shared fields are read again for every item, not once before the loop.
    const auto face_value = runtime::edit_text("编辑框2");
    const auto introduction = runtime::edit_text("编辑框3");
    const auto notes = runtime::edit_text("编辑框4");
    const auto colour = runtime::colour("颜色选择器1");
    const auto reply = save_goods_item(names[i], face_value, introduction, notes, colour);
    // Any reply containing "succ" counts as listed; an empty reply has no match and counts as
    // failed.
    const bool listed = platform::find_text(reply, "succ") != -1;
    // One append: the order fetch's thread writes to the same box.
    runtime::append_edit_text(log_box, log_line(i + 1, names[i], listed));
  }
}

web::Text save_goods_item(const web::Text& name, const web::Text& face_value,
                          const web::Text& introduction, const web::Text& notes, std::uint32_t colour) {
  const auto directories = ticked_directories();
  const auto encoded_name = web::url_encode(name, true, true);
  // The colour goes through colour_to_hex before encoding, so 0x000000FF is sent as the encoded
  // form of "#FF0000".
  const auto encoded_colour = web::url_encode(colour_to_hex(colour), true, true);
  const auto encoded_introduction = web::url_encode(introduction, true, false);
  const auto encoded_notes = web::url_encode(notes, true, false);
  // The face value is percent-encoded for the same reason as the ids.
  const auto encoded_face_value = web::url_encode(face_value, true, false);

  // The storefront form's fixed fields, such as isSell=1 and goodStateId=1, stay as literals; the
  // ticked directories land between goodFaceVal and goodScope.
  const web::Text body =
      "goodId=&goodName=" + encoded_name + "&bold=on&goodFont=1&goodTitleStyle=" + encoded_colour +
      "&isHot=&goodFaceVal=" + encoded_face_value + directories.boxes + directories.list +
      "&goodScope=0&goodAlphabetIndex=A&goodUnit=&goodEffectDays=&isSell=1&goodStateId=1"
      "&goodStopReason=&goodIntroduction=" + encoded_introduction +
      "&goodAttention=" + encoded_notes +
      "&goodRechargeUrl=&qqString=&emailString=&startCount=1&endCount=10&buyTimes=0&goodContains=";

  web::Text headers = "Content-Type: application/x-www-form-urlencoded; charset=UTF-8";
  const auto reply = web::http_request(storefront_address() + "/front/supply/savegoodinfo.htm",
                                       web::method_post, body, nullptr, nullptr, &headers);
  return platform::bytes_to_text(reply);
}

// The low byte is read as red: 0x00336699 gives "#996633". hex holds those seven characters plus
// the terminating zero.
web::Text colour_to_hex(std::uint32_t colour) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "#%02X%02X%02X", colour & 0xFFu, (colour >> 8) & 0xFFu,
                (colour >> 16) & 0xFFu);
  return hex;
}

}  // namespace app
