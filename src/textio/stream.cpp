// Streams and the environment's table of the streams the host made.
#include "textio/stream.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/ApiCheck.h"
#include "core/env.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/mutex.h"
#include "core/typed.h"
#include "foundation/strin.h"
#include "foundation/unicode.h"
#include "foundation/utils.h"
#include "jovira.h"
#include "textio/filenames.h"
#include "textio/fileutil.h"
#include "textio/inchannel.h"

static const char MemoryStreamName[] = "In-memory File";

// The longest contents a host may set: the allocator's largest request.
static constexpr int64_t LargestContentsLen = (int64_t)1 << 40;


// ---- The environment's table of registered streams -----------------------------
//
// An open-addressed set of stream pointers keyed by address (shifted right by
// 4, since heap blocks are aligned), with linear probing, kept at most 0.35
// full and grown by a factor of 3 to the next prime of the shared table.

static int StreamHome(const FileSpec_hv* s, int size) {
    return (int)(((uintptr_t)s >> 4) % (uintptr_t)size);
}

static void StreamTablePlace(Enviro_hv* env, FileSpec_hv* s) {
    int i = StreamHome(s, env->streamsSize);
    while (env->streams[i]) i = i + 1 == env->streamsSize ? 0 : i + 1;
    env->streams[i] = s;
}

static void StreamTableGrow(Enviro_hv* env) {
    double want = std::floor(env->streamsSize * env->streamsGrowth + 0.5);
    int target = want >= (double)INT_MAX ? INT_MAX : (int)want;
    int size = FindPrimeBiggerThan(target);
    if (size == INT_MAX) ThrowRept(newerr_hv(-3748, "overflow in hash table"));
    FileSpec_hv** fresh = new FileSpec_hv*[size]();
    FileSpec_hv** old = env->streams;
    int oldSize = env->streamsSize;
    env->streams = fresh;
    env->streamsSize = size;
    for (int j = 0; j < oldSize; ++j)
        if (old[j]) StreamTablePlace(env, old[j]);
    delete[] old;
    double limit = std::floor(size * env->streamsMaxFill);
    ASSERT_hv(limit >= 0 && limit <= (double)INT_MAX);
    env->streamsLimit = (int)limit;
}

static void StreamTableInsert(Enviro_hv* env, FileSpec_hv* s) {
    if (env->streamsCount >= env->streamsLimit) StreamTableGrow(env);
    ++env->streamsCount;
    StreamTablePlace(env, s);
}

static int StreamTableFind(const Enviro_hv* env, const void* s) {
    if (env->streamsSize <= 0 || !env->streams) return -1;
    int start = StreamHome(static_cast<const FileSpec_hv*>(s), env->streamsSize), i = start;
    do {
        if (!env->streams[i]) return -1;
        if (env->streams[i] == s) return i;
        i = i + 1 == env->streamsSize ? 0 : i + 1;
    } while (i != start);
    return -1;
}

static void StreamTableRemove(Enviro_hv* env, FileSpec_hv* s) {
    int k = StreamTableFind(env, s);
    if (k < 0) return;
    int size = env->streamsSize;
    env->streams[k] = nullptr;
    --env->streamsCount;
    // Move back every later entry of the run that can no longer be reached
    // from its home slot across the hole.
    for (int j = k + 1 == size ? 0 : k + 1; env->streams[j]; j = j + 1 == size ? 0 : j + 1) {
        int h = StreamHome(env->streams[j], size);
        bool reachable = k < j ? (k < h && h <= j) : (h > k || h <= j);
        if (reachable) continue;
        env->streams[k] = env->streams[j];
        env->streams[j] = nullptr;
        k = j;
    }
}

FileSpec_hv* FindRegisteredStream_hv(const void* stream) {
    Enviro_hv* env = CurEnv_hv;
    if (!stream || !env || !env->streamMutex) return nullptr;
    MutexLock_hv lock(env->streamMutex);
    return StreamTableFind(env, stream) >= 0 ? static_cast<FileSpec_hv*>(const_cast<void*>(stream)) : nullptr;
}

// ---- Construction ------------------------------------------------------------

void FileSpec_hv::initCommon(Enviro_hv* e) {
    tag = UNINIT_TAG_hv;   // under construction
    env = e;
    mutex = CreateMutex_fc();
}

// ---- Password keys ----------------------------------------------------------------

namespace {
// Keys are made, copied and wiped by the encryption subsystem, which
// registers these when the environment is made; a stream only holds its key.
StreamKeyService_hv KeyService;

void DestroyKey(PasswordKey* key) {
    if (key) KeyService.destroy(key);
}
}  // namespace

void SetStreamKeyService_hv(const StreamKeyService_hv& service) {
    // Written once: later registrations bring the same functions, and a
    // stream on another thread may be reading them.
    if (!KeyService.make) KeyService = service;
}

FileSpec_hv::FileSpec_hv(int descriptor, char* name, Enviro_hv* e) {
    initCommon(e);
    path = name ? name : NewStrCopy_hv("");
    int own = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        int err = errno;
        rept_hv* r = newerr_hv(-3873, "couldn't open file '%s' for %s (descriptor %d: %s)", path, "reading",
                               descriptor, strerror(err));
        DeleteMutex_fc(mutex);
        delete[] path;
        tag = DELETED_TAG_hv;
        ThrowRept(r);
    }
    fd = own;
    tag = STREAM_TAG_hv;
}

FileSpec_hv::FileSpec_hv(MemoryStreamTag_hv, char* name, Enviro_hv* e, char* text) {
    ASSERT_hv(!name || *name);
    initCommon(e);
    path = name ? name : NewStrCopy_hv(MemoryStreamName);
    inMemory = 1;
    if (text) {
        contents = text;
        contentsLen = GetNumBytesIn_hv(text);
        owned = terminated = 1;
    }
    tag = STREAM_TAG_hv;
}

FileSpec_hv::FileSpec_hv(const strin_hv& p) {
    initCommon(CurEnv_hv);
    strin_hv reason;
    if (CheckFileName_hv(&reason, p) != 0) {
        char start[31];
        int n = p.num() < 30 ? p.num() : 30;
        if (n > 0) memcpy(start, p.start, (size_t)n);
        start[n > 0 ? n : 0] = 0;
        DeleteMutex_fc(mutex);
        tag = DELETED_TAG_hv;
        ThrowRept(newerr_hv(-3814, "file path %s (it starts with '%.30s')", reason.getCStr(), start));
    }
    path = new char[(size_t)p.num() + 1];
    memcpy(path, p.start, (size_t)p.num());
    path[p.num()] = 0;
    tag = STREAM_TAG_hv;
}

FileSpec_hv::FileSpec_hv(char* p, Enviro_hv* e) {
    if (!p) p = GetCurDirUser_hv(e, nullptr);
    initCommon(e);
    path = p;
    tag = STREAM_TAG_hv;
}

FileSpec_hv::FileSpec_hv(const FileSpec_hv& o) {
    initCommon(o.env);
    path = NewStrCopy_hv(o.path);
    key = o.key ? KeyService.copy(o.key) : nullptr;
    fd = o.fd >= 0 ? fcntl(o.fd, F_DUPFD_CLOEXEC, 0) : -1;
    inMemory = o.inMemory;
    buffer.add(o.buffer);
    bufferIndent = o.bufferIndent;
    hasHeading = o.hasHeading;
    if (o.contents && o.owned) {
        contents = static_cast<char*>(xmalloc_hv(o.contentsLen + 2));
        memcpy(contents, o.contents, (size_t)o.contentsLen);
        contents[o.contentsLen] = contents[o.contentsLen + 1] = 0;
        contentsLen = o.contentsLen;
        owned = terminated = 1;
    } else {
        contents = o.contents;
        contentsLen = o.contentsLen;
        terminated = o.terminated;
    }
    tag = STREAM_TAG_hv;
}

FileSpec_hv::~FileSpec_hv() {
    if (tag != STREAM_TAG_hv) {
        // Never throw from here: report the damage and leave the object alone.
        errxxx_hv(1000, "deleting a damaged or deleted stream");
        return;
    }
    // A file still open for writing is finished; a failure stays posted.
    try {
        close();
    } catch (...) {
        discard();
    }
    tag = DELETED_TAG_hv;
    delete channel;
    channel = nullptr;
    delete[] path;
    path = nullptr;
    DestroyKey(key);
    key = nullptr;
    if (owned) xfree_hv(contents);
    contents = nullptr;
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (registered == 1 && env) {
        MutexLock_hv lock(env->streamMutex);
        StreamTableRemove(env, this);
        registered = -1;
    }
    DeleteMutex_fc(mutex);
    mutex = nullptr;
}

// ---- Text -----------------------------------------------------------------------

const char* FileSpec_hv::textBytes(int64_t* n) const {
    if (!buffer.empty()) {
        *n = buffer.num();
        return buffer.start;
    }
    if (contents) {
        *n = contentsLen;
        return contents;
    }
    *n = 0;
    return "";
}

const char* FileSpec_hv::getString(int64_t* n) {
    if (!buffer.empty()) {
        // One NUL after the bytes (two after a 16-bit text), not counted.
        buffer.reserveMore(2);
        buffer.endText[0] = 0;
        buffer.endText[1] = 0;
        if (n) *n = buffer.num();
        return buffer.start;
    }
    if (n) *n = contents ? contentsLen : 0;
    if (contents) {
        if (!terminated) {
            char* copy = static_cast<char*>(xmallocf_hv(contentsLen + 2));
            if (!copy) ThrowRept(NoMem_rept_hv);
            memcpy(copy, contents, (size_t)contentsLen);
            copy[contentsLen] = copy[contentsLen + 1] = 0;
            if (owned) xfree_hv(contents);
            contents = copy;
            owned = terminated = 1;
        }
        return contents;
    }
    return "";
}

void FileSpec_hv::dropContents() {
    if (owned) xfree_hv(contents);
    contents = nullptr;
    contentsLen = 0;
    owned = terminated = 0;
}

void FileSpec_hv::setOwnedContents(char* block, int64_t n) {
    dropContents();
    if (!block) return;
    contents = block;
    contentsLen = n;
    owned = terminated = 1;
}

void FileSpec_hv::moveContentsToBuffer() {
    if (!contents) return;
    int64_t n = contentsLen < 0 ? (int64_t)strlen(contents) : contentsLen;
    if (n > INT_MAX) ThrowRept(VecOver_rept_hv);
    // The write buffer's text wins when both hold bytes.
    if (buffer.empty() && n > 0) buffer.add(contents, (int)n);
    dropContents();
}

int64_t FileSpec_hv::getCurPosn() {
    if (file) return (int64_t)ftello(file);
    if (channel) return channel->getCurPosn();
    return -1;
}

void FileSpec_hv::rewind() {
    if (channel) channel->rewind();
    if (file) fseeko(file, 0, SEEK_SET);
}

// Cuts a file appended to in place back to its length before; false when
// the system refuses.
static bool CutBack(FILE* f, const char* path, int64_t length) {
    if (f && ftruncate(fileno(f), (off_t)length) == 0) return true;
    return truncate(path, (off_t)length) == 0;
}

void FileSpec_hv::close() {
    // The close flushes what is buffered: a pipe may raise SIGPIPE.  A
    // regular file appended to in place never does, so a row appended to
    // a case file spends no signal-mask calls.
    std::optional<PipeSignalGuard_hv> noSignal;
    if (!(appendedFrom >= 0 && file)) noSignal.emplace();
    delete channel;
    channel = nullptr;
    if (appendedFrom >= 0 && file) {
        FILE* f = file;
        const int64_t from = appendedFrom;
        file = nullptr;
        writing = 0;
        appendedFrom = -1;
        // What the C library still holds goes out now; a failure loses part
        // of the text, so the file goes back to what it held.
        bool ok = fflush(f) == 0 && !ferror(f);
        if (!ok) (void)CutBack(f, path, from);
        if (fclose(f) != 0 && ok) {
            ok = false;
            (void)CutBack(nullptr, path, from);
        }
        if (!ok) ThrowRept(newerr_hv(-2634, "couldn't write to file '%s'", path));
        return;
    }
    if (replacing) {
        FileReplacement_hv* r = replacing;
        replacing = nullptr;
        file = nullptr;
        writing = 0;
        int result = r->commit(-2634);
        delete r;
        if (result != 0) ThrowLastError();
        return;
    }
    if (!file) return;
    FILE* f = file;
    bool wrote = writing;
    file = nullptr;
    writing = 0;
    // Closing flushes what is buffered: for a file written, a failure here
    // is lost data.
    bool ok = !(wrote && ferror(f));
    ok = fclose(f) == 0 && ok;
    if (!ok && wrote) ThrowRept(newerr_hv(-2634, "couldn't write to file '%s'", path));
}

void FileSpec_hv::discard() {
    PipeSignalGuard_hv noSignal;
    delete channel;
    channel = nullptr;
    if (appendedFrom >= 0 && file) {
        // Nothing of the text may stay: drop what is buffered unwritten.
        (void)CutBack(file, path, appendedFrom);
        fclose(file);
        (void)CutBack(nullptr, path, appendedFrom);
    } else if (replacing) {
        delete replacing;   // drops the new contents
        replacing = nullptr;
    } else if (file) {
        fclose(file);
    }
    file = nullptr;
    writing = 0;
    appendedFrom = -1;
}

int FileSpec_hv::deleteFile() {
    discard();
    return remove(path);
}

void FileSpec_hv::write(const char* bytes, int64_t count) {
    ASSERT_hv(!channel);
    if (count <= 0) return;
    if (file) {
        std::optional<PipeSignalGuard_hv> noSignal;   // not for a regular file appended to
        if (appendedFrom < 0) noSignal.emplace();
        if (fwrite(bytes, 1, (size_t)count, file) < (size_t)count)
            ThrowRept(newerr_hv(-2634, "couldn't write to file '%s'", path));
        return;
    }
    if (count > INT_MAX) ThrowRept(VecOver_rept_hv);
    buffer.add(bytes, (int)count);
}

double FileSpec_hv::getFractionRead() { return channel ? channel->getFractionRead() : -1; }

void FileSpec_hv::open(const char* mode, bool* wasOpen) {
    ASSERT_hv(mode);
    if (strchr(mode, 'w')) {   // the text is written anew
        casePlainLen = -1;
        caseLineMarks.clear();
    }
    moveContentsToBuffer();
    if (wasOpen) *wasOpen = false;
    if (inMemory) return;
    if (file) {
        if (wasOpen) *wasOpen = true;
        fseeko(file, 0, strchr(mode, 'a') ? SEEK_END : SEEK_SET);
        return;
    }
    bool forWriting = strchr(mode, 'w') || strchr(mode, 'a') || strchr(mode, '+');
    if (fd < 0 && forWriting) {
        // The old file stays whole until close puts the new one in place.
        FileReplacement_hv* r = new FileReplacement_hv;
        if (r->begin(path, mode, -3421) != 0) {
            delete r;
            ThrowLastError();
        }
        replacing = r;
        file = r->file;
        writing = 1;
        return;
    }
    if (fd < 0) {
        file = fopen_chk(path, mode, ERRACT_THROW, -3421);
        return;
    }
    // The stream keeps its own descriptor; the file gets another duplicate so
    // that closing it leaves the stream able to open again.
    const char* what = strchr(mode, 'a') ? "appending" : strchr(mode, 'w') ? "writing" : "reading";
    int d = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    FILE* f = d >= 0 ? fdopen(d, mode) : nullptr;
    if (!f) {
        if (d >= 0) ::close(d);
        ThrowRept(newerr_hv(-3873, "couldn't open file '%s' for %s", path, what));
    }
    file = f;
    writing = forWriting;
}

void FileSpec_hv::openToAppend(bool* wasOpen) {
    struct stat st;
    if (inMemory || fd >= 0 || file || !path || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
        open("ab", wasOpen);
        return;
    }
    moveContentsToBuffer();
    if (wasOpen) *wasOpen = false;
    FILE* f = fopen_chk(path, "ab", ERRACT_THROW, -3421);
    // The length now, as the stream sees it (another writer may have added
    // to the file since the stat).
    if (fseeko(f, 0, SEEK_END) != 0) {
        fclose(f);
        ThrowRept(newerr_hv(-3421, "couldn't open file '%s' for appending", path));
    }
    const off_t end = ftello(f);
    if (end < 0) {
        fclose(f);
        ThrowRept(newerr_hv(-3421, "couldn't open file '%s' for appending", path));
    }
    file = f;
    writing = 1;
    appendedFrom = (int64_t)end;
}

bool FileSpec_hv::isEncryptableFormat() const {
    strin_hv ext;
    GetFileExtensionWithoutSav(ext, path);
    return strcasecmp(ext.getCStr(), "jova") == 0;
}

bool FileSpec_hv::doesFileExistX() const {
    if (inMemory) return !buffer.empty() || (contents && contentsLen != 0);
    return DoesFileExist_hv(path);
}

// The rest of a descriptor, read through a duplicate, in a memory-module
// block with four NULs after it.
static char* ReadDescriptorWhole(int fd, const char* name, int64_t limit, int64_t* n) {
    int64_t cap = 4096, len = 0;
    char* block = static_cast<char*>(xmalloc_hv(cap + 4));
    for (;;) {
        if (limit < 0 && len >= -limit) break;
        if (len == cap) {
            if (cap > ((int64_t)1 << 40)) {
                xfree_hv(block);
                ThrowRept(newerr_hv(-2619, "file '%s' is too large to read", name));
            }
            char* bigger = static_cast<char*>(xmallocf_hv(2 * cap + 4));
            if (!bigger) {
                xfree_hv(block);
                ThrowRept(newerr_mem_hv(-2605, (double)(2 * cap + 4), "to read file '%s'", name));
            }
            memcpy(bigger, block, (size_t)len);
            xfree_hv(block);
            block = bigger;
            cap *= 2;
        }
        int64_t want = cap - len;
        if (limit < 0 && want > -limit - len) want = -limit - len;
        ssize_t got = read(fd, block + len, (size_t)want);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            xfree_hv(block);
            ThrowRept(newerr_hv(-2485, "operating system error trying to read from file '%s'", name));
        }
        if (got == 0) break;
        len += got;
        if (limit > 0 && len > limit) {
            xfree_hv(block);
            ThrowRept(newerr_hv(-2619, "file '%s' is too large to read", name));
        }
    }
    memset(block + len, 0, 4);
    *n = len;
    return block;
}

// The same through a duplicate of `fd`, so the stream's own descriptor stays.
static char* ReadThroughDuplicate(int fd, const char* name, int64_t limit, int64_t* n) {
    int d = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (d < 0) ThrowRept(newerr_hv(-3873, "couldn't open file '%s' for %s", name, "reading"));
    char* text;
    try {
        text = ReadDescriptorWhole(d, name, limit, n);
    } catch (...) {
        ::close(d);
        throw;
    }
    ::close(d);
    return text;
}

void FileSpec_hv::readIntoString(int64_t limit, int errnum, bool text) {
    if (inMemory) return;
    dropContents();
    int64_t size = 0;
    char* bytes;
    if (fd >= 0) {
        bytes = ReadThroughDuplicate(fd, path, limit, &size);
    } else {
        bytes = FileToStringThrows_hv(path, &size, limit, errnum ? errnum : -3903, text);
        if (limit < 0 && -limit < size) size = -limit;
    }
    contents = bytes;
    contentsLen = size;
    owned = terminated = 1;
}

// Writes all `n` bytes to a descriptor, resuming after interruptions and
// partial writes; false when the system refuses.
static bool WriteWhole(int fd, const char* bytes, int64_t n) {
    PipeSignalGuard_hv noSignal;
    while (n > 0) {
        size_t want = n > ((int64_t)1 << 30) ? (size_t)1 << 30 : (size_t)n;
        ssize_t got = ::write(fd, bytes, want);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes += got;
        n -= got;
    }
    return true;
}

void FileSpec_hv::appendContents(FileSpec_hv& other) {
    hasHeading = -1;
    moveContentsToBuffer();
    // The other stream's text: its set contents, its write buffer, or (for a
    // stream not in memory) its whole file.
    int64_t n = 0;
    const char* bytes = other.textBytes(&n);
    char* read = nullptr;
    if (n == 0 && !other.inMemory) {
        // A descriptor stream's text is what its descriptor holds; its path
        // is only a label.
        if (other.fd >= 0) read = ReadThroughDuplicate(other.fd, other.path, 0, &n);
        else read = FileToStringThrows_hv(other.path, &n, 0, inMemory ? -3904 : -3905);
        bytes = read;
    }
    try {
        if (inMemory) {
            if (n > INT_MAX - (int64_t)buffer.num()) ThrowRept(VecOver_rept_hv);
            if (n > 0) buffer.add(bytes, (int)n);
        } else if (file) {
            // The file the stream has open takes the text where it stands,
            // and is finished: a failure leaves a replaced file whole.
            try {
                write(bytes, n);
            } catch (...) {
                discard();
                throw;
            }
            close();
        } else if (fd >= 0) {
            // The host's descriptor (through the stream's duplicate); the
            // path is only its label.
            if (!WriteWhole(fd, bytes, n)) ThrowRept(newerr_hv(-2634, "couldn't write to file '%s'", path));
        } else {
            // A fresh file renamed over the old one: a failed write leaves
            // the old contents whole.
            if (ReplaceFileContents_hv(path, bytes, n, -2661, -2634) != 0) ThrowLastError();
        }
    } catch (...) {
        xfree_hv(read);
        throw;
    }
    xfree_hv(read);
}

void FileSpec_hv::registerWithEnviron() {
    ASSERT_hv(env && env->streamMutex);
    MutexLock_hv lock(env->streamMutex);
    StreamTableInsert(env, this);
    registered = 1;
}

const char* FileSpec_hv::redirect(const char* newPath) {
    ASSERT_hv(newPath);
    close();
    if (!inMemory) {
        dropContents();
        buffer.clear();
    }
    char* copy = NewStrCopy_hv(newPath);
    delete[] path;
    path = copy;
    if (fd >= 0) ::close(fd);
    fd = -1;
    return path;
}

rept_hv* FileSpec_hv::setPassword(PasswordKey* newKey) {
    if (newKey && !isEncryptableFormat()) {
        DestroyKey(newKey);
        return newerr_hv(-2632,
                         "attempt to set an encryption password for a file which is in a non-encryptable format "
                         "(extension is %s)",
                         GetFileExtensionDot_hv(path));
    }
    DestroyKey(key);
    key = newKey;
    return Okay_rept_hv;
}

FileSpec_hv* FileSpec_hv::newUniqueFile(const char* prefix, const char* ext) {
    char dir[MAX_FILE_PATH_STR + 1];
    if (strlen(path) > (size_t)MAX_FILE_PATH_STR) return nullptr;
    GetDirPath_hv<true>(dir, path);
    char* name = NewUniqueFileName_hv(dir, prefix, ext);
    if (!name) return nullptr;
    if (CheckFileName_hv(name, nullptr) == nullptr) return new FileSpec_hv(name, env);
    // A name too long to be a path: give up the reserved file.
    remove(name);
    delete[] name;
    return nullptr;
}

FileSpec_hv* NewCurDirectory(Enviro_hv* env) {
    return new FileSpec_hv(static_cast<char*>(nullptr), env);
}

// ---- Start-up and close --------------------------------------------------------

static void DeleteAllStreams(Enviro_hv* env) {
    if (!env->streamMutex) return;
    MutexLock_hv lock(env->streamMutex);
    if (env->streamsCount <= 0 || !env->streams) return;
    // One pass over a copy of the table: each deletion takes its stream out
    // of the table (moving others), so the table itself is not walked.
    int count = 0;
    FileSpec_hv** live = new FileSpec_hv*[env->streamsCount];
    for (int i = 0; i < env->streamsSize && count < env->streamsCount; ++i)
        if (env->streams[i]) live[count++] = env->streams[i];
    for (int i = 0; i < count; ++i)
        if (StreamTableFind(env, live[i]) >= 0) delete live[i];   // removes itself from the table
    delete[] live;
}

static void ForgetStreamTable(Enviro_hv* env) {
    delete[] env->streams;
    env->streams = nullptr;
    env->streamsSize = env->streamsCount = env->streamsLimit = 0;
}

void InitStream_hv(bool start, int mode, Enviro_hv* env) {
    if (!env) return;
    if (start) {
        if (!env->streamMutex) env->streamMutex = CreateMutex_fc();
        ForgetStreamTable(env);
        return;
    }
    DeleteAllStreams(env);
    if (mode == 2) return;
    ForgetStreamTable(env);
    DeleteMutex_fc(env->streamMutex);
    env->streamMutex = nullptr;
}

// ---- Exported functions ---------------------------------------------------------

namespace {

Mutex_hv* EnvStreamMutex(Enviro_hv* env) {
    Enviro_hv* e = env ? env : CurEnv_hv;
    return IsValidEnviron_hv(e) ? e->streamMutex : nullptr;
}

// The stream's own mutex when it is a live registered stream.
Mutex_hv* StreamOwnMutex(stream_hv* s) {
    FileSpec_hv* f = FindRegisteredStream_hv(s);
    return f ? f->mutex : nullptr;
}

// A stream handle is used only when it is one the environment registered:
// a deleted or foreign handle is refused without being read.
FileSpec_hv* CheckStreamArg(stream_hv* s, int level) {
    if (!s) APIArgError_hv(-5103, "NULL passed for >-FileSpec");
    FileSpec_hv* f = FindRegisteredStream_hv(s);
    if (!f || (level >= 2 && f->tag != STREAM_TAG_hv)) APIArgError_hv(-5141, "deleted or damaged >-FileSpec passed");
    if (level >= 4) APICheck_FileSpec(f);
    return f;
}

// A new stream entered in the environment's table; deleted when it cannot be.
FileSpec_hv* Registered(FileSpec_hv* s) {
    try {
        s->registerWithEnviron();
    } catch (...) {
        delete s;
        throw;
    }
    return s;
}

// The contents functions take only streams made by NewMemoryStream_hv.
void CheckMemoryStreamArg(const FileSpec_hv* s, int level, int number) {
    if (level >= 2 && !s->inMemory)
        APIArgError_hv(number,
                       "this function is only for a >-FileSpec created with >-NewMemoryStream_hv, but this "
                       ">-FileSpec was created with >-NewFileStream_hv");
}

// A memory-module block of n bytes and two NULs for the contents of `s`.
char* NewContentsBlock(const FileSpec_hv* s, int64_t n) {
    char* block = static_cast<char*>(xmallocf_hv(n + 2));
    if (!block) ThrowRept(newerr_mem_hv(-2834, (double)(n + 2), "to set the contents of >-FileSpec %s", s->path));
    return block;
}

// The end of the stream's own text when `p` points into the memory that
// holds it (its write buffer, or set contents it owns), else null.
const char* OwnTextEnd(const FileSpec_hv* s, const char* p) {
    auto inside = [p](const char* lo, const char* hi) {
        return p && lo && (uintptr_t)p >= (uintptr_t)lo && (uintptr_t)p < (uintptr_t)hi;
    };
    if (inside(s->buffer.start, s->buffer.endRoom)) return s->buffer.endText;
    if (s->owned && inside(s->contents, s->contents + s->contentsLen + 2)) return s->contents + s->contentsLen;
    return nullptr;
}

void CheckAccessArg(const char* access, int level) {
    if (level >= 2 && access)
        APIArgError_hv(-5526, "argument 'access' should be 0 (i.e. NULL) with this version of >-Jovira");
}

}  // namespace

JOVIRA_API stream_hv* NewFileStream_hv(const char* filename, environ_hv* env, const char* access) {
    return APIFrame_hv<stream_hv*>("NewFileStream_hv", APILOCK_OBJECT, EnvStreamMutex(env), false, nullptr, [&] {
        int level = APICheckLevel_hv();
        Enviro_hv* e = APICheckEnv_hv(env, level);
        APIText_hv name(filename, -5183, "in argument 'filename', ");
        CheckAccessArg(access, level);
        const char* path = name.get();
        char reason[64];
        // A path the stream cannot hold is refused at every level.
        if (CheckFileName_hv(path, reason)) APIArgError_hv(-5537, "bad file name passed; it %s", reason);
        return Registered(new FileSpec_hv(NewStrCopy_hv(path), e));
    });
}

JOVIRA_API stream_hv* NewMemoryStream_hv(const char* name, environ_hv* env, const char* access) {
    return APIFrame_hv<stream_hv*>("NewMemoryStream_hv", APILOCK_OBJECT, EnvStreamMutex(env), true, nullptr, [&] {
        int level = APICheckLevel_hv();
        Enviro_hv* e = APICheckEnv_hv(env, level);
        APIText_hv nm(name, -5183, "in argument 'name', ");
        CheckAccessArg(access, level);
        const char* text = nm.get();
        return Registered(new FileSpec_hv(MemoryStreamTag_hv{}, text && *text ? NewStrCopy_hv(text) : nullptr, e, nullptr));
    });
}

JOVIRA_API stream_hv* OpenedFileDescriptor_hv(int fd, const char* name, environ_hv* env) {
    return APIFrame_hv<stream_hv*>("OpenedFileDescriptor_hv", APILOCK_OBJECT, EnvStreamMutex(env), true, nullptr,
                                   [&] {
        int level = APICheckLevel_hv();
        Enviro_hv* e = env;
        if (level >= 2) e = APICheckEnv_hv(env, level, false);
        if (!e) APIArgError_hv(-5100, "NULL passed for >-environ_hv");
        APIText_hv nm(name, -5183, "in argument 'filename', ");
        return Registered(new FileSpec_hv(fd, nm.get() ? NewStrCopy_hv(nm.get()) : nullptr, e));
    });
}

JOVIRA_API void DeleteStream_hv(stream_hv* file) {
    if (!file) return;
    APIFrameVoid_hv("DeleteStream_hv", APILOCK_OBJECT, EnvStreamMutex(nullptr), false, [&] {
        FileSpec_hv* s = CheckStreamArg(file, APICheckLevel_hv());
        delete s;
    });
}

JOVIRA_API const char* GetStreamContents_hv(stream_hv* file, long long* length) {
    const char* result = APIFrame_hv<const char*>("GetStreamContents_hv", APILOCK_OBJECT, StreamOwnMutex(file), true,
                                                  nullptr, [&]() -> const char* {
        int level = APICheckLevel_hv();
        FileSpec_hv* s = CheckStreamArg(file, level);
        CheckMemoryStreamArg(s, level, -5637);
        int64_t n = 0;
        const char* text = s->getString(&n);
        if (!length && level >= 2 && (int64_t)strnlen(text, (size_t)n) < n)
            APIArgError_hv(-5269,
                           "argument 'length' is NULL, but it must not be unless the contents are only an ascii or "
                           "utf-8 string");
        if (length) *length = n;
        return text;
    });
    if (!result) {
        if (length) *length = APIErrRetStrLen;
        return APIErrRetStr;
    }
    return result;
}

JOVIRA_API void SetStreamContents_hv(stream_hv* file, const char* buffer, long long length, int copy) {
    APIFrameVoid_hv("SetStreamContents_hv", APILOCK_OBJECT, StreamOwnMutex(file), true, [&] {
        int level = APICheckLevel_hv();
        FileSpec_hv* s = CheckStreamArg(file, level);
        if (level >= 2 && length < 0) APIArgError_hv(-5175, "argument 'length' is negative (%lld)", length);
        // Checked at every level, before the length takes part in any sum.
        if (length > LargestContentsLen)
            APIArgError_hv(-5185, "argument 'length' is too large (%lld bytes, but max is %lld)", length,
                           (long long)LargestContentsLen);
        CheckMemoryStreamArg(s, level, -5636);
        if (length < 0) length = 0;
        // The host may give back the text the stream handed out (or a part
        // of it): that memory is the stream's and is freed or reused below,
        // so it is always copied, and only as far as the text goes.
        const char* textEnd = OwnTextEnd(s, buffer);
        if (textEnd) {
            if (length > textEnd - buffer)
                APIArgError_hv(-5835,
                               "argument 'buffer' is within the >-FileSpec's own contents, but 'length' (%lld) runs "
                               "%lld bytes past their end",
                               length, (long long)(length - (textEnd - buffer)));
            copy = 1;
        }
        char* fresh = nullptr;
        bool hasText = buffer != nullptr;
        if (buffer && length >= 2 && IsMarkedUtf16_hv(buffer)) {
            // 16-bit text: ASCII characters only, converted to 8-bit.  Only
            // whole units count: a stray last byte is not a character.
            const unsigned char* u = reinterpret_cast<const unsigned char*>(buffer) + 2;
            int64_t units = (length - 2) / 2;
            int64_t n = units;
            for (int64_t i = 0; i < units; ++i) {
                unsigned c = u[2 * i] | ((unsigned)u[2 * i + 1] << 8);
                if (c >= 128) {
                    ThrowRept(newerr_hv(-5233,
                                        "in argument 'buffer', unacceptable character U+%04X (i.e. not ascii) "
                                        "detected at position %lld",
                                        c, (long long)i));
                }
            }
            fresh = NewContentsBlock(s, n);
            for (int64_t k = 0; k < n; ++k) fresh[k] = (char)u[2 * k];
            fresh[n] = fresh[n + 1] = 0;
            s->buffer.clear();
            s->setOwnedContents(fresh, n);
        } else if (hasText && copy) {
            fresh = NewContentsBlock(s, length);
            memcpy(fresh, buffer, (size_t)length);
            fresh[length] = fresh[length + 1] = 0;
            s->buffer.clear();
            s->setOwnedContents(fresh, length);
        } else {
            s->buffer.clear();
            s->setOwnedContents(nullptr, 0);
            if (hasText) {
                s->contents = const_cast<char*>(buffer);
                s->contentsLen = length;
                s->owned = s->terminated = 0;
            }
        }
        s->inMemory = 1;
        s->hasHeading = -1;
        s->casePlainLen = -1;
        s->caseLineMarks.clear();
    });
}

namespace {
// The unit at `i` of little-endian UTF-16 text.
unsigned Utf16UnitAt(const char* units, size_t i) {
    return (unsigned char)units[2 * i] | ((unsigned)(unsigned char)units[2 * i + 1] << 8);
}
}  // namespace

namespace {
// Both password setters: the reports of each (a weak password, a refused
// argument) carry the name of the function the host called.
void SetStreamKey(const char* name, stream_hv* file, const char* method, const char* password) {
    APIFrameVoid_hv(name, APILOCK_OBJECT, StreamOwnMutex(file), false, [&] {
        int level = APICheckLevel_hv();
        FileSpec_hv* s = CheckStreamArg(file, level);
        APIText_hv meth(method, -5182, "in argument 'method', ");
        // A UTF-16 password is turned into 8-bit text here like every text
        // argument; one holding a character outside ASCII is refused before
        // the stream's key is touched.
        // A password's refusal names the position of its character and
        // nothing of the password, as the 8-bit path does.
        if (password && IsMarkedUtf16_hv(password)) {
            const char* u = password + 2;
            if (u[0] && Utf16UnitAt(u, 0) == 0xFEFF) u += 2;
            for (size_t i = 0; Utf16UnitAt(u, i); ++i)
                if (Utf16UnitAt(u, i) >= 128)
                    ThrowRept(newerr_hv(-5182,
                                        "in argument 'password', unacceptable character (i.e. not ascii) detected at "
                                        "position %d",
                                        (int)i + 1));
        }
        APIText_hv pass(password, -5182, "in argument 'password', ");
        bool strong = !(meth.get() && strcmp(meth.get(), "simple") == 0);
        PasswordKey* key = nullptr;
        ASSERT_hv(KeyService.make);
        rept_hv* r = KeyService.make(&key, pass.get() ? pass.get() : "", strong);
        if (r && r->severity >= ERROR_ERR) return;   // the stream keeps its key
        s->setPassword(key);
    });
}
}  // namespace

JOVIRA_API void SetStreamEncryption_hv(stream_hv* file, const char* method, const char* password) {
    SetStreamKey("SetStreamEncryption_hv", file, method, password);
}

JOVIRA_API void SetStreamPassword_hv(stream_hv* file, const char* password) {
    SetStreamKey("SetStreamPassword_hv", file, "simple", password);
}

CloseUnlessWasOpen_hv::~CloseUnlessWasOpen_hv() {
    if (wasOpen) return;
    try {
        stream.close();
    } catch (rept_hv*) {
    }
}
