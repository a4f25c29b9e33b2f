#pragma once
// Rows for a list, made one by one and handed over in chunks: a long list is never held whole
// beside the list itself, and the list can show rows while more are being made.

#include <cstddef>
#include <vector>

#include "platform/runtime/controls.h"

namespace app {

inline constexpr std::size_t rows_per_chunk = 256;

// Calls make_row(i) for i from 1 to count, and hand_over with each chunk of rows in order.
template <typename MakeRow, typename HandOver>
void make_rows_in_chunks(int count, MakeRow make_row, HandOver hand_over) {
  std::vector<runtime::Row> chunk;
  for (int i = 1; i <= count; ++i) {
    chunk.push_back(make_row(i));
    if (chunk.size() == rows_per_chunk || i == count) {
      hand_over(chunk);
      chunk.clear();
    }
  }
}

}  // namespace app
