// The shared link-name sets and the operations that copy, share, unshare and
// free link-name arrays.
#include "model/linknames.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/memory.h"
#include "foundation/strarray.h"
#include "foundation/stredit.h"

// Builds ten shared arrays of plain link names once per process and lets nodes point at them
// instead of holding equal private copies. An array counts as shared by its address in the table,
// not by its text, so InitBNode_bn must have started before sharing can happen.
// CommonizeLinkNames_hv trades a matching private array for a shared one, UnCommonizeLinkNames_hv
// goes back to a private copy before a change, and copying and freeing ask IsCommonLinkNames first
// so that a shared set is never freed.
char** CommonLinkNames[MaxCommonLinkNames];
int CommonNumpreds[MaxCommonLinkNames];
int NumCommonLinkNames = 0;
JOVIRA_API char** DefaultLinkNames_bn = nullptr;

namespace {

constexpr int SetLen = 21;  // "x0" to "x20"

// The strings live for the whole process: a set is built once and, after a
// close and start again, the same arrays are entered into the table again.
char* NumberedSet[4][SetLen + 1];
char* LetterSet[2][7];
bool Built = false;

char* NewText(const char* s) {
    const size_t n = std::strlen(s) + 1;
    char* t = new char[n];
    std::memcpy(t, s, n);
    return t;
}

void BuildSets() {
    if (Built) return;
    static const char* const prefixes[4] = {"x", "X", "arg", "Arg"};
    for (int p = 0; p < 4; ++p) {
        for (int i = 0; i < SetLen; ++i) {
            char buf[16];
            Snprintf8_hv(buf, sizeof buf, "%s%d", prefixes[p], i);
            NumberedSet[p][i] = NewText(buf);
        }
        NumberedSet[p][SetLen] = nullptr;
    }
    static const char* const letters[2][6] = {{"x", "y", "z", "u", "v", "w"}, {"X", "Y", "Z", "U", "V", "W"}};
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < 6; ++i) LetterSet[c][i] = NewText(letters[c][i]);
        LetterSet[c][6] = nullptr;
    }
    Built = true;
}

// Stops one short of the table size, so at most 15 sets are entered and a slot is left for the
// closing null; a further set is dropped silently.
void AddSet(char** names, int n) {
    if (NumCommonLinkNames >= MaxCommonLinkNames - 1) return;
    CommonLinkNames[NumCommonLinkNames] = names;
    CommonNumpreds[NumCommonLinkNames] = n;
    ++NumCommonLinkNames;
}

bool IsMarker(const char* const* names) { return (const void*)names == UNDEF_PTR; }

char** NullEntries(int n) {
    if (n <= 0) return nullptr;
    char** a = new char*[(size_t)n];
    for (int i = 0; i < n; ++i) a[i] = nullptr;
    return a;
}

}  // namespace

// Closing empties the table but keeps the strings. With the count at 0 no array is recognised as
// shared, so arrays pointing at a set must be freed before closing.
void InitBNode_bn(bool start) {
    if (!start) {
        NumCommonLinkNames = 0;
        CommonLinkNames[0] = nullptr;
        CommonNumpreds[0] = 0;
        DefaultLinkNames_bn = nullptr;
        return;
    }
    BuildSets();
    for (int p = 0; p < 4; ++p) AddSet(NumberedSet[p], SetLen);
    // The same arrays entered one element in, so names counted from 1 ("x1", "x2") match too.
    // These pointers lie inside another array and could never be deleted on their own.
    for (int p = 0; p < 4; ++p) AddSet(NumberedSet[p] + 1, SetLen - 1);
    for (int c = 0; c < 2; ++c) AddSet(LetterSet[c], 6);
    CommonLinkNames[NumCommonLinkNames] = nullptr;
    CommonNumpreds[NumCommonLinkNames] = 0;
    DefaultLinkNames_bn = NumberedSet[3];
}

bool IsCommonLinkNames(const char* const* names) {
    if (!names) return false;
    for (int i = 0; i < NumCommonLinkNames; ++i)
        if (CommonLinkNames[i] == names) return true;
    return false;
}

char** DupLinkNames_bn(const char* const* names, int n, int mode) {
    if (!names || IsMarker(names)) {
        if (mode == 0) return const_cast<char**>(names);
        return NullEntries(n);
    }
    const bool shared = IsCommonLinkNames(names);
    if (mode == 0 && shared) return const_cast<char**>(names);
    if (mode == 1 && !shared) return const_cast<char**>(names);
    // Reached by a private array in mode 0, a shared one in mode 1, and either in mode 2.
    return DupArrStrings_hv(names, n);
}

char** UnCommonizeLinkNames_hv(char** names, int n) {
    if (!IsCommonLinkNames(names)) return names;
    return DupArrStrings_hv(names, n);
}

char** CommonizeLinkNames_hv(char** names, int n) {
    if (!names || IsMarker(names) || IsCommonLinkNames(names)) return names;
    bool anyName = false;
    for (int i = 0; i < n; ++i)
        if (names[i]) { anyName = true; break; }
    if (!anyName) {
        // Every entry is null, so there are no strings to free, only the array.
        delete[] names;
        return nullptr;
    }
    for (int s = 0; s < NumCommonLinkNames; ++s) {
        // A longer set may match by its first n names: "x", "y", "z" takes the six-letter set,
        // while seven names skip it. One null entry rules out every set.
        if (CommonNumpreds[s] < n) continue;
        bool same = true;
        for (int i = 0; i < n && same; ++i)
            same = names[i] && std::strcmp(names[i], CommonLinkNames[s][i]) == 0;
        if (same) {
            FreeArrStrings_hv(names, n);
            return CommonLinkNames[s];
        }
    }
    return names;
}

void FreeLinkNames_bn(char** names, int n) {
    if (IsCommonLinkNames(names)) return;
    FreeArrStrings_hv(names, n);
}
