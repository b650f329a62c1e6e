// Tables allocated only when the library's memory limit leaves room.
#pragma once
#include <cstdint>

// A table of n entries when the library's memory limit leaves room for it
// (new[]); null otherwise.
float* NewFloatTableMayFail(int64_t n);
int* NewIntTableMayFail(int64_t n);
