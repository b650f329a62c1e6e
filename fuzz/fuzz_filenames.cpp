// Feeds arbitrary bytes to the file-name functions: names, extensions and
// their changes, name checks, directory parts, and relative paths.  The
// input is two paths separated by the first NUL byte (the second is the
// reference of the relative-path functions).  For pairs of plain paths (no
// quotes, no empty, "." or ".." components, both absolute or both relative)
// FindRelativePath and ResolveRelativePath must round-trip, and an absolute
// path must stay absolute both ways.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "core/errors.h"
#include "foundation/strin.h"
#include "textio/filenames.h"

namespace {

// No quotes, and every component a name other than "." and "..".
bool IsPlainPath(const std::string& p) {
    if (p.empty() || p.find('"') != std::string::npos) return false;
    size_t i = p[0] == '/' ? 1 : 0;
    if (i == p.size()) return false;
    for (;;) {
        size_t slash = p.find('/', i);
        std::string comp = p.substr(i, slash == std::string::npos ? std::string::npos : slash - i);
        if (comp.empty() || comp == "." || comp == "..") return false;
        if (slash == std::string::npos) return true;
        i = slash + 1;
    }
}

[[noreturn]] void Fail(const char* what, const std::string& a, const std::string& b, const std::string& c) {
    fprintf(stderr, "%s: '%s' '%s' '%s'\n", what, a.c_str(), b.c_str(), c.c_str());
    __builtin_trap();
}

void Names(const std::string& path) {
    const char* p = path.c_str();
    GetFileName_hv(p);
    GetFileLastExtension_hv(p);
    GetFileExtensionDot_hv(p);
    bool dot = false;
    GetFileExtension_hv(p, &dot);
    HasSavExtension_hv(p);
    FileExtensionIs_hv(p, "dne");
    strin_hv ext;
    GetFileExtensionWithoutSav(ext, p);
    strin_hv s;
    s.add(p, (int)path.size());
    GetFileName_hv(s);
    RemoveLastFileExtension(s);
    strin_hv s2;
    s2.add(p, (int)path.size());
    RemoveFileExtension_hv(s2);
    strin_hv s3;
    s3.add(p, (int)path.size());
    ChangeFileExtension(s3, "jova");
    delete[] AddToFileName_hv(p, "_copy");
    char reason[64];
    bool acceptable = CheckFileName_hv(p, reason) == nullptr;
    strin_hv why, whole;
    whole.add(p, (int)path.size());
    if ((CheckFileName_hv(&why, whole) == 0) != acceptable) Fail("the two name checks disagree", path, "", "");
    if (!acceptable) return;
    // The buffer forms take paths that passed the check.
    char buf[MAX_FILE_PATH_STR + 1 + 8];
    memcpy(buf, p, path.size() + 1);
    NormalizeFilename(buf);
    if (path.size() + 4 <= (size_t)MAX_FILE_PATH_STR) AddFileExtension_hv(buf, ".dne", ".DNE");
    memcpy(buf, p, path.size() + 1);
    RemoveLastFileExtension(buf);
    memcpy(buf, p, path.size() + 1);
    RemoveFileExtension_hv(buf, &dot);
    GetDirPath_hv<true>(buf, p);
    GetDirPath_hv<false>(buf, p);
    strin_hv dirOut;
    GetDirPath_hv<true>(dirOut, whole);
    GetDirPath_hv<false>(dirOut, whole);
}

void Relative(const std::string& full, const std::string& ref) {
    if (full.empty() || ref.empty()) return;
    strin_hv rel, back;
    FindRelativePath(rel, full.c_str(), ref.c_str());
    std::string r(rel.start ? rel.start : "", (size_t)rel.num());
    bool threw = false;
    try {
        ResolveRelativePath(back, r.c_str(), ref.c_str());
    } catch (rept_hv*) {
        threw = true;
    }
    std::string b(back.start ? back.start : "", (size_t)back.num());
    if (full[0] == '/' && (r != full && r[0] == '/')) Fail("an absolute path was changed", full, ref, r);
    bool sameKind = (full[0] == '/') == (ref[0] == '/');
    if (IsPlainPath(full) && IsPlainPath(ref) && sameKind && (threw || b != full))
        Fail("the relative path does not lead back", full, ref, r + "' -> '" + b);
    // Any text as a relative path: resolving either throws -3776 or gives a
    // path that is absolute exactly when the relative one or the reference is.
    strin_hv out;
    try {
        ResolveRelativePath(out, full.c_str(), ref.c_str());
        if (full[0] == '/' && std::string(out.getCStr()) != full) Fail("an absolute path was resolved", full, ref, "");
    } catch (rept_hv* e) {
        if (e->number != -3776) Fail("unexpected error", full, ref, "");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_filenames");
    if (!env || size > 1200) return 0;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    size_t nul = bytes.find('\0');
    std::string first = bytes.substr(0, nul);
    std::string second = nul == std::string::npos ? std::string("/h/u/proj/p.jvpr") : bytes.substr(nul + 1);
    second = second.substr(0, second.find('\0'));
    Names(first);
    Names(second);
    Relative(first, second);
    Relative(second, first);
    ClearErrors_ihv(*env, 6, false);
    return 0;
}
