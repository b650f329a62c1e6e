// File opening, reading and writing, and recognition of the kind of a file.
#include "textio/fileutil.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <limits.h>
#include <stdlib.h>
#include <cstring>
#include <string>
#include <vector>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/console.h"
#include "core/env.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "core/memory.h"
#include "core/questions.h"
#include "foundation/strin.h"
#include "foundation/unicode.h"
#include "textio/filenames.h"
#include "textio/inchannel.h"
#include "textio/stream.h"
#include "foundation/stredit.h"

const char* FileTypeStr_hv[NUM_FILETYPES];

static const char* const FileTypeNames[NUM_FILETYPES] = {
    "UNKNOWN", "Jovira case", "Jovira KB case", "Jovira bayes net binary", "Jovira bayes net text",
    "Jovira Project", "Jovira Report Template", "properties", "text data", "database or spreadsheet",
    "text", "XML Bayes Net", "Hugin", "Microsoft DSC", "DXPress", "Ergo", "ArcGIS ASCII Raster",
    "Erdas GIS Raster"};

void InitFile_hv(bool start, Enviro_hv*) {
    if (!start) return;
    for (int i = 0; i < NUM_FILETYPES; ++i) FileTypeStr_hv[i] = FileTypeNames[i];
}

// ---- Opening --------------------------------------------------------------

FILE* my_fopen(const char* path, const char* mode) {
    ASSERT_hv(path && mode);
    errno = 0;
    // Opening never waits: a FIFO without a writer opens at once for reading
    // (and reads as empty), and one without a reader is refused for writing
    // (ENXIO), instead of blocking until the other end comes.
    int how = 0;
    bool plus = strchr(mode, '+') != nullptr;
    switch (mode[0]) {
    case 'r': how = plus ? O_RDWR : O_RDONLY; break;
    case 'w': how = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': how = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: return fopen(path, mode);   // the C library's own refusal
    }
    if (mode[0] != 'r' && strchr(mode, 'x')) how |= O_EXCL;
    int fd = ::open(path, how | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    int flags = fcntl(fd, F_GETFL);
    if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE* f = fdopen(fd, mode);
    if (!f) {
        int err = errno;
        ::close(fd);
        errno = err;
    }
    return f;
}

static const char* AccessWord(const char* mode) {
    bool w = strchr(mode, 'w'), a = strchr(mode, 'a'), r = strchr(mode, 'r');
    if (strchr(mode, '+')) return w ? "writing/reading" : a ? "reading/appending" : r ? "reading/writing" : "?";
    return w ? "writing" : a ? "appending" : r ? "reading" : "?";
}

FILE* fopen_chk(const char* path, const char* mode, int action, int errnum, const char* prefix, rept_hv** reptOut) {
    FILE* f = my_fopen(path, mode);
    if (f) return f;
    int err1 = errno, err2 = 0;
    bool writing = strchr(mode, 'w') || strchr(mode, 'a');
    int tree = 1;   // 1: the directory was there (or there is none to make)
    if (writing) {
        const char* slash = strrchr(path, '/');
        if (slash && slash - path < MAX_FILE_PATH_STR) {
            char dir[MAX_FILE_PATH_STR + 1];
            GetDirPath_hv<true>(dir, path);
            tree = EnsureDirTreeExists(dir);
            if (tree == 0) {
                f = my_fopen(path, mode);
                if (f) return f;
                err2 = errno;
            }
        }
    }
    if (action == ERRACT_NOTHING) {
        if (reptOut) *reptOut = Fail_rept_hv;
        return nullptr;
    }
    if (!prefix) prefix = "";
    const char* access = AccessWord(mode);
    rept_hv* r;
    if (writing && tree == 1)
        r = newerrwait_hv(errnum, "%scan't open for %s file '%s' (%s)", prefix, access, path, strerror(err1));
    else if (writing && tree == 0)
        r = newerrwait_hv(errnum, "%screated requested directories for file '%s', but still can't open it for %s (%s)",
                          prefix, path, access, strerror(err2));
    else if (writing && tree == -3)
        r = newerrwait_hv(errnum, "%scan't create requested directories for file '%s'", prefix, path);
    else if (writing)
        r = newerrwait_hv(errnum, "%scan't create requested directories for file '%s' (%s)", prefix, path,
                          strerror(-tree - 10));
    else if (DoesFileExist_hv(path))
        r = newerrwait_hv(errnum, "%scan't open for %s existing file '%s' (%s)", prefix, access, path, strerror(err1));
    else
        r = newerrwait_hv(errnum, "%scan't open for %s File '%s' (%s)", prefix, access, path, strerror(err1));
    if (action == ERRACT_THROW) ThrowRept(r);
    if (action == ERRACT_SHOW && r && r->severity >= ERROR_ERR) r->displayIfHavent(1, false);
    if (reptOut) *reptOut = r;
    return nullptr;
}

// ---- Lengths and whole files ------------------------------------------------

int64_t GetFileLength_hv(FILE* file) {
    if (!file) return -1;
    struct stat st;
    if (fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode)) return -1;
    off_t here = ftello(file);
    if (here < 0) return -1;
    if (fseeko(file, 0, SEEK_END) != 0) return -1;
    off_t end = ftello(file);
    if (fseeko(file, here, SEEK_SET) != 0) return -1;
    return end < 0 ? -1 : (int64_t)end;
}

int64_t GetFileLength_fc_hv(const char* path) {
    FILE* f = my_fopen(path, "rb");
    if (!f) return -1;
    int64_t len = GetFileLength_hv(f);
    fclose(f);
    if (len < 0) {
        newerr_hv(-2475, "system error trying to read from file '%s'", path);
        return -2;
    }
    return len;
}

void ReadFileIntoString_hv(char* buf, FILE* file, int64_t count, const char* path) {
    ASSERT_hv(count >= 0);
    ASSERT_hv(file && buf);
    memset(buf, 0, 4);
    size_t got = count > 0 ? fread(buf, 1, (size_t)count, file) : 0;
    memset(buf + got, 0, 4);
    if ((int64_t)got < count) {
        bool osError = ferror(file) != 0;
        fclose(file);
        if (osError)
            ThrowRept(newerr_hv(-2485, "operating system error trying to read from file '%s'", path ? path : "?"));
        ThrowRept(newerr_hv(-2485, "couldn't read all of file '%s' (got %lld of %lld bytes)", path ? path : "?",
                            (long long)got, (long long)count));
    }
}

// Reads up to `count` bytes of the open file `f` in chunks, growing the block
// as the text comes, and stops after the chunk that holds a NUL byte.  The
// file is closed when this throws.
static char* ReadTextUpToNul(FILE* f, int64_t count, const char* path, int64_t* gotOut) {
    const int64_t chunk = (int64_t)1 << 20;
    int64_t cap = count < chunk ? count : chunk, got = 0;
    char* block = static_cast<char*>(xmallocf_hv(cap + 4));
    if (!block) {
        fclose(f);
        ThrowRept(newerr_mem_hv(-2605, (double)(cap + 4), "to read file '%s'", path));
    }
    bool nul = false;
    while (got < count && !nul) {
        if (got == cap) {
            int64_t bigger = cap > count / 2 ? count : 2 * cap;
            char* grown = static_cast<char*>(xmallocf_hv(bigger + 4));
            if (!grown) {
                xfree_hv(block);
                fclose(f);
                ThrowRept(newerr_mem_hv(-2605, (double)(bigger + 4), "to read file '%s'", path));
            }
            memcpy(grown, block, (size_t)got);
            xfree_hv(block);
            block = grown;
            cap = bigger;
        }
        int64_t want = cap - got < chunk ? cap - got : chunk;
        size_t n = fread(block + got, 1, (size_t)want, f);
        nul = n > 0 && memchr(block + got, 0, n) != nullptr;
        got += (int64_t)n;
        if ((int64_t)n < want) break;
    }
    memset(block + got, 0, 4);
    if (got < count && !nul) {
        bool osError = ferror(f) != 0;
        fclose(f);
        xfree_hv(block);
        if (osError) ThrowRept(newerr_hv(-2485, "operating system error trying to read from file '%s'", path));
        ThrowRept(newerr_hv(-2485, "couldn't read all of file '%s' (got %lld of %lld bytes)", path, (long long)got,
                            (long long)count));
    }
    *gotOut = got;
    return block;
}

char* FileToStringThrows_hv(const char* path, int64_t* sizeOut, int64_t limit, int errnum, bool text) {
    if (!path || !*path) ThrowRept(newerr_hv(-3775, "file name is missing"));
    FILE* f = fopen_chk(path, "rb", ERRACT_THROW, errnum ? errnum : -3901);
    // Only a regular file has a length to read: a FIFO, a socket or a device
    // (such as one that never ends, or one that reads as empty whatever it
    // is) is refused as a file whose length can't be found.
    struct stat st;
    const bool statted = fstat(fileno(f), &st) == 0;
    if (statted && !S_ISREG(st.st_mode)) {
        const char* what = S_ISDIR(st.st_mode)    ? "a directory"
                           : S_ISFIFO(st.st_mode) ? "a pipe (FIFO)"
                           : S_ISSOCK(st.st_mode) ? "a socket"
                                                  : "a device";
        fclose(f);
        ThrowRept(newerr_hv(-2618, "can't read from '%s', because it is %s, not a regular file", path, what));
    }
    int64_t len = statted ? GetFileLength_hv(f) : -1;
    if (len < 0) {
        const int err = errno;
        fclose(f);
        ThrowRept(newerr_hv(-2618, "system error trying to read from file '%s' (%s)", path,
                            err ? strerror(err) : "its length can't be found"));
    }
    if (sizeOut) *sizeOut = len;
    if (limit > 0 && limit < len) {
        fclose(f);
        ThrowRept(newerr_hv(-2619, "file '%s' is too large to read", path));
    }
    int64_t count = (limit < 0 && -limit < len) ? -limit : len;
    if (text) {
        int64_t got = 0;
        char* block = ReadTextUpToNul(f, count, path, &got);
        if (sizeOut) *sizeOut = got;
        if (fclose(f) != 0) newwarn_hv(-2486, "couldn't close file '%s'", path);
        return block;
    }
    char* block = static_cast<char*>(xmallocf_hv(count + 4));
    if (!block) {
        fclose(f);
        ThrowRept(newerr_mem_hv(-2605, (double)(count + 4), "to read file '%s'", path));
    }
    try {
        ReadFileIntoString_hv(block, f, count, path);   // closes the file when it throws
    } catch (...) {
        xfree_hv(block);
        throw;
    }
    if (fclose(f) != 0) newwarn_hv(-2486, "couldn't close file '%s'", path);
    return block;
}

char* FileToString_hv(const char* path, bool show, int64_t* sizeOut, int64_t limit, int errnum, bool text) {
    try {
        return FileToStringThrows_hv(path, sizeOut, limit, errnum ? errnum : -3902, text);
    } catch (rept_hv* r) {
        if (r && !r->isGeneric()) {
            if (show) {
                if (r->severity >= ERROR_ERR) r->displayIfHavent(1, false);
            } else {
                r->clear();
            }
        }
    } catch (...) {
    }
    return nullptr;
}

// The permissions a newly created file gets from the process's file mask.
static mode_t DefaultFileMode() {
    mode_t mask = 022;
    if (FILE* f = fopen("/proc/self/status", "r")) {
        char line[128];
        while (fgets(line, sizeof line, f))
            if (strncmp(line, "Umask:", 6) == 0) {
                mask = (mode_t)strtol(line + 6, nullptr, 8);
                break;
            }
        fclose(f);
    }
    return 0666 & ~mask;
}

// The path a chain of symbolic links starting at `path` ends at: the path
// itself when it is no link, and the path a dangling link names when the
// chain ends at a file that does not exist.  False with errno set when the
// chain cannot be followed.
static bool FollowLinks(const char* path, std::string& out) {
    out = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(out.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        char buf[PATH_MAX];
        ssize_t n = readlink(out.c_str(), buf, sizeof buf - 1);
        if (n < 0) return false;
        if (n == 0) {
            errno = ENOENT;
            return false;
        }
        buf[n] = 0;
        if (buf[0] == '/') {
            out = buf;
        } else {
            size_t slash = out.rfind('/');
            out = (slash == std::string::npos ? std::string() : out.substr(0, slash + 1)) + buf;
        }
    }
    errno = ELOOP;
    return false;
}

// Copies the whole of the open file `from` to descriptor `to`; false with
// errno set when reading or writing fails.
static bool CopyDescriptor(int from, int to) {
    char block[65536];
    for (;;) {
        ssize_t got = read(from, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        for (ssize_t done = 0; done < got;) {
            ssize_t put = write(to, block + done, (size_t)(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                if (put == 0) errno = EIO;
                return false;
            }
            done += put;
        }
    }
}

void FileReplacement_hv::forget() {
    inPlace_ = false;
    finished_ = false;
    delete[] temp_;
    delete[] shown_;
    delete[] target_;
    temp_ = shown_ = target_ = nullptr;
    exists_ = false;
}

void FileReplacement_hv::discard() {
    if (file) {
        PipeSignalGuard_hv noSignal;   // the close flushes what is buffered
        fclose(file);
        file = nullptr;
        if (temp_) unlink(temp_);
    } else if (finished_ && temp_) {
        unlink(temp_);
    }
    forget();
}

int FileReplacement_hv::begin(const char* path, const char* mode, int openErr) {
    ASSERT_hv(path && mode);
    discard();
    const char* access = AccessWord(mode);
    // The error opening the target for writing would give.
    auto refuse = [&](int err) {
        newerr_hv(openErr, "can't open for %s file '%s' (%s)", access, path, strerror(err));
        forget();
        return -3;
    };
    // A device, a FIFO or a socket has no contents to keep: it is written in
    // place, opened by the path as given.  (Links the system makes up, as
    // /proc/self/fd/N for a pipe, name no path that could be followed by
    // hand, so this is decided before links are followed.)
    struct stat given;
    if (stat(path, &given) == 0 && !S_ISREG(given.st_mode) && !S_ISDIR(given.st_mode)) {
        shown_ = NewStrCopy_hv(path);
        file = fopen_chk(path, mode, ERRACT_REPORT, openErr);
        if (!file) forget();
        return file ? 0 : -3;
    }
    std::string target;
    if (!FollowLinks(path, target)) return refuse(errno);
    shown_ = NewStrCopy_hv(path);
    target_ = NewStrCopy_hv(target.c_str());
    bool append = strchr(mode, 'a') != nullptr;
    bool keepOld = append || mode[0] == 'r';
    struct stat st;
    if (stat(target_, &st) == 0) {
        if (S_ISDIR(st.st_mode)) return refuse(EISDIR);
        if (!S_ISREG(st.st_mode)) {
            // A device or a FIFO has no contents to keep: written in place.
            file = fopen_chk(target_, mode, ERRACT_REPORT, openErr);
            if (!file) forget();
            return file ? 0 : -3;
        }
        // rename needs only the directory's permission: ask what opening the
        // file itself would (as the effective user, as open does).
        if (faccessat(AT_FDCWD, target_, W_OK, AT_EACCESS) != 0) return refuse(errno);
        if (keepOld && faccessat(AT_FDCWD, target_, R_OK, AT_EACCESS) != 0) return refuse(errno);
        exists_ = true;
        mode_ = st.st_mode & 07777;
        uid_ = st.st_uid;
        gid_ = st.st_gid;
    } else if (errno != ENOENT) {
        return refuse(errno);
    } else if (mode[0] == 'r') {
        return refuse(ENOENT);   // "r+" needs an existing file
    }
    // The fresh file goes beside the target, so the rename stays within one
    // directory (and one file system).
    size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    if (!dir.empty() && !DoesDirExist_hv(dir.c_str())) {
        int tree = EnsureDirTreeExists(dir.data());
        if (tree < 0) {
            if (tree == -3) newerr_hv(openErr, "can't create requested directories for file '%s'", path);
            else newerr_hv(openErr, "can't create requested directories for file '%s' (%s)", path, strerror(-tree - 10));
            forget();
            return -3;
        }
    }
    int fd = -1;
    errno = 0;
    temp_ = NewUniqueFileName_hv(dir.c_str(), "Backup", GetFileExtensionDot_hv(target_), &fd);
    if (!temp_) {
        const int made = errno ? errno : EIO;
        // No file may be made beside an existing file that the caller may
        // write (its directory is not writable by the caller): the file is
        // written in place instead, with every write checked.  Such a save
        // is not atomic: should it fail, the file is left cut.  (A full disk
        // is no reason: the old file would be lost to a write that fails.)
        if (exists_ && (made == EACCES || made == EPERM)) {
            file = fopen(target_, mode);
            if (!file) return refuse(errno ? errno : made);
            inPlace_ = true;
            return 0;
        }
        // A directory that exists but takes no new files (such as /proc).
        if ((made == ENOENT || made == ENOTDIR) && DoesDirExist_hv(dir.empty() ? "." : dir.c_str())) {
            newerr_hv(openErr, "can't write file '%s', because its directory '%s' takes no new file to write it in (%s)",
                      path, dir.empty() ? "." : dir.c_str(), strerror(made));
            forget();
            return -3;
        }
        return refuse(made);
    }
    int err = 0;
    if (keepOld && exists_) {
        int old = ::open(target_, O_RDONLY | O_CLOEXEC);
        if (old < 0 || !CopyDescriptor(old, fd)) err = errno ? errno : EIO;
        if (old >= 0) ::close(old);
    }
    if (!err) {
        file = fdopen(fd, mode);
        if (!file) err = errno ? errno : EINVAL;
    }
    if (err) {
        ::close(fd);
        unlink(temp_);
        return refuse(err);
    }
    if (fseeko(file, 0, append ? SEEK_END : SEEK_SET) != 0) {
        err = errno;
        discard();
        return refuse(err);
    }
    return 0;
}

int FileReplacement_hv::commit(int writeErr) {
    if (finish(writeErr) != 0) return -3;
    return place();
}

int FileReplacement_hv::finish(int writeErr) {
    PipeSignalGuard_hv noSignal;
    if (!file) {
        if (!finished_) forget();
        return 0;
    }
    FILE* f = file;
    file = nullptr;
    if (!temp_) {
        // Written in place: the flush at close is where a full device shows;
        // a regular file is synced as a replacement is.
        bool ok = !ferror(f);
        ok = fflush(f) == 0 && ok;
        if (inPlace_) ok = fsync(fileno(f)) == 0 && ok;
        ok = fclose(f) == 0 && ok;
        if (!ok) newerr_hv(writeErr, "couldn't write to file '%s'", shown_);
        forget();
        return ok ? 0 : -3;
    }
    int fd = fileno(f);
    bool ok = !ferror(f) && fflush(f) == 0 && fsync(fd) == 0;
    if (ok && exists_ && fchown(fd, (uid_t)uid_, (gid_t)gid_) != 0) {
        // Not allowed to give the file away: keep at least the group.
        (void)!fchown(fd, (uid_t)-1, (gid_t)gid_);
    }
    // After the owner, since a change of owner may clear set-id bits.
    ok = ok && fchmod(fd, exists_ ? (mode_t)mode_ : DefaultFileMode()) == 0;
    // The name must still be the file written: anything put in its place
    // meanwhile is never renamed over the target.
    struct stat mine, named;
    bool same = fstat(fd, &mine) == 0 && lstat(temp_, &named) == 0 && mine.st_dev == named.st_dev &&
                mine.st_ino == named.st_ino;
    ok = fclose(f) == 0 && ok;
    if (!ok || !same) {
        newerr_hv(writeErr, "couldn't write to file '%s'", shown_);
        if (same) unlink(temp_);
        forget();
        return -3;
    }
    finished_ = true;
    return 0;
}

// Makes a rename in the directory of `path` durable.
static void SyncDirOf(const char* path) {
    std::string dir(path);
    size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash + 1);
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        ::close(dfd);
    }
}

int FileReplacement_hv::place() {
    if (!finished_) {
        forget();   // written in place (or nothing to write): done
        return 0;
    }
    if (rename(temp_, target_) != 0) {
        // The old file stays as it was; the new contents are kept beside it.
        newerr_hv(-2018, "couldn't modify file '%s' (is it read-only?), new version saved as '%s'", shown_, temp_);
        forget();
        return -3;
    }
    SyncDirOf(target_);
    forget();
    return 0;
}

int FileReplacement_hv::placePair(FileReplacement_hv& first, FileReplacement_hv& second) {
    if (!first.finished_ || !second.finished_) {
        if (first.place() != 0) {
            second.discard();
            return -3;
        }
        return second.place();
    }
    // The first target's old contents stay reachable under a second name
    // (a hard link beside it) until the second file is in place.
    std::string kept;
    if (first.exists_) {
        kept = std::string(first.temp_) + ".old";
        if (link(first.target_, kept.c_str()) != 0) kept.clear();
    }
    const std::string target = first.target_;
    const bool existed = first.exists_;
    if (first.place() != 0) {
        if (!kept.empty()) unlink(kept.c_str());
        second.discard();
        return -3;
    }
    if (second.place() != 0) {
        if (!kept.empty()) {
            if (rename(kept.c_str(), target.c_str()) == 0) SyncDirOf(target.c_str());
            else unlink(kept.c_str());
        } else if (!existed) {
            unlink(target.c_str());
        }
        return -3;
    }
    if (!kept.empty()) unlink(kept.c_str());
    return 0;
}

// The path with "." steps, empty steps and ".." steps taken lexically.
static std::string LexicalPath(const std::string& path) {
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        std::string step = path.substr(at, slash - at);
        if (step == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!step.empty() && step != ".") {
            parts.push_back(step);
        }
        at = slash + 1;
    }
    std::string out;
    for (const std::string& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

// The absolute path of `path` with its longest prefix that exists resolved
// by the system, and the rest, which names nothing yet, taken lexically.
// The prefix is resolved as given, ".." steps and all: a ".." after a link
// to a directory leads up from where the link leads, as opening the path
// does, not back to the link's own directory.
static std::string ResolvedPath(const std::string& path) {
    std::string abs = path;
    if (abs.empty() || abs[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) return LexicalPath(path);
        abs = std::string(cwd) + "/" + abs;
    }
    std::string head = abs, tail;
    while (true) {
        char real[PATH_MAX];
        if (realpath(head.c_str(), real)) return LexicalPath(std::string(real) + tail);
        const size_t slash = head.rfind('/');
        if (slash == std::string::npos || head == "/") return LexicalPath(abs);
        tail = head.substr(slash) + tail;
        head = slash == 0 ? "/" : head.substr(0, slash);
    }
}

bool SameFileTarget_hv(const char* a, const char* b) {
    if (!a || !b) return false;
    std::string ta, tb;
    if (!FollowLinks(a, ta)) ta = a;
    if (!FollowLinks(b, tb)) tb = b;
    struct stat sa, sb;
    const bool ea = stat(ta.c_str(), &sa) == 0, eb = stat(tb.c_str(), &sb) == 0;
    if (ea && eb) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (ea != eb) return false;
    return ResolvedPath(ta) == ResolvedPath(tb);
}

static_assert(sizeof(sigset_t) <= 128, "a signal set fits the guard's room");

PipeSignalGuard_hv::PipeSignalGuard_hv() {
    sigset_t pipe, pending;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    wasPending_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    blocked_ = pthread_sigmask(SIG_BLOCK, &pipe, reinterpret_cast<sigset_t*>(old_)) == 0;
}

PipeSignalGuard_hv::~PipeSignalGuard_hv() {
    if (!blocked_) return;
    sigset_t pipe, pending;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    if (!wasPending_ && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
        const struct timespec now = {0, 0};
        while (sigtimedwait(&pipe, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(old_), nullptr);
}

int ReplaceFileContents_hv(const char* path, const char* text, int64_t count, int openErr, int writeErr) {
    ASSERT_hv(path);
    if (count < 0) count = text ? (int64_t)strlen(text) : 0;
    ASSERT_hv(text || count == 0);
    FileReplacement_hv r;
    if (r.begin(path, "wb", openErr) != 0) return -3;
    PipeSignalGuard_hv noSignal;
    if (count > 0 && fwrite(text, 1, (size_t)count, r.file) != (size_t)count) {
        newerr_hv(writeErr, "couldn't write to file '%s'", path);
        r.discard();
        return -3;
    }
    return r.commit(writeErr);
}

int StringToFile_hv(const char* path, const char* text, bool append, int64_t count) {
    ASSERT_hv(path);
    if (count < 0) count = text ? (int64_t)strlen(text) : 0;
    ASSERT_hv(text || count == 0);
    // Replacing a file goes through a fresh file and a rename, so a failed
    // write never leaves the old file cut short.
    if (!append) return ReplaceFileContents_hv(path, text, count);
    FILE* f = fopen_chk(path, "ab", ERRACT_SHOW, -2245);
    if (!f) return -3;
    PipeSignalGuard_hv noSignal;
    if (count > 0 && fwrite(text, 1, (size_t)count, f) < (size_t)count) {
        newerr_hv(-2628, "couldn't write to file '%s'", path);
        fclose(f);
        return -3;
    }
    // Closing flushes what is buffered: a failure there means lost data.
    if (fclose(f) != 0) {
        newerr_hv(-2629, "couldn't close file '%s'", path);
        return -3;
    }
    return 0;
}

rept_hv* UpdateFile_hv(const char* newfile, const char* target) {
    ASSERT_hv(newfile && target);
    // rename replaces the target in one step: it is never missing.
    if (rename(newfile, target) != 0)
        return newerr_hv(-2018, "couldn't modify file '%s' (is it read-only?), new version saved as '%s'", target,
                         newfile);
    return Okay_rept_hv;
}

// ---- Recognition -----------------------------------------------------------

namespace {
struct ExtKind {
    const char* ext;
    int kind;
    int tab;
};
const ExtKind ExtKinds[] = {
    {"jova", 3, 0}, {"dne", 4, 0}, {"dnet", 4, 0}, {"cas", 1, 1}, {"case", 1, 1}, {"cases", 1, 1},
    {"uvf", 1, 1}, {"kbc", 2, 0}, {"jvpr", 5, 0}, {"zrq", 6, 0}, {"properties", 7, 0}, {"csv", 8, 0},
    {"tsv", 8, 1}, {"tab", 8, 1}, {"data", 8, -1}, {"xlsx", 9, 0}, {"xls", 9, 0}, {"accdb", 9, 0},
    {"mdb", 9, 0}, {"txt", 10, -1}, {"text", 10, -1}, {"xml", 11, 0}, {"net", 12, 0}, {"hugin", 12, 0},
    {"dsc", 13, 0}, {"dxp", 14, 0}, {"ergo", 15, 0}};
}  // namespace

int FindFileTypeFromExtension(const char* path, int* tabDelim) {
    ASSERT_hv(path);
    const char* ext = GetFileExtension_hv(path);
    int kind = 0, tab = -1;
    if (strncasecmp(ext, "zrq.", 4) == 0) {
        kind = 6;
        tab = 0;
    } else {
        for (const ExtKind& e : ExtKinds)
            if (strcasecmp(ext, e.ext) == 0) {
                kind = e.kind;
                tab = e.tab;
                break;
            }
    }
    if (tabDelim && *tabDelim == -1) *tabDelim = tab;
    return kind;
}

bool IsTabDelimited_hv(const char* text, int64_t n) {
    if (n <= 0 || !text) return false;
    int64_t lineFeeds = 0, tabbed = 0;
    int64_t i = 0;
    while (i < n) {
        // One line: its tabs after its first character that is not a tab.
        int64_t k = i;
        while (k < n && text[k] == '\t') ++k;
        int64_t tabs = 0;
        while (k < n && text[k] != '\n') {
            if (text[k] == '\t') ++tabs;
            ++k;
        }
        if (k >= n) break;   // text after the last LF is not a line
        ++lineFeeds;
        if (tabs > 0) ++tabbed;
        i = k + 1;
    }
    int64_t need = lineFeeds / 2 > 2 ? lineFeeds / 2 : 2;
    return tabbed >= need;
}

// A line end at text[i]: its length (1 or 2), or 0.
static int LineEndAt(const char* text, int i) {
    if (text[i] == '\n') return 1;
    if (text[i] == '\r') return text[i + 1] == '\n' ? 2 : 1;
    return 0;
}

static bool LooksLikeErgo(const char* text) {
    int i = 0;
    if (!isdigit((unsigned char)text[i])) return false;
    while (isdigit((unsigned char)text[i])) ++i;
    int e = LineEndAt(text, i);
    if (!e) return false;
    i += e;
    e = LineEndAt(text, i);
    if (!e) return false;
    i += e;
    if (!isdigit((unsigned char)text[i])) return false;
    while (isdigit((unsigned char)text[i])) ++i;
    return text[i] == '\t';
}

void FindFileTypeFromContents1_hv(char* text, int n, int* kind, int* version, int* container, int* encoding,
                                  int* tabDelim, const char* path) {
    ASSERT_hv(text && n >= 0 && n <= 256);
    if (!path) path = "";
    int enc = FindCharEncoding(text, n);
    if (encoding) *encoding = enc;
    if (enc == UTF16LE_ENCODING || enc == UTF16BE_ENCODING) return;
    if (tabDelim && *tabDelim == -1) *tabDelim = IsTabDelimited_hv(text, n) ? 1 : 0;
    text[n] = 0;
    char* open = strstr(text, "~->[");
    char* close = open ? strstr(open + 4, "]->~") : nullptr;
    if (open && close) {
        char* stamp = open + 4;
        *close = 0;
        char* sep = strchr(stamp, '=');
        if (sep) {
            if (container) *container = 1;
        } else {
            sep = strchr(stamp, '-');
            if (!sep) return;
            if (container) *container = 0;
        }
        const char* ver = sep + 1;
        long v = 0;
        bool good = *ver != 0;
        for (const char* p = ver; *p && good; ++p) {
            if (!isdigit((unsigned char)*p) || p - ver >= 9) good = false;
            else v = v * 10 + (*p - '0');
        }
        if (good && v > 0) {
            if (version) *version = (int)v;
        } else {
            newerr_hv(-2041, "illegal version number (=%s) in file '%s'", ver, path);
        }
        *sep = 0;
        static const char* const Types[] = {"CASE", "KBCA", "JOVA", "DNET", "JVPR"};
        for (int t = 0; t < 5; ++t)
            if (strcmp(stamp, Types[t]) == 0) {
                if (kind) *kind = t + 1;
                return;
            }
        newerr_hv(-2042, "unknown internal type ('%s') for file '%s'", stamp, path);
        return;
    }
    if (strstr(text, "<?xml version")) {
        if (kind) *kind = XML_BNET_FILETYPE;
    } else if (strstr(text, "network")) {
        if (kind) *kind = DSC_FILETYPE;
    } else if (LooksLikeErgo(text)) {
        if (kind) *kind = ERGO_FILETYPE;
        newnotice_hv(-2319, "interpreting as an 'Ergo' file '%s'", path);
    }
}

void FindFileTypeFromContents_hv(const char* text, int64_t n, int* kind, int* version, int* container,
                                 int* encoding, int* tabDelim, const char* path) {
    ASSERT_hv(text);   // filestr
    char buf[257];
    int m = n < 0 ? 0 : n > 256 ? 256 : (int)n;
    memcpy(buf, text, (size_t)m);
    FindFileTypeFromContents1_hv(buf, m, kind, version, container, encoding, tabDelim, path);
}

void FindFileTypeFromContents_hv(InChannel_hv& channel, int* kind, int* version, int* container, int* encoding,
                                 int* tabDelim) {
    int64_t here = channel.getCurPosn();
    char buf[258];
    int64_t got = channel.readNChars(buf, 256);
    try {
        FindFileTypeFromContents1_hv(buf, (int)got, kind, version, container, encoding, tabDelim, channel.name);
    } catch (...) {
        channel.gotoPosn(here >= 0 ? here : 0);
        throw;
    }
    channel.gotoPosn(here >= 0 ? here : 0);
}

rept_hv* FindFileType_hv(const char* path, int* kind, int* encoding, int* tabDelim) {
    ASSERT_hv(path && kind);
    *kind = FindFileTypeFromExtension(path, tabDelim);
    if (*kind != UNKNOWN_FILETYPE) return Okay_rept_hv;
    try {
        InChannel_File_hv channel(path, "r");
        FindFileTypeFromContents_hv(channel, kind, nullptr, nullptr, encoding, tabDelim);
    } catch (rept_hv* r) {
        return r;
    }
    return Okay_rept_hv;
}

// The character at index i of a text that may be marked UTF-16.
static unsigned CharAt(const char* text, bool wide, size_t i) {
    if (!wide) return (unsigned char)text[i];
    return (unsigned char)text[2 + 2 * i] | ((unsigned)(unsigned char)text[3 + 2 * i] << 8);
}

int FindLineEndFormat_hv(const char* text) {
    ASSERT_hv(text);
    bool wide = IsMarkedUtf16_hv(text);
    for (size_t i = 0;; ++i) {
        unsigned c = CharAt(text, wide, i);
        if (c == 0) return NO_LINE_END;
        if (c == '\n') return LF_LINE_END;
        if (c == '\r') return CharAt(text, wide, i + 1) == '\n' ? CRLF_LINE_END : CR_LINE_END;
    }
}

bool IsInLineEndFormat_hv(int form, const char* text) {
    ASSERT_hv(text);
    bool wide = IsMarkedUtf16_hv(text);
    unsigned prev = 0;
    for (size_t i = 0;; ++i) {
        unsigned c = CharAt(text, wide, i);
        if (c == 0) return true;
        switch (form) {
        case LF_LINE_END:
            if (c == '\r') return false;
            break;
        case CR_LINE_END:
            if (c == '\n') return false;
            break;
        case CRLF_LINE_END:
            if (c == '\r' && CharAt(text, wide, i + 1) != '\n') return false;
            if (c == '\n' && prev != '\r') return false;
            break;
        default:
            return true;
        }
        prev = c;
    }
}

// ---- Console prompts -------------------------------------------------------

// The words shown for the file-kind codes a file question offers.
static const char* FileKindWords(const char* code, size_t n) {
    static const struct {
        const char* code;
        const char* words;
    } Kinds[] = {
        {"JOVA", "binary net (*.jova)"},   {"DNET", "net text (*.dne, *.dnet)"},
        {"BNET", "any net file (*.jova, *.dne, *.dnet)"}, {"TEXT", "text (*.txt)"},
        {"CASS", "case file (*.cas)"},     {"CASX", "case file (*.cas, *.txt)"},
        {"ALLL", "any file (*)"},
    };
    for (const auto& k : Kinds)
        if (std::strlen(k.code) == n && std::strncmp(k.code, code, n) == 0) return k.words;
    return nullptr;
}

// Prints the line that lists the kinds of file offered, in the order of the
// space-separated codes of `types`; a code without words is shown as it is.
static void PrintFileKinds(const char* types) {
    if (!types || !*types) return;
    std::string line = "File types:";
    const char* sep = " ";
    for (const char* p = types; *p;) {
        while (*p == ' ') ++p;
        const char* start = p;
        while (*p && *p != ' ') ++p;
        const size_t n = (size_t)(p - start);
        if (n == 0 || n > 16) continue;
        const char* words = FileKindWords(start, n);
        line += sep;
        line += words ? std::string(words) : std::string(start, n);
        sep = ", ";
    }
    RawPrintf_hv("%s\n", line.c_str());
}

// A file name typed without an extension gets the default one, when it fits.
static void AddDefaultExtension(char* answer, size_t room, const char* defaultExt) {
    if (!defaultExt || defaultExt[0] != '.' || !answer[0]) return;
    const char* name = GetFileName_hv(answer);
    if (!*name || std::strchr(name, '.')) return;
    const size_t have = std::strlen(answer), add = std::strlen(defaultExt);
    if (have + add < room) std::memcpy(answer + have, defaultExt, add + 1);
}

static FileSpec_hv* AskFile(FileSpec_hv* stream, bool saving, const char* types, const char* defaultExt,
                            const char* format, va_list args) {
    // Without user input there is no one to name a file: the question
    // answers as cancelled, and the caller says what it could not ask.
    if (!QuestionsAllowed_hv()) {
        delete stream;
        return nullptr;
    }
    if (!stream) stream = NewCurDirectory(CurEnv_hv);
    char prompt[256];
    if (format) Vsnprintf8_hv(prompt, sizeof prompt, format, args);
    else Snprintf8_hv(prompt, sizeof prompt, "%s", saving ? "Save File As" : "Open File");
    PrintFileKinds(types);
    RawPrintf_hv("%s:  ", prompt);
    char answer[MAX_FILE_PATH_STR + 1];
    Snprintf8_hv(answer, sizeof answer, "%s", stream->path);
    for (;;) {
        int term = InputString_hv(answer, "\n\r\x1b", MAX_FILE_PATH_STR, 2);
        if (term == 27) {
            RawPrintf_hv("CANCEL\n");
            delete stream;
            return nullptr;
        }
        if (saving) AddDefaultExtension(answer, sizeof answer, defaultExt);
        int code = GetFileExistence_hv(answer, false);
        bool accept = false;
        if (!saving) {
            if (code == FILE_EXISTS) accept = true;
            else if (code == FILE_NO_SUCH || code == FILE_PATH_NOT_DIR) RawPrintf_hv("There is no file named '%s'\n", answer);
            else if (code == FILE_ACCESS_DENIED) RawPrintf_hv("Not permitted to read any file named '%s'\n", answer);
            else RawPrintf_hv("Bad file name '%s'\n", answer);
        } else {
            if (code == FILE_NO_SUCH) accept = true;
            else if (code == FILE_EXISTS)
                accept = AskYesOrNoC_hv(0, 0, 0, nullptr, "Overwrite existing file named '%s'?", answer);
            else RawPrintf_hv("Bad file name '%s'\n", answer);
        }
        if (accept) {
            RawPrintf_hv("%s\n", answer);
            stream->redirect(answer);
            return stream;
        }
    }
}

FileSpec_hv* AskOpenFile_fc_hv(FileSpec_hv* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    FileSpec_hv* r;
    try {
        r = AskFile(stream, false, nullptr, nullptr, format, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
    return r;
}

FileSpec_hv* AskSaveFile_fc_hv(FileSpec_hv* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    FileSpec_hv* r;
    try {
        r = AskFile(stream, true, nullptr, nullptr, format, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
    return r;
}

FileSpec_hv* AskSaveFileOfKinds_fc_hv(FileSpec_hv* stream, const char* types, const char* defaultExt,
                                      const char* format, ...) {
    va_list args;
    va_start(args, format);
    FileSpec_hv* r;
    try {
        r = AskFile(stream, true, types, defaultExt, format, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
    return r;
}
