#include "util/memori.hpp"

#include <malloc.h>

namespace zenvaro::util {

namespace {
// Blocks below this come from the heap (glibc's dynamic threshold stops at the same
// 32 MiB); larger ones (a backup's buffers) are still mapped and returned on free.
constexpr int kMapFrom = 32 * 1024 * 1024;
// Free memory at the top of a heap is given back to the kernel past this much: what a
// thread keeps beyond what it uses is bounded by the largest block it takes from the heap.
constexpr int kKeepFree = 32 * 1024 * 1024;
}  // namespace

void siapkan_alokator() {
  mallopt(M_MMAP_THRESHOLD, kMapFrom);
  mallopt(M_TRIM_THRESHOLD, kKeepFree);
}

}  // namespace zenvaro::util
