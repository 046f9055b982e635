// The allocator's settings for a server process, made once before its threads start.
#pragma once

namespace zenvaro::util {

// Large blocks (an answer of a few megabytes, the rows it is built from) come from the
// heap and freed memory stays there for the next request, instead of each block being
// mapped fresh from the kernel and unmapped when freed: every page of a fresh mapping
// costs a fault on its first write, which for a 1.7 MB answer was a tenth of its time.
void siapkan_alokator();

}  // namespace zenvaro::util
