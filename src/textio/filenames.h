// File names, paths and directories.
//
// Paths are 8-bit texts with '/' as the only separator, at most 259
// characters (buffers of 260 bytes); the file name after the last '/' holds
// at most 255.  Extensions compare without regard to letter case.
#pragma once
#include <cstdint>
#include <dirent.h>
#include <string_view>

class strin_hv;
struct Enviro_hv;

inline constexpr int MAX_FILE_PATH_STR = 259;     // characters; buffers hold 260
inline constexpr int MAX_FILE_NAME_STR = 255;

// Codes of GetFileExistence_hv.
enum FileExistenceEN {
    FILE_EXISTS = 1,            // exists and can be opened for reading
    FILE_CREATED = 2,           // did not exist; an empty file was created
    FILE_CANT_OPEN = -7,        // cannot be opened for another reason
    FILE_ACCESS_DENIED = -8,
    FILE_PATH_NOT_DIR = -9,     // a component of the path is not a directory
    FILE_NO_SUCH = -10          // no such file (or it could not be created)
};

// ---- File names and extensions ---------------------------------------------

// The text after the last '/', or the whole path.
const char* GetFileName_hv(const char* path);
char* GetFileName_hv(char* path);
std::string_view GetFileName_hv(const strin_hv& path);

// The text after the file name's last '.', or the end of the name ("").
const char* GetFileLastExtension_hv(const char* path);
// The extension with its dot, or the end of the name.  When the dot is
// preceded by ".zrq" (any case) with at least one character before that,
// the extension is the double one starting at the ".zrq" dot.
const char* GetFileExtensionDot_hv(const char* path);
// The extension without its dot; *hadDot tells whether there was one.
const char* GetFileExtension_hv(const char* path, bool* hadDot = nullptr);
// The extension (without dot) after a trailing ".sav" (any case) is dropped.
void GetFileExtensionWithoutSav(strin_hv& out, const char* path);
// True when `path` ends with ".sav" in any letter case.
bool HasSavExtension_hv(const char* path);
// True when the extension of `path` equals `ext` (with or without its dot),
// ignoring letter case.
bool FileExtensionIs_hv(const char* path, const char* ext);

// Cuts the buffer at the file name's last '.'; returns the buffer.
char* RemoveLastFileExtension(char* path);
// Cuts the string at its last '.'; false (string unchanged) when a '/' comes
// first or there is no dot.
bool RemoveLastFileExtension(strin_hv& path);
// Cuts at the dot of the extension (a double template extension goes whole).
char* RemoveFileExtension_hv(char* path, bool* hadDot = nullptr);
bool RemoveFileExtension_hv(strin_hv& path);
// Replaces the last extension by `ext` (given without its dot); returns the
// string's NUL-terminated text.
const char* ChangeFileExtension(strin_hv& path, const char* ext);
// Appends `ext` (with its dot) unless the path already ends with `ext` or
// with `other` (ignoring letter case).  The buffer holds 260 bytes.
char* AddFileExtension_hv(char* path, const char* ext, const char* other = nullptr);
// A new path (delete[]) with `text` inserted before the extension.
char* AddToFileName_hv(const char* path, const char* text);
// Turns every '\' into '/'.
void NormalizeFilename(char* path);

// Null for an acceptable path; otherwise the reason ("is NULL", "is empty",
// "is too long", "has a file name too long"), written into `reasonBuf`
// (at least 40 bytes) and returned, or returned as a new text (delete[])
// when no buffer is given.
char* CheckFileName_hv(const char* path, char* reasonBuf);
// The same test on a string: 0 when acceptable, -3 with the reason otherwise.
int CheckFileName_hv(strin_hv* reason, const strin_hv& path);

// ---- Directory paths -------------------------------------------------------

// The directory part of `path`, with its final '/' when `withSlash`; "" when
// the path has no '/'.  `buf` (260 bytes) may be the path itself.
template <bool withSlash> char* GetDirPath_hv(char* buf, const char* path);
template <bool withSlash> void GetDirPath_hv(strin_hv& out, const strin_hv& path);

// The path that `relative` names when taken from the directory of
// `reference`.  The "." and ".." components of the relative path are
// worked out first; a path that then climbs above the top of the reference's
// directory throws error -3776.  An absolute path (one starting with '/')
// comes back unchanged.  Returns the out string's text.
const char* ResolveRelativePath(strin_hv& out, const char* relative, const char* reference);
// `full` written relative to the directory of `reference` ("./x", "../d/x").
// An absolute path that shares no directory but the root with an absolute
// reference, an absolute path against a relative reference and a relative
// path against an absolute one come out unchanged.  Two relative paths with
// no directory in common are taken as relative to the same directory.
// For paths without "." or ".." components and without quotes,
// ResolveRelativePath with the same reference gives `full` back.
void FindRelativePath(strin_hv& out, const char* full, const char* reference);

// ---- Files and directories -------------------------------------------------

// Decided from the file's status and the caller's read permission, never by
// opening it (so a FIFO without a writer does not block the caller).
int  GetFileExistence_hv(const char* path, bool create);   // FileExistenceEN
bool DoesFileExist_hv(const char* path);
bool DoesFileExist_hv(const strin_hv& path);
DIR* OpenDir_hv(const char* path);
int  CloseDir_hv(DIR* dir);
bool DoesDirExist_hv(const char* path);
// The next entry other than "." and ".."; with `extList` (extensions with
// their dots, each NUL-ended, the list ended by an empty one) only entries
// whose extension matches one of them ignoring letter case.  Null at the end.
struct dirent* ReadDir_hv(DIR* dir, const char* extList);
int  My_mkdir(const char* path);                 // 0 or errno
int  EnsureDirExists_hv(const char* path);       // 1 existed, 0 made, -errno-10
// Creates every directory of `path` that ends at a '/'; 1 when the path was a
// directory already, 0 when it is one now, -3 when it is not, or the negative
// code of EnsureDirExists_hv.  The buffer is changed during the walk and
// restored.
int  EnsureDirTreeExists(char* path);
// A new file name (delete[]) in `dir` made of the prefix, four random digits
// and the suffix, whose file has just been created empty (exclusively, mode
// 0600) to reserve the name; null with an error posted when none can be made.
// With `fdOut` the file is created for reading and writing and its open
// descriptor is given there (the caller closes it), so the caller writes the
// very file created and never reopens it by name.
char* NewUniqueFileName_hv(const char* dir, const char* prefix, const char* suffix, int* fdOut = nullptr);

// ---- The environment's current user directory --------------------------------

// Copies the directory into `buf` (260 bytes) and returns null, or without a
// buffer returns a new copy (delete[]).
char* GetCurDirUser_hv(Enviro_hv* env, char* buf);
// Stores the directory part of `path` with its final '/'; null stores "".
void SetCurDirUser_hv(Enviro_hv* env, const char* path);
