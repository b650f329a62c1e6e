// Wiping of secret blocks before they are freed.
#include "editing/secret.h"

#include <cstring>

void (*WipedBlockObserver_hv)(const void* block, size_t n) = nullptr;

void WipeStorage_hv(void* block, size_t n) {
    if (block && n) explicit_bzero(block, n);
}
