#include "app/catalogue.h"

#include <vector>

#include "app/controls.h"
#include "app/list_rows.h"
#include "app/settings.h"
#include "app/start.h"
#include "platform/runtime/controls.h"
#include "platform/text.h"
#include "web/encoding.h"
#include "web/http.h"
#include "web/regex_object.h"

namespace app {
namespace {

constexpr const char* name_pattern = "/>----([\\s\\S]*?)<br/>";
constexpr const char* name_prefix = "/>----";
constexpr const char* name_suffix = "<br/>";

// The storefront's check box: the closing quote, CR LF, 12 TABs, CR LF, 12 TABs, " />----".
constexpr const char* id_pattern =
    "<input type=\"checkbox\" name=\"dirBox\" value=\"([\\s\\S]*?)\"\r\n"
    "\t\t\t\t\t\t\t\t\t\t\t\t\r\n\t\t\t\t\t\t\t\t\t\t\t\t />----";
constexpr const char* id_prefix = "<input type=\"checkbox\" name=\"dirBox\" value=\"";
constexpr const char* id_suffix =
    "\"\r\n\t\t\t\t\t\t\t\t\t\t\t\t\r\n\t\t\t\t\t\t\t\t\t\t\t\t />----";

web::Text login_body() {
  // Account and password are percent-encoded so that "&", "=", "%" or "+" in them cannot
  // change the form's fields.
  return "loginTimes=1&userName=" + web::url_encode(runtime::edit_text("编辑框7"), true, false) +
         "&password=" + web::url_encode(runtime::edit_text("编辑框8"), true, false);
}

// The match with every occurrence of its literal head, then of its literal tail, removed.
web::Text strip_literals(const web::Text& match, const char* head, const char* tail) {
  return platform::replace_all(platform::replace_all(match, head, ""), tail, "");
}

}  // namespace

void fetch_catalogue_clicked() { fetch_catalogue(); }

void fetch_catalogue() {
  const auto address = storefront_address();
  // The login's outcome is not examined: its cookie, if any, rides on the next request.
  web::http_request(address + "/frontLogin.htm", web::method_post, login_body());
  const auto page = platform::bytes_to_text(web::http_request(address + "/front/supply/addinfo.htm"));
  catalogue_page = web::utf8_to_gbk(page);
  parse_catalogue();
}

void parse_catalogue() {
  web::RegexObject directory_name_regex;
  web::RegexObject directory_id_regex;
  runtime::delete_all_rows(directory_list);
  directory_name_regex.compile(name_pattern, catalogue_page, false, true, true);
  directory_id_regex.compile(id_pattern, catalogue_page, false, true, true);

  // Names and ids pair by position; a name without an id gets an empty id cell.
  make_rows_in_chunks(directory_name_regex.match_count(), [&](int i) {
    return runtime::Row{strip_literals(directory_name_regex.match_text(i), name_prefix, name_suffix),
                        strip_literals(directory_id_regex.match_text(i), id_prefix, id_suffix)};
  }, [](const std::vector<runtime::Row>& rows) { runtime::append_rows(directory_list, rows); });
  directory_name_regex.destroy();
  directory_id_regex.destroy();
}

}  // namespace app
