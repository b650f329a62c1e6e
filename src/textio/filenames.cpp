// File names, paths and directories.
#include "textio/filenames.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/env.h"
#include "core/errors.h"
#include "core/mutex.h"
#include "core/platform.h"
#include "foundation/stredit.h"
#include "foundation/strin.h"
#include "foundation/vect.h"

// ---- File names and extensions ---------------------------------------------

const char* GetFileName_hv(const char* path) {
    ASSERT_hv(path);
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

char* GetFileName_hv(char* path) {
    return const_cast<char*>(GetFileName_hv(static_cast<const char*>(path)));
}

// The result views the characters of `path` itself, so it holds only while that string lives
// unchanged. The scan goes by count: "a/b.txt" has n = 7, i stops at 2 and the view covers 5
// characters.
std::string_view GetFileName_hv(const strin_hv& path) {
    const char* s = path.start;
    int n = path.num();
    int i = n;
    while (i > 0 && s[i - 1] != '/') --i;
    return std::string_view(s ? s + i : "", (size_t)(n - i));
}

const char* GetFileLastExtension_hv(const char* path) {
    ASSERT_hv(path);
    const char* name = GetFileName_hv(path);
    const char* dot = strrchr(name, '.');
    // Without a dot the result is the end of the name, a pointer into `path` and not a separate
    // empty text. The search starts at the name, so the dot in "a.b/c" is not taken for an
    // extension.
    return dot ? dot + 1 : name + strlen(name);
}

// The dot that starts the extension of a file name, or null.
static const char* ExtensionDotOf(const char* name) {
    const char* dot = strrchr(name, '.');
    if (!dot) return nullptr;
    // A report template saved as a web page keeps its template extension:
    // "r.zrq.html" has the extension "zrq.html".
    if (dot - name >= 5 && strncasecmp(dot - 4, ".zrq", 4) == 0) return dot - 4;
    // ".zrq.html" also ends up here: its last dot is at index 4, short of the 5 that leave a
    // character before ".zrq", so its extension is just ".html".
    return dot;
}

const char* GetFileExtensionDot_hv(const char* path) {
    ASSERT_hv(path);
    const char* name = GetFileName_hv(path);
    const char* dot = ExtensionDotOf(name);
    // Both results point into `path`, and callers rely on that: they subtract to get the length
    // before the extension, or write a NUL there.
    return dot ? dot : name + strlen(name);
}

const char* GetFileExtension_hv(const char* path, bool* hadDot) {
    const char* ext = GetFileExtensionDot_hv(path);
    bool dot = *ext == '.';
    if (hadDot) *hadDot = dot;
    return dot ? ext + 1 : ext;
}

bool HasSavExtension_hv(const char* path) {
    if (!path) return false;
    size_t n = strlen(path);
    // The length test must come first, since n - 4 would wrap around for a shorter text.
    return n >= 4 && strcasecmp(path + n - 4, ".sav") == 0;
}

void GetFileExtensionWithoutSav(strin_hv& out, const char* path) {
    ASSERT_hv(path);
    // `out` is emptied before `path` is read, so `path` must not point into the text of `out`.
    out.clear();
    const char* name = GetFileName_hv(path);
    size_t n = strlen(name);
    if (HasSavExtension_hv(name)) n -= 4;
    // Work on the name without ".sav" (names are at most 255 characters,
    // but do not rely on it).
    strin_hv work;
    // For "data.csv.sav" n drops from 12 to 8, the work string is "data.csv" and the result "csv".
    // The copy is needed because `path` is const and cannot be cut in place.
    work.add(name, (int)n);
    const char* ext = GetFileExtension_hv(work.getCStr());
    out.add(ext, (int)strlen(ext));   // a piece of a name: 8-bit, whatever its first bytes
}

bool FileExtensionIs_hv(const char* path, const char* ext) {
    if (!path || !ext) return false;
    if (*ext == '.') ++ext;
    // The double template extension counts as a whole: "r.zrq.html" matches "zrq.html" but not
    // "html".
    return strcasecmp(GetFileExtension_hv(path), ext) == 0;
}

char* RemoveLastFileExtension(char* path) {
    ASSERT_hv(path);
    char* name = GetFileName_hv(path);
    char* dot = strrchr(name, '.');
    if (dot) *dot = 0;
    return path;
}

bool RemoveLastFileExtension(strin_hv& path) {
    for (int i = path.num() - 1; i >= 0; --i) {
        char c = path.start[i];
        // A '/' met before a dot means the file name has no extension; going on would cut at a dot
        // in a directory name, as in "a.b/c".
        if (c == '/') return false;
        if (c == '.') {
            path.setLength(i);
            return true;
        }
    }
    return false;
}

char* RemoveFileExtension_hv(char* path, bool* hadDot) {
    ASSERT_hv(path);
    char* ext = const_cast<char*>(GetFileExtensionDot_hv(path));
    bool dot = *ext == '.';
    if (dot) *ext = 0;
    if (hadDot) *hadDot = dot;
    return path;
}

bool RemoveFileExtension_hv(strin_hv& path) {
    if (path.empty()) return false;
    char* text = path.getCStr();
    const char* ext = GetFileExtensionDot_hv(text);
    if (*ext != '.') return false;
    // `ext` points into the buffer of `text`, so the difference is the index of the dot: 1 for
    // "r.zrq.html", which leaves "r".
    path.setLength((int)(ext - text));
    return true;
}

const char* ChangeFileExtension(strin_hv& path, const char* ext) {
    // The result is ignored on purpose: a path without an extension simply gains one. Only the
    // last extension goes, so "r.zrq.html" with "txt" becomes "r.zrq.txt". `ext` must not point
    // into `path`, which is changed before `ext` is read.
    RemoveLastFileExtension(path);
    path.addch('.');
    if (ext) path.add8(ext);
    return path.getCStr();
}

static bool EndsWithNoCase(const char* text, size_t n, const char* suffix) {
    size_t m = strlen(suffix);
    // The length test keeps text + n - m from pointing before the text. An empty suffix matches
    // any text.
    return m <= n && strcasecmp(text + n - m, suffix) == 0;
}

char* AddFileExtension_hv(char* path, const char* ext, const char* other) {
    ASSERT_hv(path && ext);
    size_t n = strlen(path);
    if (EndsWithNoCase(path, n, ext)) return path;
    if (other && EndsWithNoCase(path, n, other)) return path;
    size_t m = strlen(ext);
    // The sum may reach 259, which leaves the last of the 260 bytes for the NUL that the m + 1
    // below copies along.
    ASSERT_hv(n + m <= (size_t)MAX_FILE_PATH_STR);
    memcpy(path + n, ext, m + 1);
    return path;
}

char* AddToFileName_hv(const char* path, const char* text) {
    ASSERT_hv(path && text);
    const char* ext = GetFileExtensionDot_hv(path);
    // For "d/a.txt" and "_1" the lengths are 3, 2 and 4, so 10 bytes hold "d/a_1.txt" with its
    // NUL. Without an extension `ext` is the end of the path and the text is simply appended.
    size_t head = (size_t)(ext - path), tn = strlen(text), en = strlen(ext);
    char* out = new char[head + tn + en + 1];
    memcpy(out, path, head);
    memcpy(out + head, text, tn);
    memcpy(out + head + tn, ext, en + 1);
    return out;
}

void NormalizeFilename(char* path) {
    if (!path) return;
    for (char* p = path; *p; ++p)
        if (*p == '\\') *p = '/';
}

static const char* FileNameProblem(const char* path, size_t n) {
    // This test comes before any character is read, so a null `path` with n = 0 is allowed.
    if (n == 0) return "is empty";
    if (n > (size_t)MAX_FILE_PATH_STR) return "is too long";
    size_t name = 0;
    // Counts back from the end to the last '/'. A path of 257 characters without a '/' passes the
    // test above and fails the one below; a path ending in '/' has a name of length 0 and is
    // accepted.
    for (size_t i = n; i > 0 && path[i - 1] != '/'; --i) ++name;
    if (name > (size_t)MAX_FILE_NAME_STR) return "has a file name too long";
    return nullptr;
}

char* CheckFileName_hv(const char* path, char* reasonBuf) {
    const char* why = path ? FileNameProblem(path, strlen(path)) : "is NULL";
    if (!why) return nullptr;
    size_t n = strlen(why);
    char* out = reasonBuf ? reasonBuf : new char[n + 1];
    memcpy(out, why, n + 1);
    return out;
}

int CheckFileName_hv(strin_hv* reason, const strin_hv& path) {
    const char* why = FileNameProblem(path.start, (size_t)path.num());
    if (!why) return 0;
    if (reason) {
        reason->clear();
        reason->add8(why);
    }
    return -3;
}

// ---- Directory paths -------------------------------------------------------

template <bool withSlash>
char* GetDirPath_hv(char* buf, const char* path) {
    ASSERT_hv(buf && path);
    const char* slash = strrchr(path, '/');
    if (!slash) {
        buf[0] = 0;
        return buf;
    }
    size_t n = (size_t)(slash - path) + (withSlash ? 1 : 0);
    ASSERT_hv(slash - path < MAX_FILE_PATH_STR + 1);
    // memmove, because `buf` may be `path` itself and the two ranges then overlap.
    memmove(buf, path, n);
    buf[n] = 0;
    return buf;
}

template <bool withSlash>
void GetDirPath_hv(strin_hv& out, const strin_hv& path) {
    int i = path.num();
    while (i > 0 && path.start[i - 1] != '/') --i;
    // i is one past the last '/', or 0 when there is none.
    int n = i == 0 ? 0 : (withSlash ? i : i - 1);
    // When both are the same string it is only shortened; the clear() below would wipe the source
    // before it is copied.
    if (&out == &path) {
        out.setLength(n);
        return;
    }
    out.clear();
    if (n > 0) out.add(path.start, n);
}

// The template bodies are in this file and the header only declares them, so other files can link
// only to the instances named here.
template char* GetDirPath_hv<true>(char*, const char*);
template char* GetDirPath_hv<false>(char*, const char*);
template void GetDirPath_hv<true>(strin_hv&, const strin_hv&);
template void GetDirPath_hv<false>(strin_hv&, const strin_hv&);

namespace {

[[noreturn]] void ThrowClimbsAbove(const char* relative, const char* reference) {
    ThrowRept(newerr_hv(-3776, "relative path '%.259s' climbs above the top directory of '%.259s'", relative,
                        reference));
}

// Components are slices of a longer path without a NUL of their own, hence the tests by length.
bool IsDotComponent(const char* c, size_t n) { return n == 1 && c[0] == '.'; }
bool IsDotDotComponent(const char* c, size_t n) { return n == 2 && c[0] == '.' && c[1] == '.'; }

}  // namespace

const char* ResolveRelativePath(strin_hv& out, const char* relative, const char* reference) {
    ASSERT_hv(relative && *relative && reference && *reference);
    // `out` is emptied before the inputs are read, so neither may point into its text.
    out.clear();
    if (relative[0] == '/') {
        // An absolute path is never put under the reference's directory.
        out.add(relative, (int)strlen(relative));
        return out.getCStr();
    }
    // Work out the "." and ".." components first: `ups` levels climbed above
    // the reference's directory, then the components kept.
    struct Piece {
        const char* start;
        size_t len;
    };
    // Example: "../x/./y/../z" against "a/b/c.txt" gives ups = 1 and keeps x and z. The directory
    // end moves from index 3 to 1, and the result is "a/x/z". The pieces point into `relative` and
    // are not copies.
    vec_hv<Piece> kept;
    long ups = 0;
    const char* p = relative;
    while (*p) {
        const char* slash = strchr(p, '/');
        size_t n = slash ? (size_t)(slash - p) : strlen(p);
        if (n == 0 || IsDotComponent(p, n)) {
            // An empty or "." component stays where it is.
        } else if (IsDotDotComponent(p, n)) {
            // A ".." first cancels the component kept before it and climbs only when none is left:
            // "a/../../b" gives ups = 1 and keeps b. This works on the text alone; symbolic links
            // are not consulted.
            if (kept.num() > 0) kept.removeAt(kept.num() - 1);
            else ++ups;
        } else {
            kept.addOne(Piece{p, n});
        }
        if (!slash) break;
        p = slash + 1;
    }
    // The pieces lose their separators, so a final '/' is remembered here. It is put back only
    // when a piece was kept, as the directory part already ends with its own '/'.
    bool endsWithSlash = relative[strlen(relative) - 1] == '/';
    // The reference's directory, climbed up by `ups` real directories.  "."
    // and empty components are passed over; a ".." component, the root of an
    // absolute path or the start of a relative one cannot be climbed above.
    long dirEnd = -1;   // index of the '/' that ends the directory kept
    for (long i = (long)strlen(reference) - 1; i >= 0; --i)
        if (reference[i] == '/') {
            dirEnd = i;
            break;
        }
    while (ups > 0) {
        if (dirEnd < 0) ThrowClimbsAbove(relative, reference);
        long prev = dirEnd - 1;
        while (prev >= 0 && reference[prev] != '/') --prev;
        const char* comp = reference + prev + 1;
        size_t clen = (size_t)(dirEnd - prev - 1);
        // Dropping a ".." would go down instead of up: "../x" against "../c.txt" would come out as
        // "x", one level too low.
        if (IsDotDotComponent(comp, clen)) ThrowClimbsAbove(relative, reference);
        if (clen == 0 && prev < 0) ThrowClimbsAbove(relative, reference);   // the root
        // Empty and "." components are dropped without counting as a level. With "../x" against
        // "a/./c.txt" the "." is passed over, then "a" is counted, and the result is "x".
        if (clen != 0 && !IsDotComponent(comp, clen)) --ups;
        dirEnd = prev;
    }
    if (dirEnd >= 0) out.add(reference, (int)(dirEnd + 1));
    for (int i = 0; i < kept.num(); ++i) {
        if (i > 0) out.addch('/');
        out.add(kept[i].start, (int)kept[i].len);
    }
    if (endsWithSlash && kept.num() > 0) out.addch('/');
    return out.getCStr();
}

void FindRelativePath(strin_hv& out, const char* full, const char* reference) {
    ASSERT_hv(full && *full && reference && *reference);
    out.clear();
    bool fullAbsolute = full[0] == '/', refAbsolute = reference[0] == '/';
    // `lastSep` is the last '/' outside quotes that both paths share, so names that only begin
    // alike do not count as common: "a/bc" and "a/bd" share just "a/".
    long i = 0, lastSep = -1;
    bool quoted = false;
    while (full[i] && reference[i] && full[i] == reference[i]) {
        if (full[i] == '"') quoted = !quoted;
        else if (full[i] == '/' && !quoted) lastSep = i;
        ++i;
    }
    // An absolute path stays absolute unless it shares a directory below the
    // root with the reference; a relative path cannot be put relative to an
    // absolute reference (nor the other way round).
    if (fullAbsolute != refAbsolute || (fullAbsolute && lastSep <= 0)) {
        out.add(full, (int)strlen(full));
        return;
    }
    // The quote state at the common directory, then the separators left in
    // the reference below it.  Two relative paths with nothing in common
    // share the directory they are both relative to.
    quoted = false;
    for (long k = 0; k <= lastSep; ++k)
        if (reference[k] == '"') quoted = !quoted;
    int n = 0;
    for (long k = lastSep + 1; reference[k]; ++k) {
        if (reference[k] == '"') quoted = !quoted;
        else if (reference[k] == '/' && !quoted) ++n;
    }
    if (n == 0) out.add("./", 2);
    // One "../" for each directory of the reference below the common one. For "a/b/x" against
    // "a/c/d/y" lastSep is 1 and "c/d/y" has two separators, so the result is "../../b/x".
    for (int k = 0; k < n; ++k) out.add("../", 3);
    const char* rest = full + lastSep + 1;
    out.add(rest, (int)strlen(rest));
}

// ---- Files and directories -------------------------------------------------

int GetFileExistence_hv(const char* path, bool create) {
    ASSERT_hv(path);
    // The calls below may change errno, so the caller's value is put back at the end; the outcome
    // is told by the result alone.
    int saved = errno;
    int result;
    struct stat st;
    // stat follows symbolic links, so a link to a missing file counts as no such file. The read
    // test below uses AT_EACCESS to check the effective user and group, as opening the file would.
    if (stat(path, &st) == 0) {
        // The status answers without opening, which for a FIFO without a
        // writer would wait for one.
        if (S_ISDIR(st.st_mode)) result = FILE_CANT_OPEN;   // not a file
        else if (faccessat(AT_FDCWD, path, R_OK, AT_EACCESS) == 0) result = FILE_EXISTS;
        else result = errno == EACCES ? FILE_ACCESS_DENIED : FILE_CANT_OPEN;
    } else {
        int err = errno;
        if (err == ENOTDIR) result = FILE_PATH_NOT_DIR;
        else if (err == EACCES) result = FILE_ACCESS_DENIED;
        else if (err != ENOENT) result = FILE_CANT_OPEN;
        else {
            // This result stands when the creation below fails, for instance because the directory
            // is missing.
            result = FILE_NO_SUCH;
            if (create) {
                // Exclusive creation never truncates a file made meanwhile.
                int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                if (fd >= 0) {
                    close(fd);
                    result = FILE_CREATED;
                }
            }
        }
    }
    errno = saved;
    return result;
}

bool DoesFileExist_hv(const char* path) {
    if (!path || !*path) return false;
    return GetFileExistence_hv(path, false) == FILE_EXISTS;
}

bool DoesFileExist_hv(const strin_hv& path) {
    char buf[MAX_FILE_PATH_STR + 1];
    int n = path.num();
    if (n > MAX_FILE_PATH_STR) n = MAX_FILE_PATH_STR;
    if (n > 0) memcpy(buf, path.start, (size_t)n);
    buf[n > 0 ? n : 0] = 0;
    return DoesFileExist_hv(buf);
}

DIR* OpenDir_hv(const char* path) {
    if (!path || !*path) return nullptr;
    size_t n = strlen(path);
    // The test n > 1 keeps the root "/" from being turned into an empty path.
    if (n > 1 && path[n - 1] == '/') {
        char buf[MAX_FILE_PATH_STR + 1];
        if (n > (size_t)MAX_FILE_PATH_STR) n = MAX_FILE_PATH_STR;
        memcpy(buf, path, n);
        buf[n - 1] = 0;
        return opendir(buf);
    }
    return opendir(path);
}

int CloseDir_hv(DIR* dir) {
    return dir ? closedir(dir) : 0;
}

bool DoesDirExist_hv(const char* path) {
    // The test is whether the directory can be opened, so one the caller may not read counts as
    // not existing.
    DIR* d = OpenDir_hv(path);
    if (!d) return false;
    closedir(d);
    return true;
}

struct dirent* ReadDir_hv(DIR* dir, const char* extList) {
    if (!dir) return nullptr;
    // The entry returned belongs to `dir`: a later read may overwrite it and closing the directory
    // ends its life, so copy the name if it must last.
    while (struct dirent* e = readdir(dir)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        if (!extList) return e;
        // The double extension applies here too: "r.zrq.html" is found by ".zrq.html" in the list,
        // not by ".html". An entry without an extension matches nothing, as an empty text ends the
        // list.
        const char* ext = GetFileExtensionDot_hv(e->d_name);
        for (const char* x = extList; *x; x += strlen(x) + 1)
            if (strcasecmp(ext, x) == 0) return e;
    }
    return nullptr;
}

int My_mkdir(const char* path) {
    ASSERT_hv(path);
    return mkdir(path, 0775) == 0 ? 0 : errno;
}

int EnsureDirExists_hv(const char* path) {
    if (DoesDirExist_hv(path)) return 1;
    int err = My_mkdir(path);
    if (err == 0) return 0;
    if (err == EEXIST && DoesDirExist_hv(path)) return 0;   // made meanwhile
    // The offset keeps these codes below -10, apart from the -3 that EnsureDirTreeExists returns
    // for its own failure.
    return -err - 10;
}

// Passes over runs of separators and "./" and "../" steps.
static char* SkipPathSteps(char* p) {
    // Callers must pass the start of a component; from the middle, the end of a name such as "a./"
    // would be taken for a step. A last "." or ".." without a '/' is not passed over.
    for (;;) {
        if (*p == '/') ++p;
        else if (p[0] == '.' && p[1] == '/') p += 2;
        else if (p[0] == '.' && p[1] == '.' && p[2] == '/') p += 3;
        else return p;
    }
}

int EnsureDirTreeExists(char* path) {
    ASSERT_hv(path);
    if (DoesDirExist_hv(path)) return 1;
    // Leading separators are passed over, so the walk does not try to make an empty path out of
    // the root's '/'.
    char* p = SkipPathSteps(path);
    while (*p) {
        if (*p == '/') {
            *p = 0;
            // The path is cut at this '/' for the call and mended before the result is looked at,
            // so the caller gets its text back on failure too.
            int r = EnsureDirExists_hv(path);
            *p = '/';
            if (r < 0) return r;
            p = SkipPathSteps(p + 1);
        } else {
            ++p;
        }
    }
    // Text after the last '/' is not created: "a/b/" makes a and a/b and gives 0, while "a/b/f"
    // makes the same two and gives -3 unless f is a directory.
    return DoesDirExist_hv(path) ? 0 : -3;
}

char* NewUniqueFileName_hv(const char* dir, const char* prefix, const char* suffix, int* fdOut) {
    ASSERT_hv(dir && prefix && suffix);
    // The digits and the NUL take 5 of the 12 extra bytes. The parts are joined as they are, so a
    // non-empty `dir` must bring its final '/'.
    size_t room = strlen(dir) + strlen(prefix) + strlen(suffix) + 12;
    char* name = new char[room];
    for (int tries = 0; tries < 100; ++tries) {
        uint32_t r;
        if (!GetOSRandomBytes_fc(&r, sizeof r)) {
            delete[] name;
            newerr_hv(-3345, "couldn't get random bytes to name a new file in directory '%.259s'", dir);
            return nullptr;
        }
        Snprintf8_hv(name, room, "%s%s%.4d%s", dir, prefix, (int)(r % 10000), suffix);
        int fd = open(name, (fdOut ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            if (fdOut) *fdOut = fd;
            else close(fd);
            return name;
        }
        int err = errno;
        // O_EXCL makes the test and the creation one step, so a taken name shows up as EEXIST and
        // another number is tried. Other errors would only repeat and end the loop.
        if (err == EEXIST) continue;
        delete[] name;
        // A directory that exists but takes no new files (such as /proc)
        // also answers ENOENT: only one that is really missing is said to be.
        if ((err == ENOTDIR || err == ENOENT) && !DoesDirExist_hv(*dir ? dir : "."))
            newerr_hv(-2187, "directory '%s' doesn't exist", dir);
        // The directory test and the message may have changed errno; the caller gets the reason
        // why open failed.
        errno = err;
        return nullptr;
    }
    delete[] name;
    newerr_hv(-3345, "directory '%s' has too many %s-%s files", dir, prefix, suffix);
    return nullptr;
}

// ---- The environment's current user directory --------------------------------

char* GetCurDirUser_hv(Enviro_hv* env, char* buf) {
    ASSERT_hv(env);
    // The same mutex guards SetCurDirUser_hv, so a reader cannot see a half-written directory.
    MutexLock_hv lock(CurDirUser_mutx);
    if (buf) {
        // The whole array is copied whatever the text's length, so `buf` must be at least as large
        // as the field.
        memcpy(buf, env->curDirUser, sizeof env->curDirUser);
        buf[MAX_FILE_PATH_STR] = 0;
        return nullptr;
    }
    size_t n = strnlen(env->curDirUser, sizeof env->curDirUser - 1);
    char* copy = new char[n + 1];
    memcpy(copy, env->curDirUser, n);
    copy[n] = 0;
    return copy;
}

void SetCurDirUser_hv(Enviro_hv* env, const char* path) {
    ASSERT_hv(env);
    char buf[MAX_FILE_PATH_STR + 1];
    buf[0] = 0;
    if (path) {
        const char* slash = strrchr(path, '/');
        // Only the part up to the last '/' is kept: "a/b/f" stores "a/b/", and a path without a
        // '/' stores an empty text just as null does.
        size_t n = slash ? (size_t)(slash - path) + 1 : 0;
        // A directory too long for the buffer cannot be kept; the old one stays.
        if (n > (size_t)MAX_FILE_PATH_STR) return;
        memcpy(buf, path, n);
        buf[n] = 0;
    }
    // The text is put together in the local buffer first, so the lock is held only for the copy.
    MutexLock_hv lock(CurDirUser_mutx);
    memcpy(env->curDirUser, buf, strlen(buf) + 1);
}
