// Streams: the places text is read from or written to.  A stream names a
// file, wraps a file descriptor that the host opened, or holds a text in
// memory.  The host makes and deletes streams through the exported stream
// functions; the environment keeps a table of those, and the library's close
// deletes the ones still in it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "foundation/strin.h"

struct Enviro_hv;
struct Mutex_hv;
class PasswordKey;
class InChannel_hv;
struct rept_hv;
class FileReplacement_hv;

inline constexpr uint16_t STREAM_TAG_hv = 38033;

// What a stream needs done with its password key.  The encryption subsystem
// makes the keys and registers these functions when the environment is made;
// the stream only holds its key, copies it with the stream and wipes it.
struct StreamKeyService_hv {
    // Makes a key for `password` in *out (none for an empty one); a refused
    // password gives an error report and no key.
    rept_hv* (*make)(PasswordKey** out, const char* password, bool strong) = nullptr;
    PasswordKey* (*copy)(const PasswordKey* key) = nullptr;
    void (*destroy)(PasswordKey* key) = nullptr;
};
void SetStreamKeyService_hv(const StreamKeyService_hv& service);

// Selects the in-memory constructor.
struct MemoryStreamTag_hv {};

struct FileSpec_hv {
    uint16_t tag;
    Enviro_hv* env = nullptr;
    Mutex_hv* mutex = nullptr;       // owned, recursive
    int registered = -1;             // 1 once entered in the environment's table
    char* path = nullptr;            // owned (new[]): file path, or the stream's name
    PasswordKey* key = nullptr;      // owned, may be null
    int fd = -1;                     // a duplicate of the host's descriptor, owned; -1 for none
    uint8_t inMemory = 0;
    char* contents = nullptr;        // set contents (memory module block when owned)
    int64_t contentsLen = 0;
    uint8_t terminated = 0;          // a NUL follows the set contents
    uint8_t owned = 0;               // the stream frees the set contents
    strin_hv buffer;                 // bytes written while no file is open
    const char* bufferIndent = nullptr;   // continuation indent of the text written
    FILE* file = nullptr;            // the open file
    // Owned while a named file is open for writing: the file is written
    // beside its target and put in its place by close.
    FileReplacement_hv* replacing = nullptr;
    uint8_t writing = 0;             // the open file was opened for writing
    // While a named file is open by openToAppend: its length before, to
    // which close and discard cut it back when what was appended is lost.
    int64_t appendedFrom = -1;
    InChannel_hv* channel = nullptr; // owned; attached by a reader
    int hasHeading = -1;             // case-file heading answer; -1 unknown
    int64_t afterLastCase = -1;      // where the case after the last one read through it begins; -1 none read
    int afterLastCaseLine = 0;       // the line number at afterLastCase; 0 unknown
    // The case-file heading rows are appended under.  A descriptor stream
    // cannot be read back where it writes: the heading written through it
    // (or read from its file once) is kept here, so that rows appended later
    // follow it and no second heading is written.  For a named file it is
    // kept with the file's identity and its length after the last append,
    // and stands only while the file is still that file at that length (so
    // an append does not read the heading again).
    strin_hv caseHeading;
    uint64_t headingFileDev = 0, headingFileIno = 0;
    int64_t headingFileLen = -1;
    // The length at which the stream's case text was left by an append (its
    // last row read as a row, outside any comment); -1 unknown.  The next
    // append finding the text at that length need not read it to know
    // whether it ends inside an unclosed "/*" comment.
    int64_t casePlainLen = -1;
    // Line numbers the case reader learned, kept from one reading to the
    // next: pairs of a line's start and its number, ascending, some
    // kilobytes of text apart.  A message about a row read at a position the
    // host kept counts lines from the nearest one before it, never from the
    // start of a long text.  Text set anew drops them.
    std::vector<std::pair<int64_t, int>> caseLineMarks;

    // Descriptor stream: takes over `name` (new[]; null becomes ""); keeps its
    // own duplicate of `descriptor` (throws -3873 when it cannot be made), so
    // the host's descriptor is never closed by the stream.
    FileSpec_hv(int descriptor, char* name, Enviro_hv* env);
    // Memory stream: takes over `name` (null becomes "In-memory File") and
    // `contents` (a memory-module block, or null) as owned and terminated.
    FileSpec_hv(MemoryStreamTag_hv, char* name, Enviro_hv* env, char* contents);
    // File stream on a copy of `path`, in the current environment; an
    // unacceptable path throws -3814.
    explicit FileSpec_hv(const strin_hv& path);
    // File stream taking over `path` (new[]); null means a copy of the
    // environment's current user directory.  Callers check the path first
    // (with CheckFileName_hv): it is not checked again here.
    FileSpec_hv(char* path, Enviro_hv* env);
    FileSpec_hv(const FileSpec_hv& other);
    FileSpec_hv& operator=(const FileSpec_hv&) = delete;
    ~FileSpec_hv();

    // The whole text, NUL-terminated (not counted): the write buffer when it
    // holds bytes, else the set contents, else "".  `n` (may be null) gets
    // the number of its bytes.
    const char* getString(int64_t* n = nullptr);
    int64_t getCurPosn();
    void rewind();
    // Deletes the attached channel and closes the open file.  A file opened
    // for writing is finished here: a named file's new contents replace the
    // old ones only now, and any failure to write them throws -2634 (the old
    // file then stays whole).  A second call does nothing.
    void close();
    // Closes without finishing: new contents written to a named file are
    // dropped and the old file stays.  Never throws.
    void discard();
    // Drops what was written (see discard) and removes the stream's file.
    int deleteFile();
    bool isOpen() const { return file || fd >= 0 || channel; }
    void write(const char* bytes, int64_t count);
    double getFractionRead();
    // Opens the stream with a C library `mode`; `wasOpen` tells whether a
    // file was already open.  A named file opened for writing (a mode with
    // 'w', 'a' or '+') is not touched until close: the text goes to a
    // FileReplacement_hv.  Throws -3421 or -3873 on failure.
    void open(const char* mode, bool* wasOpen);
    // Opens the stream to add text at its end.  An existing regular file
    // named by the stream is appended to in place (no copy of it is made):
    // close reports a failed write (-2634) after cutting the file back to
    // its old length, and discard cuts it back too, so the file either
    // gains the whole text or stays as it was.  Other streams open as by
    // open("ab").
    void openToAppend(bool* wasOpen);
    bool isEncryptableFormat() const;
    bool doesFileExistX() const;
    // Reads the whole file (or the rest of the descriptor) into the set
    // contents.  `errnum` 0 means -3903.  With `text` a named file is read
    // only as far as the first chunk holding a NUL byte (see
    // FileToStringThrows_hv).
    void readIntoString(int64_t limit, int errnum, bool text = false);
    // Gives this stream the other stream's text (its set contents, its write
    // buffer, or for a stream not in memory its whole file, or the rest of
    // its descriptor for a descriptor stream): a memory stream
    // adds it to its text, a stream with an open file writes it there, a
    // descriptor stream writes it to its descriptor, and a file stream
    // replaces its file's contents through a fresh file (so a failed write
    // leaves the old file whole).  Write failures throw -2634.
    void appendContents(FileSpec_hv& other);
    void registerWithEnviron();
    // Points the stream at another file; returns its new path.
    const char* redirect(const char* newPath);
    // Installs `newKey` (taking it over) or, with null, removes the key.  A
    // key for a file that is not in an encryptable format is refused with
    // -2632 (returned, also posted) and destroyed; the old key stays.
    rept_hv* setPassword(PasswordKey* newKey);
    // A new file stream for an unused file name beside this stream's file.
    FileSpec_hv* newUniqueFile(const char* prefix, const char* ext);

    // The bytes of the text and their count, without copying.
    const char* textBytes(int64_t* n) const;
    // Frees the set contents (when owned) and takes over `block` (a
    // memory-module block of n bytes followed by two NULs) as owned and
    // terminated contents; null leaves the stream without contents.
    void setOwnedContents(char* block, int64_t n);

private:
    void initCommon(Enviro_hv* e);
    void moveContentsToBuffer();
    void dropContents();
};

// Closes a stream being read on the way out of a scope when it was not open
// before the scope opened it; a reading stream has nothing to lose at close,
// so a failure to close is not reported.
struct CloseUnlessWasOpen_hv {
    FileSpec_hv& stream;
    bool wasOpen;
    ~CloseUnlessWasOpen_hv();
};

// A new file stream (not registered) on the environment's current user
// directory.
FileSpec_hv* NewCurDirectory(Enviro_hv* env);
// The stream if `stream` is one that is registered in the environment's
// table (looked up by address, never dereferenced otherwise), else null.
FileSpec_hv* FindRegisteredStream_hv(const void* stream);

void InitStream_hv(bool start, int mode, Enviro_hv* env);
