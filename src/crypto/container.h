// The container file: a plain header line, a plain text part, a binary
// header, and a gzip member of the contents, encrypted with AES-256-GCM under
// a strong key or with the legacy Blowfish cipher otherwise.  The writers
// fill a buffer; the readers take the whole container in one buffer.
//
// Only a strong key protects a container.  The legacy cipher under a plain
// password, or under the built-in key text when there is no password, only
// hides the contents from casual reading; such a container written by the
// current writer is sealed against damage by a check value kept in the tag
// field of its binary header.
//
// The 96-byte binary header: version, magic, header size and uncompressed
// length (8 bytes each, little-endian); the 12-byte nonce at 32; the key
// derivation at 44 (one byte; then three zero bytes); its rounds at 48 (4
// bytes, little-endian; then 12 zero bytes); the tag or seal at 64; the
// derivation's 16-byte salt at 80.  A strong container's AES key is derived
// from the password's key bytes with PBKDF2-HMAC-SHA-512 under that salt and
// round count; a container of an earlier version (derivation 0, rounds and
// salt zero) used the key bytes themselves.  The whole header is
// authenticated.  The 32-byte legacy header has the first four fields only.
#pragma once
#include <cstddef>
#include <cstdint>

struct rept_hv;

inline constexpr long long HALBIN_VERSION = 10;
inline constexpr long long HALBIN_MAGIC = 0x70EACA50;
inline constexpr int HALBIN_HEADER_SIZE = 96;
inline constexpr int HALBIN_LEGACY_HEADER_SIZE = 32;
inline constexpr int HALBIN_SALT_AT = 32, HALBIN_SALT_LEN = 12;
inline constexpr int HALBIN_TAG_AT = 64, HALBIN_TAG_LEN = 16;
inline constexpr int HALBIN_KDF_AT = 44, HALBIN_ROUNDS_AT = 48;
inline constexpr int HALBIN_KDF_SALT_AT = 80, HALBIN_KDF_SALT_LEN = 16;
// The key derivations of a strong container: none (the password's key bytes
// are the key; files of earlier versions), and PBKDF2-HMAC-SHA-512.
enum HalbinKdfEN { HALBIN_KDF_NONE = 0, HALBIN_KDF_PBKDF2_SHA512 = 1 };
inline constexpr long long HALBIN_MAX_CONTENTS = 2147483646;
// The modification time of a gzip member that takes the current time.
inline constexpr long long GZIP_MTIME_NOW = -1;

long long GetDestBufSizeForCompressGzip(int n);
long long GetDestBufSizeToCreateHalbin(int bin_inbuf_len, int text_len);

// Called with each block zlib lets go, after it was wiped, just before it is
// freed; null (the default) calls nothing.  Tests watch the blocks through it.
extern void (*ZlibBlockFreedHook_hv)(const unsigned char* block, size_t n);

// Writes one gzip member of `src` into `dest` (capacity *dest_len; on
// success its length).  `mtime` GZIP_MTIME_NOW takes the current time.
// Returns 0 or the compressor's status (-5 when the room is too small).
int CompressGzip(unsigned char* dest, int* dest_len, const unsigned char* src, int src_len, int level,
                 const char* name, long long mtime = GZIP_MTIME_NOW);

// Derives a strong container's 32-byte AES key from the password's 32 key
// bytes: PBKDF2-HMAC-SHA-512 with `rounds` rounds under the salt.
void DeriveHalbinKey(unsigned char* out, const unsigned char* key_bytes, const unsigned char* salt, int salt_len,
                     int rounds);

// Writes a container with the 96-byte binary header.  Under a strong key
// (`passwd` its 32 key bytes) the AES key is derived with a fresh salt and
// the settings' rounds, both stored in the header.  Returns 0; -1 when the
// output buffer is too small; -2 when memory runs out or the compressor
// fails; -3 when the operating system gives no random bytes for the salt.
// A buffer the function allocates (when *outbufp is null) comes from the
// library allocator; the caller frees it with xfree_hv in every case.
int Compress_And_Encrypt_Halbin_File_Strong(const char* file_type, bool strong, const unsigned char* ascii_inbuf,
                                            int ascii_len, const unsigned char* bin_inbuf, int bin_inbuf_len,
                                            const unsigned char* passwd, int passwd_len, unsigned char** outbufp,
                                            int* nbytes, long long mtime = GZIP_MTIME_NOW);
// The legacy writer: the 32-byte binary header, the legacy cipher only.
int Compress_And_Encrypt_Halbin_File_hv(const char* file_type, const unsigned char* ascii_inbuf, int ascii_len,
                                        const unsigned char* bin_inbuf, int bin_inbuf_len,
                                        const unsigned char* passwd, int passwd_len, unsigned char** outbufp,
                                        int* nbytes);

// Parses the header line and the binary header.  0, or a negative code:
// -4 to -8, -11, -13 as the format's header errors; -9 a binary header or
// header size outside the buffer, -10 a negative text length, -12 a header
// size other than 32 or 96, -14 a header line not in the written form, -15 a
// negative version or uncompressed length.  The readers report every one as
// -2846.  A second number on the line that differs from the binary header's
// length raises warning -2627 (and the readers refuse the file); a caller
// that goes on to one of the readers passes `warn` false, so that the
// warning is given once.
int Get_Halbin_File_Part_Lengths_hv(const unsigned char* inbuf, int inbuf_len, int* line_len, int* text_len,
                                    int* header_size, long long* bin_len, bool warn = true);

// Inflates one gzip member into *destA (capacity *dest_len), or into a new
// buffer (library allocator) that grows as the data inflates, up to the size
// its trailer states; a stated size more than the data can hold is refused
// before any room is taken.  On success *dest_len is the stated size; after
// a failure, a buffer this allocated is the caller's, with its room in
// *dest_len.  `name` gets the stored name (at most 255 characters; room for
// 256).
rept_hv* UncompressGzip(unsigned char** destA, unsigned int* dest_len, const unsigned char* src, int src_len,
                        char* name, int* mtime);

// The current reader.  Null on success, with the contents' length in
// *outbuf_len; else the error.  A strong container's key derivation is
// checked before any work: an unknown one is refused (-5977), and so are
// rounds outside 1 to the settings' maximum (-5976); fewer rounds than the
// writer now uses are accepted, as files of earlier versions need.  A
// sealed container whose seal is all zeros is refused (-2848); a 32-byte
// legacy header, which has no seal, is read with warning -5978.  The output
// buffer is supplied (capacity in *outbuf_len) or allocated from the library
// allocator; the caller frees it in every case.  An allocated buffer grows
// with what the contents prove to hold once they are authenticated, up to
// the uncompressed length + 2 bytes; a length more than the gzip member can
// hold is refused before anything is allocated.  *outbuf_len then holds the
// buffer's room less 2 after a failure (what the caller wipes), the
// contents' length on success.
rept_hv* Decrypt_And_Decompress_Halbin_File_Strong(unsigned char* inbuf, int inbuf_len, bool copy_first, bool strong,
                                                   const unsigned char* passwd, int passwd_len,
                                                   unsigned char** outbuf, int* outbuf_len);
// The reader for the net files: `encrypt_kind` the digit of the file's
// encryption line (above 1: strong).  The contents end with two zero bytes.
rept_hv* Decrypt_Decompress_And_Null_Term_Halbin_File(unsigned char* inbuf, int inbuf_len, bool copy_first,
                                                      const unsigned char* passwd, int passwd_len,
                                                      int encrypt_kind, unsigned char** outbuf, int* outbuf_len);
// The older reader: the legacy cipher only.
rept_hv* Decrypt_And_Decompress_Halbin_File_hv(unsigned char* inbuf, int inbuf_len, bool copy_first,
                                               const unsigned char* passwd, int passwd_len, unsigned char** outbuf,
                                               int* outbuf_len);
// Decrypts the gzip member in place with the legacy cipher (the default key
// of the settings when none is given).  0; -3 when the header does not
// parse; -4 when what was decrypted is not a gzip member.
int Decrypt_Halbin_File(unsigned char* inbuf, int inbuf_len, const unsigned char* key, int key_len,
                        unsigned char** out, int* out_len);
// Reads a container file as the net reader does and writes its contents
// (or, with decrypt_only, its decrypted gzip member) to `out_path`, only
// when reading succeeded.  0, or -1 to -9 for the file steps, -10 when the
// container cannot be read, -11 when the password is too long.
int Convert_Halbin_File_To_Plain(const char* in_path, const char* out_path, const char* password, bool decrypt_only);
// 1 when the file's encryption line names a password (digit 1 or 2) within
// its first 1000 bytes, 0 when not, -1 when it cannot be opened (or is not a
// regular file).
int IsHalbinFileEncrypted(const char* path);

// The digit of the "encrypt = " line in a text part (0 when there is none),
// or the character found when it is not a digit 0 to 2 (as a negative).
int FindHalbinEncryptDigit(const char* text, int text_len);
