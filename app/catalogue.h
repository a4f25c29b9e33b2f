#pragma once
// Catalogue fetch: logs in, fetches the storefront's page for adding goods and lists its
// directories in 超级列表框1 (name in column 0, id in the hidden column 1).

namespace app {

// Click handler of 按钮3 ("获取目录").
void fetch_catalogue_clicked();
void fetch_catalogue();
// Rebuilds 超级列表框1 from catalogue_page.
void parse_catalogue();

}  // namespace app
