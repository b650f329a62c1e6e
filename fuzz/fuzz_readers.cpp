// Feeds arbitrary bytes to the configuration, argument-list, XML-tag and list
// readers, over the memory form and over the file form: the text written to
// a scratch file and read through a file channel, through a settings-file
// read, and through a descriptor stream.  The number readers of the two
// channel forms must agree on every number: value, end and success.
// The first byte picks the readers and how the rest is read.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

#include "fuzz_common.h"
#include "core/errors.h"
#include "foundation/geometry.h"
#include "foundation/strin.h"
#include "textio/Parser.h"
#include "textio/config.h"
#include "textio/inchannel.h"
#include "textio/listread.h"
#include "textio/parsecontrol.h"
#include "textio/stream.h"

namespace {

// The tokenizer settings for the three syntaxes. The args and xml settings hold bare pointers into
// the arrays owned here, so this object must outlive every parser made from them; list points to
// the shared ListCharProps, which is not owned.
struct Controls {
    ParseControl list, args, xml;
    std::unique_ptr<CharProps_hv[]> argClasses, xmlClasses;
    Controls() {
        list.classes = ListCharProps;
        argClasses.reset(MakeStdCharProps_hv());
        // These six characters become punctuation in this private table only; ListCharProps is
        // left untouched.
        AddCharProp_hv(argClasses.get(), "(),=;\"", PUNC_CHAR_PROP);
        args.classes = argClasses.get();
        xmlClasses.reset(MakeXMLCharProps());
        xml.classes = xmlClasses.get();
        xml.xmlComments = true;
        xml.xmlEntities = true;
    }
};

// A null report means success, and so does one milder than ERROR_ERR, so a mere warning does not
// count as a failed read.
bool IsError(rept_hv* r) { return r && r->severity >= ERROR_ERR; }

// The readers that take a tokenizer in memory.
void MemoryReaders(Parser_CString_hv& ps, int mode) {
    // The memory form passes the whole first byte and the descriptor form passes it shifted right
    // by two, so one input can reach two families. With 6, the memory form takes 6 % 4 = 2, the
    // lists, and the descriptor form takes 6 >> 2 = 1, the XML tags.
    switch (mode % 4) {
        case 0: {
            SymbolTable_hv table;
            for (int i = 0; i < 50 && !ps.isAtEnd(); ++i) {
                // A reader may throw or return without consuming anything. Comparing positions and
                // dropping one character then makes each round advance, and the catch inside the
                // loop lets the rest of the text be tried after a bad argument list.
                int64_t before = ps.getCurPosn();
                try {
                    ReadArgs(ps, table, i % 2 == 0);
                } catch (rept_hv*) {
                }
                if (ps.getCurPosn() == before) ps.removeChar();
            }
            break;
        }
        case 1: {
            strin_hv name, attr, value;
            // The version header is tried once, before any tag; if it fails, the tag loop carries
            // on from wherever the parser stopped.
            try {
                ReadXMLVersion(ps);
            } catch (rept_hv*) {
            }
            for (int i = 0; i < 200 && !ps.isAtEnd(); ++i) {
                int64_t before = ps.getCurPosn();
                try {
                    // Two opening tags are tried for each closing one: rounds 0 and 1 read
                    // elements, round 2 a closing tag.
                    if (i % 3 == 2) ReadClosingTag(ps, name);
                    else ReadElementTag(ps, name, attr, value);
                } catch (rept_hv*) {
                }
                if (ps.getCurPosn() == before) ps.removeChar();
            }
            // The strings filled above end with this case, while the parser is still used by
            // displayError below, so its field is cleared before they go.
            ps.field = nullptr;
            break;
        }
        case 2: {
            for (int i = 0; i < 100 && !ps.isAtEnd(); ++i) {
                int64_t before = ps.getCurPosn();
                int n = 0;
                switch (i % 4) {
                    case 0: delete[] ReadListDoubles<Parser_CString_hv, true, false>(ps, &n); break;
                    case 1: delete[] ReadListFloats<Parser_CString_hv, true, false>(ps, &n); break;
                    case 2: {
                        // The strings and the array holding them are separate allocations. The
                        // count starts at 0, so a read that sets no count frees no strings.
                        char** strs = ReadListStrings<Parser_CString_hv, true, true, 2, false>(ps, &n);
                        for (int k = 0; k < n; ++k) delete[] strs[k];
                        delete[] strs;
                        break;
                    }
                    default: {
                        vec_hv<float> v;
                        ReadList<Parser_CString_hv, float, false, false>(ps, v);
                        break;
                    }
                }
                if (ps.getCurPosn() == before) ps.removeChar();
            }
            break;
        }
        default: {
            for (int i = 0; i < 100 && !ps.isAtEnd(); ++i) {
                int64_t before = ps.getCurPosn();
                coord_hv point;
                rect_hv rect;
                dcoord_hv dpoint;
                if (i % 3 == 0) ReadCoord(ps, point);
                else if (i % 3 == 1) ReadRect(ps, rect);
                else ReadCoordD(ps, dpoint);
                if (ps.getCurPosn() == before) ps.removeChar();
            }
            break;
        }
    }
    ps.displayError();
}

// The list readers that take any tokenizer (here the file form).
void Lists(Parser_hv& ps, int mode) {
    // Each array is as long as the count passed with it below, 4 or 2; raising a count without its
    // array would let a reader write past the end.
    int ints[4];
    float floats[4];
    double doubles[2];
    for (int guard = 0; guard < 200 && !ps.isAtEnd(); ++guard) {
        int64_t before = ps.getCurPosn();
        // The first byte picks the starting reader and each round moves to the next: mode 7 gives
        // cases 7, 8, 0, 1 and so on. There is no catch here, so a thrown report ends the whole
        // run in the caller.
        switch ((mode + guard) % 9) {
            case 0: ReadArray<Parser_hv, int, true, false, false, false>(ps, ints, 4); break;
            case 1: ReadArray<Parser_hv, int, true, true, false, false>(ps, ints, 4); break;
            case 2: ReadArray<Parser_hv, float, false, false, false, true>(ps, floats, 4); break;
            case 3: ReadArray<Parser_hv, float, false, false, true, true>(ps, floats, 4); break;
            case 4: ReadArray<Parser_hv, float, true, false, true, true>(ps, floats, 4); break;
            case 5: ReadArray<Parser_hv, double, true, true, false, false>(ps, doubles, 2); break;
            case 6: {
                int n = 0;
                char** strs = ReadListStrings<Parser_hv, true, true, 1, false>(ps, &n);
                for (int i = 0; i < n; ++i) delete[] strs[i];
                delete[] strs;
                break;
            }
            case 7: {
                vec_hv<char*> strs;
                ReadList<Parser_hv, char*, true, true>(ps, strs);
                for (int i = 0; i < strs.num(); ++i) delete[] strs[i];
                break;
            }
            default: {
                vec_hv<coord_hv> points;
                // The cycle of nine is odd, so the flag alternates between visits: with mode 0
                // this case comes at guard 8 with false and at guard 17 with true.
                ReadListCoords(ps, points, (guard & 1) != 0);
                break;
            }
        }
        if (ps.getCurPosn() == before) ps.removeChar();
        ps.displayError();
    }
}

// The number readers of both channel forms over the same text (no NULs).
void NumbersAgree(const std::string& text, const char* path) {
    InChannel_CString_hv mem(text.c_str(), "fuzz");
    InChannel_File_hv file(path, "rb");
    for (int i = 0; i < 200 && !mem.isAtEnd(); ++i) {
        int64_t at = mem.getCurPosn();
        // Both channels must stand at the same place at the top of each round, otherwise the
        // results below would belong to different numbers.
        if (file.getCurPosn() != at) {
            fprintf(stderr, "positions differ: %lld and %lld\n", (long long)at, (long long)file.getCurPosn());
            __builtin_trap();
        }
        bool ok1, ok2;
        double d1 = 0, d2 = 0;
        int k1 = 0, k2 = 0;
        if (i % 2 == 0) {
            ok1 = !IsError(mem.readNumber(&d1));
            ok2 = !IsError(file.readNumber(&d2));
        } else {
            ok1 = !IsError(mem.readInt(&k1));
            ok2 = !IsError(file.readInt(&k2));
        }
        int64_t e1 = mem.getCurPosn(), e2 = file.getCurPosn();
        // The doubles are compared by their bits, so a NaN equals an identical NaN, while 0.0 and
        // -0.0 differ. The pair not read in this round stays zero on both sides and compares
        // equal.
        bool same = ok1 == ok2 && e1 == e2 && memcmp(&d1, &d2, sizeof d1) == 0 && k1 == k2;
        if (!same) {
            fprintf(stderr, "the forms disagree at %lld: %d %d, ends %lld %lld, %.17g %.17g, %d %d\n", (long long)at, ok1,
                    ok2, (long long)e1, (long long)e2, d1, d2, k1, k2);
            __builtin_trap();
        }
        // After a failure both channels restart one byte past the start of the attempt, however
        // far the reader got: a failure at 10 that stopped at 14 resumes at 11. A success that
        // consumed nothing is moved on in the same way.
        if (!ok1 || e1 == at) {
            mem.gotoPosn(at + 1);
            file.gotoPosn(at + 1);
        }
        ClearErrors_ihv(*CurEnv_hv, 6, false);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_readers");
    if (!env || size == 0 || size > 8192) return 0;
    static Controls controls;
    const int mode = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    // A text marked as UTF-16 must end in a 16-bit zero, so two NULs follow.
    const std::string terminated = text + std::string(2, '\0');
    const char* bytes = terminated.c_str();
    // The low two bits choose the character table: 0 for arguments, 1 for XML, 2 and 3 for lists.
    // This agrees with the reader family in the memory form, but the descriptor form can mix them:
    // 4 reads XML tags with the argument table.
    const ParseControl& control = (mode & 3) == 1 ? controls.xml : (mode & 3) == 0 ? controls.args : controls.list;

    // The memory form.
    {
        SymbolTable_hv config;
        try {
            ReadConfigStr(config, bytes, "fuzz");
        } catch (rept_hv*) {
        }
        try {
            InChannel_CString_hv channel(bytes, "fuzz");
            // The parser is declared after its channel and so is destroyed before it. The cast
            // below is unchecked and relies on a string channel making a Parser_CString_hv.
            std::unique_ptr<Parser_hv> ps(channel.newParser(control));
            MemoryReaders(*static_cast<Parser_CString_hv*>(ps.get()), mode);
        } catch (rept_hv*) {
        }
    }

    // The file form, NULs included.
    const char* path = WriteScratchFile("fuzz_readers", text.data(), text.size());
    if (!path) return 0;
    {
        SymbolTable_hv config;
        strin_hv name(path);
        try {
            ReadConfigFile(config, name);
        } catch (rept_hv*) {
        }
    }
    try {
        InChannel_File_hv file(path, "rb");
        std::unique_ptr<Parser_hv> ps(file.newParser(control));
        Lists(*ps, mode);
    } catch (rept_hv*) {
    }
    // Through a descriptor stream, as a host hands over an open file.
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        try {
            FileSpec_hv stream(fd, NewStrCopy_hv("fuzz"), env);
            stream.readIntoString(0, 0);
            // The length is given explicitly, so the extent of the text does not depend on where a
            // zero byte stands.
            InChannel_CString_hv channel(stream.contents, stream.contentsLen, "fuzz");
            std::unique_ptr<Parser_hv> ps(channel.newParser(control));
            MemoryReaders(*static_cast<Parser_CString_hv*>(ps.get()), mode >> 2);
        } catch (rept_hv*) {
        }
        // Closed outside the try, so a thrown report still gets here, after the stream has been
        // destroyed.
        close(fd);
    }
    // The memory channel in NumbersAgree takes a C string, which ends at the first zero byte,
    // while the file would go on past it; only text without one can be compared.
    if (text.find('\0') == std::string::npos) {
        try {
            NumbersAgree(text, path);
        } catch (rept_hv*) {
        }
    }
    // The scratch file is needed by path until NumbersAgree is done, so it is removed last.
    remove(path);
    ClearErrors_ihv(*env, 6, false);
    return 0;
}
