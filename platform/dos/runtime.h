// The DOS program's own small runtime: startup, heap and the C functions the
// compiler calls. Each program supplies dos_main.
#pragma once

#include <cstddef>

extern "C" {
void* malloc(std::size_t size);
void free(void* block);
}

namespace outward::dos {

// The program proper; its result is the exit status.
int dos_main();

}  // namespace outward::dos
