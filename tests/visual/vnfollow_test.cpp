// The services the drawing gives the model and the edits (model/visualhooks.h):
// once the library has started, none is missing.  A missing one would not
// fail loudly: visual nets would quietly stop following their nets' edits.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "support/library_fixture.h"
#include "model/visualhooks.h"

namespace {

using VisualHooksTest = StartedLibraryTest;

// The table holds pointers only, so it is read as a row of words: a word
// left zero is a service (or the default style) nobody registered.
TEST_F(VisualHooksTest, EveryServiceIsRegisteredOnceTheLibraryStarts) {
    static_assert(sizeof(VisualHooks_bn) % sizeof(std::uintptr_t) == 0);
    constexpr size_t n = sizeof(VisualHooks_bn) / sizeof(std::uintptr_t);
    std::uintptr_t words[n];
    std::memcpy(words, &VisualHooks, sizeof words);
    for (size_t i = 0; i < n; ++i) EXPECT_NE(words[i], 0u) << "entry " << i << " of " << n << " is unregistered";
}

}  // namespace
