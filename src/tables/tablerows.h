// Shared by the table printers (tables/tableprint.cpp, the text forms, and
// testing/tablehtml.cpp, the HTML form): reading one entry of a table array
// and its number text, and the walk over the configurations of a node list,
// the last node fastest.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/errors.h"
#include "core/memory.h"
#include "foundation/numparse.h"
#include "model/bnode.h"
#include "tables/tableprint.h"
#include "textio/Print.h"

namespace {

inline bool IsStateType(int type) { return type == TABLE_INT16 || type == TABLE_INT32; }

inline int StateAt(const void* data, int type, long long i) {
    return type == TABLE_INT16 ? ((const int16_t*)data)[i] : ((const int32_t*)data)[i];
}

// The text of a number entry; the special values by `fileForm`.
inline const char* NumberText(const void* data, int type, long long i, int digits, bool fileForm,
                              bool compact, char* buf, int size) {
    double x;
    if (type == TABLE_FLOAT) {
        const float f = ((const float*)data)[i];
        if (f == UndefFloat_hv) return fileForm ? "@undef" : "";
        if (f == ImpossFloat_hv) return fileForm ? "@imposs" : "x";
        if (f == InfinityFloat_hv) return "INFINITY";
        if (f == NegInfinityFloat_hv) return "-INFINITY";
        x = f;
    } else {
        x = ((const double*)data)[i];
        if (x == UndefDbl_hv) return fileForm ? "@undef" : "";
        if (x == ImpossDbl_hv) return fileForm ? "@imposs" : "x";
        if (x == InfinityDbl_hv) return "INFINITY";
        if (x == NegInfinityDbl_hv) return "-INFINITY";
    }
    // True infinities and other special values never reach the number
    // format, which takes only finite real numbers.
    if (std::isinf(x)) return x > 0 ? "INFINITY" : "-INFINITY";
    if (x < MinRealDbl_hv || x != x) return fileForm ? "@undef" : "";
    if (type == TABLE_FLOAT && fileForm) {
        ExactFloatText(buf, size, (float)x, digits);
    } else {
        NumFormat_hv nf{digits, 0, 2, type == TABLE_FLOAT && digits > 6, false, false, false, 0, 0};
        PrintNumber_hv(buf, size, x, nf);
    }
    if (compact) {
        if (buf[0] == '0' && buf[1] == '.') return buf + 1;
        if (buf[0] == '-' && buf[1] == '0' && buf[2] == '.') {
            buf[1] = '-';
            return buf + 1;
        }
    }
    return buf;
}

// Whether the thread is to stop (halting, or memory exhausted).
inline bool Stopping() { return rex_hv != 0; }

inline long long NumRows(const BndList_bn& list) {
    long long rows = 1;
    for (int i = 0; i < list.num(); ++i) rows *= list[i] ? list[i]->getNumStates() : 0;
    return rows;
}

inline void Advance(vec_hv<int>& scene, const BndList_bn& list) {
    for (int i = list.num() - 1; i >= 0; --i) {
        if (++scene[i] < list[i]->getNumStates()) break;
        scene[i] = 0;
    }
}

}  // namespace
