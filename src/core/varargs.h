// Handing variable arguments on: most printf-style functions of the library
// only start a va_list and pass it to their va_list form.
#pragma once
#include <cstdarg>

// The whole body of such a function: starts the va_list `ap` after the
// parameter `last`, evaluates `vcall` (which reads `ap`), ends `ap` and
// returns the value.
#define RETURN_WITH_VA_LIST(last, ap, vcall) \
    va_list ap;                              \
    va_start(ap, last);                      \
    auto result_ = (vcall);                  \
    va_end(ap);                              \
    return result_
