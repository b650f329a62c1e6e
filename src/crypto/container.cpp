// The container file: writers and readers.
#include "crypto/container.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "core/errors.h"
#include "core/memory.h"
#include "core/platform.h"
#include "crypto/ciphers.h"
#include "crypto/cryptosettings.h"
#include "crypto/hashes.h"
#include "crypto/passwordkey.h"
#include "foundation/stredit.h"

namespace {

const char STAMP_START[] = "// ~->[";
const char STAMP_MID[] = "]->~ ";
const char GZIP_NAME[] = "internal";

void PutLE64(unsigned char* p, long long v) {
    uint64_t u = (uint64_t)v;
    for (int i = 0; i < 8; ++i) {
        p[i] = (unsigned char)u;
        u >>= 8;
    }
}
long long GetLE64(const unsigned char* p) {
    uint64_t u = 0;
    for (int i = 7; i >= 0; --i) u = (u << 8) | p[i];
    return (long long)u;
}
void PutLE32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = (unsigned char)v;
        v >>= 8;
    }
}
uint32_t GetLE32(const unsigned char* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

// The check value that seals a container of the legacy cipher against
// damage: HMAC-SHA-512 under the key material of everything before the gzip
// member (the tag field zero) and the encrypted member, cut to 16 bytes.
void LegacySeal(unsigned char* seal, const unsigned char* buf, int before, const unsigned char* member,
                int member_len, const unsigned char* key, int key_len) {
    CryptoHasherHmac hmac(false);
    hmac.setKey(key, key_len);
    hmac.update(buf, HALBIN_TAG_AT + (before - HALBIN_HEADER_SIZE));
    static const unsigned char zeros[HALBIN_TAG_LEN] = {0};
    hmac.update(zeros, HALBIN_TAG_LEN);
    const int after = before - HALBIN_HEADER_SIZE + HALBIN_TAG_AT + HALBIN_TAG_LEN;
    hmac.update(buf + after, before - after);
    hmac.update(member, member_len);
    unsigned char digest[64];
    hmac.finish(digest);
    memcpy(seal, digest, HALBIN_TAG_LEN);
    WipeErase(digest, sizeof digest);
}

// No delay is paid before a wrong password is reported: the key
// derivation's cost is what slows down guessing, and a sleep would only hold
// up the caller (and, in the serialised mode, every thread).
rept_hv* WrongPasswordOrCorrupted(int number) {
    return newerr_hv(number, "password is wrong or file is corrupted");
}

rept_hv* BadHeader() { return newerr_hv(-2846, "file is corrupted or of wrong format (has incorrect header)"); }

// A copy of key material or a member that is wiped before it is freed.
struct WipedBlock {
    unsigned char* p = nullptr;
    long long n = 0;
    ~WipedBlock() {
        if (p) {
            WipeErase(p, n);
            xfree_hv(p);
        }
    }
};

}  // namespace

// zlib's own blocks (the deflate window and hash chains, the inflate window)
// hold the contents while they pass through: they come from the library
// allocator and are wiped before they are freed.
void (*ZlibBlockFreedHook_hv)(const unsigned char* block, size_t n) = nullptr;

namespace {

// Each block keeps its size in the 16 bytes before it (which keep zlib's
// alignment), so that its whole length is wiped.
constexpr size_t ZLIB_BLOCK_HEAD = 16;

voidpf ZlibAlloc(voidpf, uInt items, uInt size) {
    const unsigned long long n = (unsigned long long)items * size;
    if (n == 0 || n > (unsigned long long)0x7FFFFFFF) return Z_NULL;
    unsigned char* p = static_cast<unsigned char*>(xmallocf_hv((long long)(n + ZLIB_BLOCK_HEAD)));
    if (!p) return Z_NULL;
    memcpy(p, &n, sizeof n);
    return p + ZLIB_BLOCK_HEAD;
}

void ZlibFree(voidpf, voidpf address) {
    if (!address) return;
    unsigned char* p = static_cast<unsigned char*>(address) - ZLIB_BLOCK_HEAD;
    unsigned long long n = 0;
    memcpy(&n, p, sizeof n);
    WipeErase(address, (long long)n);
    if (ZlibBlockFreedHook_hv) ZlibBlockFreedHook_hv(static_cast<const unsigned char*>(address), (size_t)n);
    xfree_hv(p);
}

void UseWipingZlibBlocks(z_stream& z) {
    z.zalloc = ZlibAlloc;
    z.zfree = ZlibFree;
    z.opaque = Z_NULL;
}

}  // namespace

// ---- Writers ------------------------------------------------------------------------

long long GetDestBufSizeForCompressGzip(int n) {
    return (long long)((double)n * 1.001 + 266 + 12 + 8 + 100);
}

long long GetDestBufSizeToCreateHalbin(int bin_inbuf_len, int text_len) {
    return GetDestBufSizeForCompressGzip(bin_inbuf_len) + text_len + 257;
}

void DeriveHalbinKey(unsigned char* out, const unsigned char* key_bytes, const unsigned char* salt, int salt_len,
                     int rounds) {
    ASSERT_hv(rounds >= 1);
    HashCryptoPbkdf2(out, 32, key_bytes, 32, salt, salt_len, rounds);
}

int CompressGzip(unsigned char* dest, int* dest_len, const unsigned char* src, int src_len, int level,
                 const char* name, long long mtime) {
    ASSERT_hv(dest);
    ASSERT_hv(dest_len && src_len >= 0);
    const int capacity = *dest_len;
    const int nameLen = name ? (int)strlen(name) + 1 : 0;
    const int head = 10 + nameLen;
    if (capacity < head + 8) return Z_BUF_ERROR;
    if (mtime == GZIP_MTIME_NOW) mtime = (long long)time(nullptr);
    dest[0] = 0x1F;
    dest[1] = 0x8B;
    dest[2] = 8;
    dest[3] = name ? 0x09 : 0x01;
    PutLE32(dest + 4, (uint32_t)mtime);
    dest[8] = 0;
    dest[9] = 3;
    if (name) memcpy(dest + 10, name, (size_t)nameLen);
    z_stream z;
    memset(&z, 0, sizeof z);
    UseWipingZlibBlocks(z);
    int status = deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    if (status != Z_OK) return status;
    z.next_in = const_cast<unsigned char*>(src);
    z.avail_in = (uInt)src_len;
    z.next_out = dest + head;
    z.avail_out = (uInt)(capacity - head - 8);
    status = deflate(&z, Z_FINISH);
    if (status != Z_STREAM_END) {
        deflateEnd(&z);
        return status == Z_OK ? Z_BUF_ERROR : status;
    }
    const int out = head + (int)z.total_out;
    const uLong in = z.total_in;
    deflateEnd(&z);
    PutLE32(dest + out, (uint32_t)crc32(crc32(0L, Z_NULL, 0), src, (uInt)src_len));
    PutLE32(dest + out + 4, (uint32_t)in);
    *dest_len = out + 8;
    return 0;
}

namespace {

int WriteHalbin(const char* file_type, bool strong, int headerSize, const unsigned char* ascii_inbuf, int ascii_len,
                const unsigned char* bin_inbuf, int bin_inbuf_len, const unsigned char* passwd, int passwd_len,
                unsigned char** outbufp, int* nbytes, long long mtime) {
    ASSERT_hv(bin_inbuf_len > 0);
    ASSERT_hv(file_type && file_type[4] == '=');
    ASSERT_hv(isdigit((unsigned char)file_type[5]));
    ASSERT_hv(strlen(file_type) == 6);
    ASSERT_hv(outbufp && nbytes);
    ASSERT_hv(ascii_len >= 0 && (ascii_len == 0 || ascii_inbuf));
    char line[62];
    const int lineLen = Snprintf8_hv(line, sizeof line, "// ~->[%s]->~ %d %d\r\n", file_type, ascii_len, bin_inbuf_len);
    if (!*outbufp) {
        const long long size = GetDestBufSizeToCreateHalbin(bin_inbuf_len, ascii_len);
        if (size > 0x7FFFFFFF) return -2;
        *outbufp = static_cast<unsigned char*>(xmallocf_hv(size));
        if (!*outbufp) return -2;
        *nbytes = (int)size;
    }
    unsigned char* buf = *outbufp;
    const long long before = (long long)lineLen + ascii_len + headerSize;
    if (before > *nbytes) return -1;
    memcpy(buf, line, (size_t)lineLen);
    if (ascii_len) memcpy(buf + lineLen, ascii_inbuf, (size_t)ascii_len);
    unsigned char* hdr = buf + lineLen + ascii_len;
    memset(hdr, 0, (size_t)headerSize);
    PutLE64(hdr, HALBIN_VERSION);
    PutLE64(hdr + 8, HALBIN_MAGIC);
    PutLE64(hdr + 16, headerSize);
    PutLE64(hdr + 24, bin_inbuf_len);
    const bool keyed = passwd && passwd_len > 0;
    if (strong && headerSize == HALBIN_HEADER_SIZE &&
        !MakeCryptoSalt(hdr + HALBIN_SALT_AT, HALBIN_SALT_LEN, nullptr, nullptr, CryptoSettings().containerSaltText,
                        bin_inbuf, bin_inbuf_len))
        return -3;
    int rounds = 0;
    if (strong && keyed && headerSize == HALBIN_HEADER_SIZE) {
        rounds = CryptoSettings().strongKeyRounds;
        ASSERT_hv(rounds >= 1);
        if (!MakeCryptoSalt(hdr + HALBIN_KDF_SALT_AT, HALBIN_KDF_SALT_LEN, nullptr, nullptr,
                            CryptoSettings().containerSaltText, bin_inbuf, bin_inbuf_len))
            return -3;
        hdr[HALBIN_KDF_AT] = HALBIN_KDF_PBKDF2_SHA512;
        PutLE32(hdr + HALBIN_ROUNDS_AT, (uint32_t)rounds);
    }
    unsigned char* member = hdr + headerSize;
    int memberLen = *nbytes - (int)before;
    const int status = CompressGzip(member, &memberLen, bin_inbuf, bin_inbuf_len, 6, GZIP_NAME, mtime);
    if (status == Z_MEM_ERROR) return -2;
    if (status == Z_BUF_ERROR) return -1;
    ASSERT_hv(status != Z_STREAM_ERROR);
    if (status != 0) return -2;
    *nbytes = (int)before + memberLen;
    if (!keyed) return 0;
    const CryptoSettings_hv& cs = CryptoSettings();
    if (strong) {
        ASSERT_hv(passwd_len >= 32);
        unsigned char key[32];
        if (rounds > 0) DeriveHalbinKey(key, passwd, hdr + HALBIN_KDF_SALT_AT, HALBIN_KDF_SALT_LEN, rounds);
        else memcpy(key, passwd, sizeof key);
        EncryptAndMakeTag(member, member, memberLen, key, 32, hdr + HALBIN_SALT_AT, HALBIN_SALT_LEN, buf,
                          (int)before, hdr + HALBIN_TAG_AT, HALBIN_TAG_LEN);
        WipeErase(key, sizeof key);
    } else {
        EncryptBlowfish_hv(member, memberLen, passwd, passwd_len, cs.containerIV, cs.containerTail);
        if (headerSize == HALBIN_HEADER_SIZE)
            LegacySeal(hdr + HALBIN_TAG_AT, buf, (int)before, member, memberLen, passwd, passwd_len);
    }
    return 0;
}

}  // namespace

int Compress_And_Encrypt_Halbin_File_Strong(const char* file_type, bool strong, const unsigned char* ascii_inbuf,
                                            int ascii_len, const unsigned char* bin_inbuf, int bin_inbuf_len,
                                            const unsigned char* passwd, int passwd_len, unsigned char** outbufp,
                                            int* nbytes, long long mtime) {
    ASSERT_hv(outbufp && ascii_inbuf && bin_inbuf && passwd);
    return WriteHalbin(file_type, strong, HALBIN_HEADER_SIZE, ascii_inbuf, ascii_len, bin_inbuf, bin_inbuf_len,
                       passwd, passwd_len, outbufp, nbytes, mtime);
}

int Compress_And_Encrypt_Halbin_File_hv(const char* file_type, const unsigned char* ascii_inbuf, int ascii_len,
                                        const unsigned char* bin_inbuf, int bin_inbuf_len,
                                        const unsigned char* passwd, int passwd_len, unsigned char** outbufp,
                                        int* nbytes) {
    return WriteHalbin(file_type, false, HALBIN_LEGACY_HEADER_SIZE, ascii_inbuf, ascii_len, bin_inbuf,
                       bin_inbuf_len, passwd, passwd_len, outbufp, nbytes, GZIP_MTIME_NOW);
}

// ---- Header -----------------------------------------------------------------------------

namespace {

// The header parse; `differ` tells whether the two stated lengths differ.
int ParseHalbinHeader(const unsigned char* inbuf, int inbuf_len, int* line_len, int* text_len, int* header_size,
                      long long* bin_len, bool* differ) {
    *differ = false;
    if (line_len) *line_len = 0;
    if (text_len) *text_len = 0;
    if (header_size) *header_size = 0;
    if (bin_len) *bin_len = 0;
    if (!inbuf || inbuf_len < (int)sizeof STAMP_START - 1 || memcmp(inbuf, STAMP_START, sizeof STAMP_START - 1) != 0)
        return -4;
    if (inbuf_len < 12 || inbuf[11] != '=') return -5;
    if (inbuf_len < 18 || memcmp(inbuf + 13, STAMP_MID, sizeof STAMP_MID - 1) != 0) return -6;
    // The line, up to its end, bounded by the buffer and by the longest line
    // a writer makes.
    int end = 18;
    const int limit = inbuf_len < 18 + 64 ? inbuf_len : 18 + 64;
    while (end < limit && inbuf[end] != '\r' && inbuf[end] != '\n') ++end;
    if (end >= limit) return -8;
    int lineEnd = end + 1;
    if (inbuf[end] == '\r' && lineEnd < inbuf_len && inbuf[lineEnd] == '\n') ++lineEnd;
    char numbers[80];
    memcpy(numbers, inbuf + 18, (size_t)(end - 18));
    numbers[end - 18] = 0;
    int textLen = 0;
    long long lineBin = 0;
    if (sscanf(numbers, "%d %lld", &textLen, &lineBin) != 2) return -7;
    if (textLen < 0) return -10;
    // The numbers must stand as the writer puts them: nothing else on the
    // line, so that no change to it goes unnoticed.
    char canonical[80];
    Snprintf8_hv(canonical, sizeof canonical, "%d %lld", textLen, lineBin);
    if (strcmp(canonical, numbers) != 0) return -14;
    const long long hdrAt = (long long)lineEnd + textLen;
    if (hdrAt + HALBIN_LEGACY_HEADER_SIZE > inbuf_len) return -9;
    const unsigned char* hdr = inbuf + hdrAt;
    const int32_t version = (int32_t)(uint32_t)GetLE64(hdr);
    if (version > 999) return -13;
    if (GetLE64(hdr + 8) != HALBIN_MAGIC) return -11;
    const long long size = GetLE64(hdr + 16);
    if (size != HALBIN_HEADER_SIZE && size != HALBIN_LEGACY_HEADER_SIZE) return -12;
    if (hdrAt + size > inbuf_len) return -9;
    const long long binLen = GetLE64(hdr + 24);
    if (version < 0 || binLen < 0) return -15;
    *differ = binLen != lineBin;
    if (line_len) *line_len = lineEnd;
    if (text_len) *text_len = textLen;
    if (header_size) *header_size = (int)size;
    if (bin_len) *bin_len = binLen;
    return 0;
}

void WarnLengthsDiffer() {
    newwarn_hv(-2627, "DANGER: file appears to have been tampered with (ascii field doesn't match binary one)");
}

}  // namespace

int Get_Halbin_File_Part_Lengths_hv(const unsigned char* inbuf, int inbuf_len, int* line_len, int* text_len,
                                    int* header_size, long long* bin_len, bool warn) {
    bool differ = false;
    const int code = ParseHalbinHeader(inbuf, inbuf_len, line_len, text_len, header_size, bin_len, &differ);
    if (code == 0 && differ && warn) WarnLengthsDiffer();
    return code;
}

// ---- gzip -------------------------------------------------------------------------------

namespace {

// Deflate cannot expand its data more than 1032 times (a 258-byte match in
// each pair of bits at best): a stated size beyond that of the data it is
// to come from is false, and refused before any room is taken for it.
long long MostInflated(long long deflated) { return deflated * 1032 + 1024; }

// The first room taken for contents whose size the file states: what the
// data would give at a ratio of 8, at least 256 KB, never more than stated.
// Real nets compress less than that and are inflated in one pass; a false
// size costs only what the data proves to hold as it inflates.
long long FirstRoom(long long deflated, long long stated) {
    long long room = deflated * 8;
    if (room < (256 << 10)) room = 256 << 10;
    return room < stated ? room : stated;
}

// The parts of one gzip member.
struct GzipMember {
    int dataAt = 0, dataEnd = 0;   // the raw deflate data
    uint32_t crc = 0, isize = 0;   // the trailer
    char name[256] = {0};
    int mtime = 0;
};

// Steps through the fixed header, the optional fields and the trailer; all
// must lie inside the member.
rept_hv* ParseGzipMember(const unsigned char* src, int src_len, GzipMember& m) {
    if (src_len < 2 || src[0] != 0x1F || src[1] != 0x8B)
        return newerr_hv(-2721, "does not appear to be a gzip format (starts with 0x%02x %02x instead of 0x%02x %02x)",
                         src_len > 0 ? src[0] : 0, src_len > 1 ? src[1] : 0, 0x1f, 0x8b);
    if (src_len < 18) return BadHeader();
    if (src[2] != 8) return newerr_hv(-2722, "unknown gzip compression type 0x%02x", src[2]);
    const unsigned char flags = src[3];
    if (flags & 0xE0) newwarn_hv(-2733, "file is using unknown features of gzip; may read incorrectly");
    m.mtime = (int)GetLE32(src + 4);
    const int dataEnd = src_len - 8;
    int pos = 10;
    if (flags & 0x04) {
        if (pos + 2 > dataEnd) return BadHeader();
        const int xlen = src[pos] | (src[pos + 1] << 8);
        pos += 2;
        if (xlen > dataEnd - pos) return BadHeader();
        pos += xlen;
    }
    auto skipText = [&](char* keep) -> bool {
        int kept = 0;
        while (pos < dataEnd && src[pos] != 0) {
            if (keep && kept < 255) keep[kept++] = (char)src[pos];
            ++pos;
        }
        if (keep) keep[kept] = 0;
        if (pos >= dataEnd) return false;
        ++pos;   // the zero byte
        return true;
    };
    if ((flags & 0x08) && !skipText(m.name)) return BadHeader();
    if ((flags & 0x10) && !skipText(nullptr)) return BadHeader();
    if (flags & 0x02) {
        if (pos + 2 > dataEnd) return BadHeader();
        pos += 2;
    }
    m.dataAt = pos;
    m.dataEnd = dataEnd;
    m.crc = GetLE32(src + dataEnd);
    m.isize = GetLE32(src + dataEnd + 4);
    return Okay_rept_hv;
}

// Moves the `used` bytes of *block into a new block of `room` + `spare`
// bytes; the old block is wiped and freed.  False when memory runs out
// (the old block then stays).
bool GrowWiped(unsigned char** block, long long used, long long oldRoom, long long room, int spare) {
    unsigned char* fresh = static_cast<unsigned char*>(xmallocf_hv(room + spare));
    if (!fresh) return false;
    if (used) memcpy(fresh, *block, (size_t)used);
    WipeErase(*block, oldRoom + spare);
    xfree_hv(*block);
    *block = fresh;
    return true;
}

// Inflates the member's data.  Into a supplied block (*dest set, capacity
// *cap): at most its capacity.  Else into a block this allocates (library
// allocator, `spare` bytes more than its room), taken at FirstRoom and
// doubled as the data fills it, up to the member's stated size: *dest and
// *cap (its room, less `spare`) are kept current on every return, so that
// the caller, who owns the block, can wipe and free it.  A stated size above
// *cap, or more than the data can hold, is refused before any room is taken.
rept_hv* InflateGzipData(const unsigned char* src, const GzipMember& m, unsigned char** dest, long long* cap,
                         int spare) {
    if (m.isize > (unsigned long long)*cap)
        return newerr_hv(-2734, "buffer to decompress gzip '%.80s' is too small (is %lld but %u needed)", m.name,
                         *cap, m.isize);
    const long long deflated = m.dataEnd - m.dataAt;
    const bool grow = !*dest;
    if (grow) {
        if ((long long)m.isize > MostInflated(deflated))
            return newerr_hv(-2725,
                             "stated original uncompressed size (%u) is more than %lld bytes of compressed data can "
                             "hold; file is corrupted",
                             m.isize, deflated);
        const long long first = FirstRoom(deflated, m.isize);
        *dest = static_cast<unsigned char*>(xmallocf_hv(first + spare));
        if (!*dest) {
            *cap = 0;
            return newerr_mem_hv(-2720, (double)(first + spare), "for uncompressing gzip '%.80s'", m.name);
        }
        *cap = first;
    }
    z_stream z;
    memset(&z, 0, sizeof z);
    UseWipingZlibBlocks(z);
    int status = inflateInit2(&z, -15);
    if (status != Z_OK) return newerr_hv(-2723, "error during file uncompressing (code %d)", status);
    z.next_in = const_cast<unsigned char*>(src + m.dataAt);
    z.avail_in = (uInt)deflated;
    z.next_out = *dest;
    z.avail_out = grow ? (uInt)*cap : m.isize;
    for (;;) {
        status = inflate(&z, Z_FINISH);
        // Output space ran out before the end: more room, unless the room
        // already holds the stated size (then the data holds more than it
        // states, refused below).  Room left over means the data ran out.
        if (status != Z_BUF_ERROR || z.avail_out != 0 || !grow || *cap >= (long long)m.isize) break;
        // The data holds more than the room taken so far: double it.
        const long long used = (long long)z.total_out;
        const long long room = *cap * 2 < (long long)m.isize ? *cap * 2 : (long long)m.isize;
        if (!GrowWiped(dest, used, *cap, room, spare)) {
            inflateEnd(&z);
            return newerr_mem_hv(-2720, (double)(room + spare), "for uncompressing gzip '%.80s'", m.name);
        }
        *cap = room;
        z.next_out = *dest + used;
        z.avail_out = (uInt)(room - used);
    }
    if (status != Z_STREAM_END && status != Z_OK && status != Z_BUF_ERROR) {
        inflateEnd(&z);
        return newerr_hv(-2724, "error during file uncompressing (code %d)", status);
    }
    const unsigned long long produced = z.total_out;
    // A stream that did not end where the trailer says, or that left input
    // over, is damaged: refused.
    if (status != Z_STREAM_END || produced != m.isize || z.avail_in != 0) {
        inflateEnd(&z);
        return newerr_hv(-2725,
                         "number of bytes after uncompressing (>%llu) does not match stated original uncompressed "
                         "size (%u); file may be corrupted",
                         produced + (status == Z_STREAM_END ? 0 : z.avail_out), m.isize);
    }
    if ((status = inflateEnd(&z)) != Z_OK)
        return newerr_hv(-2726, "error during file uncompressing (code %d)", status);
    const uint32_t crc = (uint32_t)crc32(crc32(0L, Z_NULL, 0), *dest, m.isize);
    if (crc != m.crc)
        return newerr_hv(-2727,
                         "crc of uncompressed file (%u) does not match stored original crc (%u); file may be "
                         "corrupted",
                         crc, m.crc);
    return Okay_rept_hv;
}

}  // namespace

rept_hv* UncompressGzip(unsigned char** destA, unsigned int* dest_len, const unsigned char* src, int src_len,
                        char* name, int* mtime) {
    ASSERT_hv(!(destA && *destA) || dest_len);
    ASSERT_hv(src_len >= 0 && (src || src_len == 0));
    if (name) name[0] = 0;
    GzipMember m;
    rept_hv* r = ParseGzipMember(src, src_len, m);
    if (r != Okay_rept_hv) return r;
    if (mtime) *mtime = m.mtime;
    if (name) memcpy(name, m.name, sizeof m.name);
    unsigned char* dest = destA ? *destA : nullptr;
    const bool supplied = dest != nullptr;
    long long cap = supplied ? (long long)*dest_len : (long long)m.isize;
    r = InflateGzipData(src, m, &dest, &cap, 0);
    if (!supplied && dest) {
        if (destA) *destA = dest;
        else {
            WipeErase(dest, cap);
            xfree_hv(dest);
        }
    }
    // The stated size, once the room is known to hold it; a block this
    // allocated and the caller keeps is told by its room until it is full.
    if (dest_len) {
        if (supplied) {
            if (m.isize <= *dest_len) *dest_len = m.isize;
        } else *dest_len = r == Okay_rept_hv ? m.isize : dest ? (unsigned int)cap : 0;
    }
    return r;
}

// ---- Readers -----------------------------------------------------------------------------

namespace {

struct Parts {
    int lineLen = 0, textLen = 0, headerSize = 0;
    long long binLen = 0;
    long long memberAt = 0;
    int memberLen = 0;
    int kdf = HALBIN_KDF_NONE;   // the key derivation of a strong container
    int rounds = 0;
};

bool AllZero(const unsigned char* p, int n) {
    unsigned acc = 0;
    for (int i = 0; i < n; ++i) acc |= p[i];
    return acc == 0;
}

// Parses and bounds the container; null or the error.
rept_hv* ParseParts(const unsigned char* inbuf, int inbuf_len, Parts& parts) {
    bool differ = false;
    const int code = ParseHalbinHeader(inbuf, inbuf_len, &parts.lineLen, &parts.textLen, &parts.headerSize,
                                       &parts.binLen, &differ);
    if (code < 0) return BadHeader();
    // Lengths that disagree: the warning is given, and the file refused.
    if (differ) {
        WarnLengthsDiffer();
        return BadHeader();
    }
    if (parts.binLen > HALBIN_MAX_CONTENTS)
        return newerr_hv(-3757, "file is too large for this version (expands to %lld)", parts.binLen);
    parts.memberAt = (long long)parts.lineLen + parts.textLen + parts.headerSize;
    const long long memberLen = inbuf_len - parts.memberAt;
    if (memberLen < 18) return BadHeader();
    parts.memberLen = (int)memberLen;
    if (parts.headerSize == HALBIN_HEADER_SIZE) {
        // The key derivation, checked before any work is spent on it: the
        // bytes around its fields are zero, an unknown one is refused, and
        // so are rounds a hostile file would make the reader spend minutes
        // on.  Fewer rounds than the writer now uses are accepted: the count
        // only sets how hard that file's own password is to guess, and the
        // files of earlier versions have none.
        const unsigned char* hdr = inbuf + parts.lineLen + parts.textLen;
        if (!AllZero(hdr + HALBIN_KDF_AT + 1, 3) || !AllZero(hdr + HALBIN_ROUNDS_AT + 4, 12)) return BadHeader();
        parts.kdf = hdr[HALBIN_KDF_AT];
        const uint32_t rounds = GetLE32(hdr + HALBIN_ROUNDS_AT);
        if (parts.kdf == HALBIN_KDF_NONE) {
            if (rounds != 0 || !AllZero(hdr + HALBIN_KDF_SALT_AT, HALBIN_KDF_SALT_LEN)) return BadHeader();
        } else if (parts.kdf == HALBIN_KDF_PBKDF2_SHA512) {
            const int most = CryptoSettings().maxStrongKeyRounds;
            if (rounds < 1 || rounds > (uint32_t)most)
                return newerr_hv(-5976,
                                 "file asks for %u rounds of key derivation, but this version accepts 1 to %d; file "
                                 "is corrupted or hostile",
                                 rounds, most);
            parts.rounds = (int)rounds;
        } else {
            return newerr_hv(-5977,
                             "file's key is made by a method (%d) this version does not know; file is corrupted or "
                             "from a later version",
                             parts.kdf);
        }
    }
    return Okay_rept_hv;
}

rept_hv* ReadHalbin(unsigned char* inbuf, int inbuf_len, bool copy_first, bool strong, bool legacyOnly,
                    const unsigned char* passwd, int passwd_len, unsigned char** outbuf, int* outbuf_len) {
    ASSERT_hv(inbuf && inbuf_len > 0);
    ASSERT_hv(outbuf && outbuf_len);
    if (legacyOnly) strong = false;
    Parts parts;
    rept_hv* r = ParseParts(inbuf, inbuf_len, parts);
    if (r) return r;
    if (strong && parts.headerSize != HALBIN_HEADER_SIZE) return BadHeader();
    // Only a strong container derives its key.
    if (!strong && parts.kdf != HALBIN_KDF_NONE) return BadHeader();
    unsigned char* hdr = inbuf + parts.lineLen + parts.textLen;
    unsigned char* member = inbuf + parts.memberAt;
    WipedBlock copy;
    const bool keyed = passwd && passwd_len > 0;
    if (keyed) {
        if (copy_first) {
            copy.p = static_cast<unsigned char*>(xmallocf_hv(parts.memberLen));
            if (!copy.p) return newerr_mem_hv(-3754, (double)parts.memberLen, "for decrypting file");
            copy.n = parts.memberLen;
            memcpy(copy.p, member, (size_t)parts.memberLen);
            member = copy.p;
        }
        const CryptoSettings_hv& cs = CryptoSettings();
        if (strong) {
            // A key too short for AES-256 is no key for this file.
            if (passwd_len < 32) return WrongPasswordOrCorrupted(-3781);
            unsigned char key[32];
            if (parts.kdf == HALBIN_KDF_PBKDF2_SHA512)
                DeriveHalbinKey(key, passwd, hdr + HALBIN_KDF_SALT_AT, HALBIN_KDF_SALT_LEN, parts.rounds);
            else memcpy(key, passwd, sizeof key);
            unsigned char nonce[HALBIN_SALT_LEN], tag[HALBIN_TAG_LEN];
            memcpy(nonce, hdr + HALBIN_SALT_AT, sizeof nonce);
            memcpy(tag, hdr + HALBIN_TAG_AT, sizeof tag);
            memset(hdr + HALBIN_TAG_AT, 0, HALBIN_TAG_LEN);
            const bool ok = DecryptAndAuthenticate(member, member, parts.memberLen, key, 32, nonce, HALBIN_SALT_LEN,
                                                   inbuf, (int)parts.memberAt, tag, HALBIN_TAG_LEN);
            WipeErase(key, sizeof key);
            if (!ok) return WrongPasswordOrCorrupted(-3781);
        } else {
            // A sealed container is checked before anything is decrypted.
            // This writer seals every keyed container it writes, so a seal of
            // zeros is damage, not a container without one.
            if (parts.headerSize == HALBIN_HEADER_SIZE) {
                if (AllZero(hdr + HALBIN_TAG_AT, HALBIN_TAG_LEN))
                    return newerr_hv(-2848, "file is corrupted (its seal is missing)");
                unsigned char seal[HALBIN_TAG_LEN];
                LegacySeal(seal, inbuf, (int)parts.memberAt, member, parts.memberLen, passwd, passwd_len);
                unsigned diff = 0;
                for (int i = 0; i < HALBIN_TAG_LEN; ++i) diff |= (unsigned)(seal[i] ^ hdr[HALBIN_TAG_AT + i]);
                if (diff) return WrongPasswordOrCorrupted(-2848);
            }
            DecryptBlowfish_hv(member, parts.memberLen, passwd, passwd_len, cs.containerIV, cs.containerTail);
        }
    }
    if (*outbuf && *outbuf_len < parts.binLen) return newerr_hv(-2847, "the supplied output buffer is too small");
    if (member[0] != 0x1F || member[1] != 0x8B || member[2] != 0x08) return WrongPasswordOrCorrupted(-2848);
    GzipMember gz;
    r = ParseGzipMember(member, parts.memberLen, gz);
    if (r != Okay_rept_hv) return r;
    // The output holds exactly the length the header states.  A buffer this
    // allocates grows with what inflates, never with what the header claims.
    long long room = *outbuf ? (long long)*outbuf_len : parts.binLen;
    if (room > parts.binLen) room = parts.binLen;
    const bool allocate = !*outbuf;
    r = InflateGzipData(member, gz, outbuf, &room, 2);
    if (allocate && *outbuf) *outbuf_len = (int)room;
    if (r && r != Okay_rept_hv && r->severity > WARNING_ERR) return r;
    if (gz.isize != (unsigned long long)parts.binLen)
        return newerr_hv(-2725,
                         "number of bytes after uncompressing (>%u) does not match stated original uncompressed size "
                         "(%u); file may be corrupted",
                         gz.isize, (unsigned)parts.binLen);
    *outbuf_len = (int)parts.binLen;
    // The legacy header has no seal: damage to it shows only where the
    // contents fail to inflate.
    if (keyed && parts.headerSize == HALBIN_LEGACY_HEADER_SIZE)
        newwarn_hv(-5978,
                   "file was written in an older form that carries no seal against damage or tampering; save it "
                   "again to seal it");
    return Okay_rept_hv;
}

}  // namespace

rept_hv* Decrypt_And_Decompress_Halbin_File_Strong(unsigned char* inbuf, int inbuf_len, bool copy_first, bool strong,
                                                   const unsigned char* passwd, int passwd_len,
                                                   unsigned char** outbuf, int* outbuf_len) {
    return ReadHalbin(inbuf, inbuf_len, copy_first, strong, false, passwd, passwd_len, outbuf, outbuf_len);
}

rept_hv* Decrypt_Decompress_And_Null_Term_Halbin_File(unsigned char* inbuf, int inbuf_len, bool copy_first,
                                                      const unsigned char* passwd, int passwd_len,
                                                      int encrypt_kind, unsigned char** outbuf, int* outbuf_len) {
    ASSERT_hv(outbuf && outbuf_len);
    if (*outbuf) *outbuf_len -= 2;
    rept_hv* r = ReadHalbin(inbuf, inbuf_len, copy_first, encrypt_kind > 1, false, passwd, passwd_len, outbuf,
                            outbuf_len);
    if (*outbuf && !(r && r != Okay_rept_hv && r->severity > WARNING_ERR) && *outbuf_len >= 0) {
        (*outbuf)[*outbuf_len] = 0;
        (*outbuf)[*outbuf_len + 1] = 0;
    }
    return r;
}

rept_hv* Decrypt_And_Decompress_Halbin_File_hv(unsigned char* inbuf, int inbuf_len, bool copy_first,
                                               const unsigned char* passwd, int passwd_len, unsigned char** outbuf,
                                               int* outbuf_len) {
    return ReadHalbin(inbuf, inbuf_len, copy_first, false, true, passwd, passwd_len, outbuf, outbuf_len);
}

int Decrypt_Halbin_File(unsigned char* inbuf, int inbuf_len, const unsigned char* key, int key_len,
                        unsigned char** out, int* out_len) {
    Parts parts;
    if (!inbuf || inbuf_len <= 0) return -3;
    if (ParseParts(inbuf, inbuf_len, parts)) return -3;
    const CryptoSettings_hv& cs = CryptoSettings();
    if (!key || key_len <= 0) {
        key = reinterpret_cast<const unsigned char*>(cs.decryptDefaultKey);
        key_len = (int)strlen(cs.decryptDefaultKey);
    }
    unsigned char* member = inbuf + parts.memberAt;
    DecryptBlowfish_hv(member, parts.memberLen, key, key_len, cs.containerIV, cs.containerTail);
    if (out) *out = member;
    if (out_len) *out_len = parts.memberLen;
    if (member[0] != 0x1F || member[1] != 0x8B || member[2] != 0x08) return -4;
    return 0;
}

int FindHalbinEncryptDigit(const char* text, int text_len) {
    static const char key[] = "encrypt = ";
    const int klen = (int)sizeof key - 1;
    for (int i = 0; i + klen <= text_len; ++i)
        if (memcmp(text + i, key, (size_t)klen) == 0) {
            if (i + klen >= text_len) return -' ';
            const char c = text[i + klen];
            if (c >= '0' && c <= '2') return c - '0';
            return -(int)(unsigned char)c;
        }
    return 0;
}

namespace {
// Opens a regular file for reading; null for anything else (a FIFO with no
// writer would block the opening, a device would never end).
FILE* OpenRegularFile(const char* path) {
    if (!path) return nullptr;
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    FILE* f = fdopen(fd, "rb");
    if (!f) close(fd);
    return f;
}
}  // namespace

int Convert_Halbin_File_To_Plain(const char* in_path, const char* out_path, const char* password, bool decrypt_only) {
    FILE* in = OpenRegularFile(in_path);
    if (!in) return -1;
    if (fseek(in, 0, SEEK_END) != 0) {
        fclose(in);
        return -2;
    }
    const long size = ftell(in);
    if (size < 0 || size > 0x7FFFFFFF || fseek(in, 0, SEEK_SET) != 0) {
        fclose(in);
        return -3;
    }
    WipedBlock file;
    file.p = static_cast<unsigned char*>(xmallocf_hv(size > 0 ? size : 1));
    file.n = size;
    if (!file.p) {
        fclose(in);
        return -4;
    }
    const size_t got = fread(file.p, 1, (size_t)size, in);
    if (got != (size_t)size) {
        fclose(in);
        return -5;
    }
    if (fclose(in) != 0) return -6;
    // The encryption digit of the text part decides the key, as the net
    // reader does.
    int lineLen = 0, textLen = 0;
    if (Get_Halbin_File_Part_Lengths_hv(file.p, (int)size, &lineLen, &textLen, nullptr, nullptr, false) < 0)
        return -10;
    const int digit = FindHalbinEncryptDigit(reinterpret_cast<const char*>(file.p) + lineLen, textLen);
    if (digit < 0) return -10;
    const bool strong = digit == 2;
    const int pwLen = password ? (int)strlen(password) : 0;
    if (pwLen > (strong ? MAX_STRONG_PASSWORD_LEN : MAX_PLAIN_PASSWORD_LEN)) return -11;
    PasswordKey* key = nullptr;
    if (digit > 0 && pwLen > 0) {
        rept_hv* r = NewPasswordKey(&key, password, strong);
        if (r && r != Okay_rept_hv && r->severity > WARNING_ERR) return -10;
    }
    unsigned char material[KEY_MATERIAL_BYTES];
    const int materialLen = PrepareKeyMaterial(key, material, CryptoSettings().builtinKeyText);
    delete key;
    const unsigned char* result = nullptr;
    long long resultLen = 0;
    unsigned char* contents = nullptr;
    int contentsLen = 0;
    rept_hv* r = Okay_rept_hv;
    if (decrypt_only) {
        if (strong) {
            // The authenticated cipher decrypts only as it checks: the whole
            // reading runs, and the member is what was decrypted in place.
            r = Decrypt_Decompress_And_Null_Term_Halbin_File(file.p, (int)size, false, material, materialLen, digit,
                                                             &contents, &contentsLen);
            Parts parts;
            if (!(r && r->severity > WARNING_ERR) && !ParseParts(file.p, (int)size, parts)) {
                result = file.p + parts.memberAt;
                resultLen = parts.memberLen;
            }
        } else {
            // A sealed member is checked as the reader checks it.
            unsigned char* probe = nullptr;
            int probeLen = 0;
            WipedBlock check;
            check.p = static_cast<unsigned char*>(xmallocf_hv(size > 0 ? size : 1));
            check.n = size;
            if (!check.p) {
                WipeErase(material, sizeof material);
                return -4;
            }
            memcpy(check.p, file.p, (size_t)size);
            r = Decrypt_Decompress_And_Null_Term_Halbin_File(check.p, (int)size, false, material, materialLen, digit,
                                                             &probe, &probeLen);
            if (probe) {
                WipeErase(probe, probeLen);
                xfree_hv(probe);
            }
            unsigned char* member = nullptr;
            int memberLen = 0;
            if (!(r && r->severity > WARNING_ERR) &&
                Decrypt_Halbin_File(file.p, (int)size, material, materialLen, &member, &memberLen) == 0) {
                result = member;
                resultLen = memberLen;
            }
        }
    } else {
        r = Decrypt_Decompress_And_Null_Term_Halbin_File(file.p, (int)size, false, material, materialLen, digit,
                                                         &contents, &contentsLen);
        if (!(r && r->severity > WARNING_ERR)) {
            result = contents;
            resultLen = contentsLen;
        }
    }
    WipeErase(material, sizeof material);
    struct FreeContents {
        unsigned char*& p;
        int& n;
        ~FreeContents() {
            if (p) {
                WipeErase(p, n);
                xfree_hv(p);
            }
        }
    } freeContents{contents, contentsLen};
    if (!result) return -10;
    FILE* out = fopen(out_path, "wb");
    if (!out) return -7;
    const size_t put = resultLen ? fwrite(result, 1, (size_t)resultLen, out) : 0;
    if (put != (size_t)resultLen) {
        fclose(out);
        return -8;
    }
    if (fclose(out) != 0) return -9;
    return 0;
}

int IsHalbinFileEncrypted(const char* path) {
    FILE* f = OpenRegularFile(path);
    if (!f) return -1;
    char text[1001];
    const size_t got = fread(text, 1, 1000, f);
    fclose(f);
    text[got] = 0;
    return strstr(text, "encrypt = 1") || strstr(text, "encrypt = 2") ? 1 : 0;
}
