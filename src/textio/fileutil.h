// File opening, reading and writing, and recognition of the kind of a file.
//
// Every file of the library is opened through fopen_chk, which creates the
// missing directories of a file opened for writing and reacts to failure as
// its caller asks.  Whole files are read into one block followed by four NUL
// bytes.  A file is replaced by writing a fresh file beside it and renaming
// that over it, so the old contents stay whole until the new ones are.
#pragma once
#include <cstdint>
#include <cstdio>

struct rept_hv;
class strin_hv;
struct Enviro_hv;
struct FileSpec_hv;
class InChannel_hv;

// What fopen_chk does when the file cannot be opened.
enum ErrActEN {
    ERRACT_NOTHING = 0,   // no message; the report out gets Fail_rept_hv
    ERRACT_REPORT = 1,    // make an error report (installed) and give it out
    ERRACT_SHOW = 2,      // as 1, and show it on the console
    ERRACT_THROW = 3      // throw the report
};

enum FileTypeEN {
    UNKNOWN_FILETYPE = 0,
    CASE_FILETYPE = 1,
    KBCASE_FILETYPE = 2,
    BNET_BINARY_FILETYPE = 3,
    BNET_TEXT_FILETYPE = 4,
    PROJECT_FILETYPE = 5,
    REPORT_TEMPLATE_FILETYPE = 6,
    PROPERTIES_FILETYPE = 7,
    TEXT_DATA_FILETYPE = 8,
    DATABASE_FILETYPE = 9,
    TEXT_FILETYPE = 10,
    XML_BNET_FILETYPE = 11,
    HUGIN_FILETYPE = 12,
    DSC_FILETYPE = 13,
    DXPRESS_FILETYPE = 14,
    ERGO_FILETYPE = 15,
    ARCGIS_RASTER_FILETYPE = 16,
    ERDAS_RASTER_FILETYPE = 17,
    NUM_FILETYPES = 18
};
extern const char* FileTypeStr_hv[NUM_FILETYPES];

enum FileLineEndEN { NO_LINE_END = 0, LF_LINE_END = 1, CR_LINE_END = 2, CRLF_LINE_END = 3 };

// ---- Opening --------------------------------------------------------------

// The C library's open with errno cleared first.
FILE* my_fopen(const char* path, const char* mode);
// Opens `path`; for a mode with 'w' or 'a' makes missing directories.  On
// failure acts as `action` says, with error number `errnum` and the message
// prefix `prefix` (or ""); `reptOut` (may be null) gets the report.
FILE* fopen_chk(const char* path, const char* mode, int action, int errnum,
                const char* prefix = nullptr, rept_hv** reptOut = nullptr);

// ---- Lengths and whole files ------------------------------------------------

// Length of an open file (position restored); -1 on failure or for a
// directory.
int64_t GetFileLength_hv(FILE* file);
// -1 when the file can't be opened for reading; -2 (error -2475 posted) when
// its length can't be found; otherwise its length.
int64_t GetFileLength_fc_hv(const char* path);
// The whole file in a new block from the memory module (xfree_hv), followed
// by four NUL bytes.  `limit` > 0: a longer file throws -2619; `limit` < 0:
// at most -limit bytes are read; 0: no limit.  `errnum` (0: -3901) numbers
// a failure to open.  Throws on any failure, leaving nothing open or allocated.
// With `text` the file is read as a text, which holds no NUL byte: reading
// stops after the chunk (of a megabyte) where one shows, and `sizeOut` gets
// the bytes read, so a file of zeros of any size (a sparse one) costs one
// chunk and its reader then refuses the NUL.
char* FileToStringThrows_hv(const char* path, int64_t* sizeOut, int64_t limit, int errnum, bool text = false);
// The same, returning null on failure; with `show` an error not yet shown is
// shown, otherwise it is cleared.  `errnum` 0 means -3902.
char* FileToString_hv(const char* path, bool show, int64_t* sizeOut, int64_t limit, int errnum, bool text = false);
// Reads `count` bytes of an open file into `buf` (count + 4 bytes) and puts
// four NULs after them.  Fewer bytes than `count` (a read error, or a file
// that shrank meanwhile) close the file and throw -2485.
void ReadFileIntoString_hv(char* buf, FILE* file, int64_t count, const char* path);
// Writes `count` bytes of `text` (-1: its length) to the file, appending or
// replacing (through ReplaceFileContents_hv).  0 on success, -3 with an error
// posted otherwise.
int StringToFile_hv(const char* path, const char* text, bool append, int64_t count);
// Replaces `target` by the finished file `newfile` with one rename, so that
// the target is never missing; -2018 when that fails.
rept_hv* UpdateFile_hv(const char* newfile, const char* target);
// Replaces the contents of `path` with `count` bytes of `text` through a
// FileReplacement_hv.  0, or -3 with an error posted: `openErr` when the file
// cannot be opened for writing, `writeErr` when writing it fails.
int ReplaceFileContents_hv(const char* path, const char* text, int64_t count, int openErr = -2245,
                           int writeErr = -2628);

// Writing a named file so that it is never left half written.  The new text
// goes to a fresh file beside the target, created exclusively with mode 0600
// and written through the descriptor that creation returned (never reopened
// by name).  `commit` checks every write, flushes and syncs the fresh file,
// gives it the old file's permissions (and its owner and group, where the
// process may), and renames it over the target; until then, and whenever
// anything fails, the old file stays whole.
//
// The target is the file a chain of symbolic links ends at, also when that
// file does not exist yet (the links stay links).  A target the caller could
// not open for writing is refused with the error that opening it would give.
// A target that is no regular file (a device, a FIFO) cannot be replaced: it
// is opened and written in place, still with every write checked.  A file
// with other hard links is split from them: the other names keep the old
// contents.  When no fresh file can be made beside an existing file that
// the caller may write (its directory is not writable by the caller), the
// file is written in place, every write checked and the file synced: such
// a save is not atomic, and a failure part way leaves the file cut short.
class FileReplacement_hv {
public:
    FILE* file = nullptr;   // where the new contents go, while open

    FileReplacement_hv() = default;
    FileReplacement_hv(const FileReplacement_hv&) = delete;
    FileReplacement_hv& operator=(const FileReplacement_hv&) = delete;
    ~FileReplacement_hv() { discard(); }

    // Opens the replacement of `path` with a C library `mode`: with 'w' it
    // starts empty; with 'a' or 'r+' it starts as a copy of the old contents
    // (at their end for 'a', at their start for 'r+').  Missing directories
    // are made.  0, or -3 with error `openErr` posted, worded as fopen_chk
    // words a failed open.
    int begin(const char* path, const char* mode, int openErr);
    // Finishes the new file and puts it in place of the target; 0, or -3
    // with an error posted (`writeErr` "couldn't write to file '%s'" when
    // writing, flushing or syncing failed, or -2018 when the rename did).
    int commit(int writeErr);
    // Commit in two steps, for files that must change together: `finish`
    // does all that commit does but the rename (a file written in place is
    // done with), leaving the finished file beside its target; `place`
    // then renames it over the target (-3 with -2018 posted when it can't).
    int finish(int writeErr);
    int place();
    // Puts two finished replacements in place as a pair: when the second
    // can't be put in place, the first target gets back what it held (or
    // is removed again when there was none).  0, or -3 with -2018 posted.
    static int placePair(FileReplacement_hv& first, FileReplacement_hv& second);
    // Drops the new contents; the target stays as it was.
    void discard();

private:
    char* temp_ = nullptr;   // the fresh file's name (new[]); null in place
    char* shown_ = nullptr;  // the path as given, for messages (new[])
    char* target_ = nullptr; // the path written to, links followed (new[])
    bool exists_ = false;    // the target existed at begin
    unsigned mode_ = 0;      // its permission bits
    bool inPlace_ = false;   // an existing regular file written in place
    bool finished_ = false;  // finished, waiting to be put in place
    unsigned uid_ = 0, gid_ = 0;
    void forget();
};

// Whether two paths name one file as FileReplacement_hv writes it: the
// files their chains of symbolic links end at are the same (one device and
// inode when both exist, else the same path once the directories that exist
// are resolved and "." and ".." steps taken).
bool SameFileTarget_hv(const char* a, const char* b);

// While alive, a write to a pipe or FIFO whose reader has gone fails with
// EPIPE in the calling thread instead of raising SIGPIPE, whose default
// action ends the whole process.  A SIGPIPE raised meanwhile is taken back
// (unless one was pending already); the thread's mask is restored after.
class PipeSignalGuard_hv {
public:
    PipeSignalGuard_hv();
    ~PipeSignalGuard_hv();
    PipeSignalGuard_hv(const PipeSignalGuard_hv&) = delete;
    PipeSignalGuard_hv& operator=(const PipeSignalGuard_hv&) = delete;

private:
    unsigned long old_[128 / sizeof(unsigned long)];   // the thread's old mask (a sigset_t)
    bool blocked_ = false;
    bool wasPending_ = false;
};

// ---- Recognition -----------------------------------------------------------

// The kind from the extension (ignoring case); `tabDelim` (may be null) gets
// the extension's tab-delimited answer when it holds -1.
int FindFileTypeFromExtension(const char* path, int* tabDelim);
// Recognition on a writable text of n <= 256 bytes with room for one more.
// Any out may be null.  `path` names the file in messages.
void FindFileTypeFromContents1_hv(char* text, int n, int* kind, int* version, int* container,
                                  int* encoding, int* tabDelim, const char* path);
// The same on the first 256 bytes of a text.
void FindFileTypeFromContents_hv(const char* text, int64_t n, int* kind, int* version, int* container,
                                 int* encoding, int* tabDelim, const char* path);
// The same on the next 256 characters of a channel, whose position is kept.
void FindFileTypeFromContents_hv(InChannel_hv& channel, int* kind, int* version, int* container,
                                 int* encoding, int* tabDelim);
// The kind from the extension, then from the contents; a failure to open the
// file is returned as the report.
rept_hv* FindFileType_hv(const char* path, int* kind, int* encoding, int* tabDelim);
bool IsTabDelimited_hv(const char* text, int64_t n);
int FindLineEndFormat_hv(const char* text);
bool IsInLineEndFormat_hv(int form, const char* text);

// ---- Console prompts -------------------------------------------------------

// Asks on the console for a file to open (or to save as); returns the stream
// (made when `stream` is null) pointed at the answer, or null when the user
// cancels (the stream is then deleted).
FileSpec_hv* AskOpenFile_fc_hv(FileSpec_hv* stream, const char* format, ...);
FileSpec_hv* AskSaveFile_fc_hv(FileSpec_hv* stream, const char* format, ...);
// The save question offering the kinds of file in `types` (space-separated
// codes such as "DNET JOVA ALLL", listed before the prompt in that order); a
// name typed without an extension gets `defaultExt` (such as ".dne").
FileSpec_hv* AskSaveFileOfKinds_fc_hv(FileSpec_hv* stream, const char* types, const char* defaultExt,
                                      const char* format, ...);

void InitFile_hv(bool start, Enviro_hv* env);
