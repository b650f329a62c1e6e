// Feeds arbitrary bytes to the recognition of file kinds, the line-end and
// tab checks, the character-reference conversion and both forms of input
// channel (lines, line numbers, numbers).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "core/errors.h"
#include "foundation/strin.h"
#include "textio/fileutil.h"
#include "textio/inchannel.h"
#include "textio/parsecontrol.h"

namespace {

// Reads everything a channel offers, the way the readers use it.
void Exercise(InChannel_hv& ch, int64_t n) {
    int col = 0;
    // Asked before anything has been read, so the channel must find a line number for a position
    // it has not reached yet.
    ch.getLineNum(n / 2, &col);
    strin_hv line;
    int64_t posn = 0;
    // The guard ends the loop after 10000 lines, even if readLine goes on returning true.
    for (int guard = 0; guard < 10000 && ch.readLine(line, &posn); ++guard) {
    }
    // Positions go back to the start after the lines were read, then up to the end and 5 past it;
    // -1 follows as one below the range.
    for (int64_t p : {(int64_t)0, n / 3, n, n + 5}) ch.getLineNum(p, &col);
    ch.getLineNum(-1, &col);
    ch.getFractionRead();
    ch.rewind();
    char buf[40 + 2];
    ch.readNChars(buf, 40);
    int kind = 0, version = 0, container = 0, encoding = 0, tab = -1;
    FindFileTypeFromContents_hv(ch, &kind, &version, &container, &encoding, &tab);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_filekind");
    if (!env) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    const char* bytes = text.c_str();   // NUL-terminated copy

    int kind = 0, version = 0, container = 0, encoding = 0, tab = -1;
    FindFileTypeFromContents_hv(bytes, (int64_t)size, &kind, &version, &container, &encoding, &tab, "fuzz");
    IsTabDelimited_hv(bytes, (int64_t)size);
    // A marked UTF-16 text must end in a 16-bit zero.
    std::string terminated = text + std::string(2, '\0');
    FindLineEndFormat_hv(terminated.c_str());
    for (int form = 0; form <= 4; ++form) IsInLineEndFormat_hv(form, terminated.c_str());

    strin_hv amps;
    amps.add(bytes, (int)size);
    ConvertAmps(amps);

    try {
        // This form gets no length, so n is counted with strlen: for the five bytes 'a', 'b', NUL,
        // 'c', 'd' it is 2, while the channel below is given all 5.
        InChannel_CString_hv mem(bytes, "fuzz");
        Exercise(mem, (int64_t)strlen(bytes));
        mem.rewind();
        for (int i = 0; i < 8 && !mem.isAtEnd(); ++i) {
            double d;
            int k;
            int64_t big;
            // The reads are chained: the first that returns false ends the round, and one
            // character is skipped only when all four return true. Eight rounds at most, since a
            // round need not move the position.
            if (mem.readNumber(&d) && mem.readInt(&k) && mem.readInt(&big) && mem.readHexInt(&big))
                mem.gotoPosn(mem.getCurPosn() + 1);
        }
    } catch (rept_hv*) {
    }

    try {
        InChannel_CString_hv whole(bytes, (int64_t)size, "fuzz");
        Exercise(whole, (int64_t)size);
    } catch (rept_hv*) {
    }

    // With a null path the file checks are skipped and the run goes on.
    if (const char* path = WriteScratchFile("fuzz_filekind", data, size)) {
        try {
            InChannel_File_hv file(path, "rb");
            Exercise(file, (int64_t)size);
            file.rewind();
            double d;
            int k;
            file.readNumber(&d);
            file.readInt(&k);
        } catch (rept_hv*) {
        }
        // The channel was destroyed with its try block, so the file is looked at by path, then
        // removed.
        FindFileType_hv(path, &kind, &encoding, &tab);
        remove(path);
    }
    ClearErrors_ihv(*env, 6, false);
    return 0;
}
