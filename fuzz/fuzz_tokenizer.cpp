// Feeds arbitrary bytes to the tokenizer in both forms under several rule
// sets (plain, list, equation, knowledge-base and XML classes; comments of
// every kind, quoted texts, numbers, booleans, skipping), and to the list,
// threshold, pasted-table, configuration, argument and XML-tag readers.
// The first byte picks the rule set and how the rest is read.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_common.h"
#include "core/errors.h"
#include "foundation/geometry.h"
#include "foundation/strin.h"
#include "textio/FileStr.h"
#include "textio/Parser.h"
#include "textio/config.h"
#include "textio/inchannel.h"
#include "textio/listread.h"
#include "textio/parsecontrol.h"

namespace {

// Holds the rule sets built here, made once and then only read. The two class tables belong to the
// unique_ptrs while `comments` and `xml` keep plain pointers into them, so a Controls must outlive
// any parser made from its rules.
struct Controls {
    ParseControl basic, list, comments, xml;
    std::unique_ptr<CharProps_hv[]> commentClasses, xmlClasses;
    Controls() {
        basic.classes = BasicCharProps;
        basic.boolLeniency = 2;
        list.classes = ListCharProps;
        list.listStrictness = 2;
        list.boolLeniency = 1;
        commentClasses.reset(MakeStdCharProps_hv());
        AddCharProp_hv(commentClasses.get(), "(),=\"[]{};", PUNC_CHAR_PROP);
        AddCharProp_hv(commentClasses.get(), "/#", COMMENT_CHAR_PROP);
        comments.classes = commentClasses.get();
        comments.lineComment[0] = '#';   // a one-character opener
        xmlClasses.reset(MakeXMLCharProps());
        xml.classes = xmlClasses.get();
        xml.xmlComments = true;
        xml.xmlEntities = true;
    }
    // Takes any non-negative number; the equation and knowledge-base rules are the library's
    // shared ones, returned by reference like the rest. For example 68 gives 68 % 6 = 2, the
    // equation rules.
    const ParseControl& pick(int k) const {
        switch (k % 6) {
            case 0: return basic;
            case 1: return list;
            case 2: return *EqnParseControl;
            case 3: return *KBCParseControl;
            case 4: return comments;
            default: return xml;
        }
    }
};

// Reads everything with the general operations, with bounded work.
void Tokenize(Parser_hv& ps, int mode) {
    // The calls below are given 31, one less than the buffer holds, which leaves a byte for a
    // terminator.
    char buf[32];
    strin_hv s;
    for (int guard = 0; guard < 4000 && !ps.isAtEnd(); ++guard) {
        int64_t before = ps.getCurPosn();
        // The input sets the first operation and each step moves on to the next, so a long text
        // meets them all: mode 5 starts with readInt, then skipStatement, and so on round the
        // eleven.
        switch ((mode + guard) % 11) {
            case 0: ps.readToken(buf, 31); break;
            case 1: ps.readTokenPunc(buf, 31); break;
            case 2: ps.readString(s); break;
            case 3: delete[] ps.readString(); break;
            case 4: ps.readNumber(); break;
            case 5: ps.readInt(); break;
            case 6: ps.skipStatement(); ps.readPunc(); break;
            case 7: ps.skipStructure('(', ')', false); break;
            case 8: ps.readOperator(buf, 31); break;
            case 9: ps.readToChar(";\n", buf, 31, nullptr); break;
            default:
                // Caught here so that the loop goes on; a report thrown by another operation
                // leaves Tokenize and ends the pass.
                try {
                    ps.readBool3();
                } catch (rept_hv*) {
                }
                break;
        }
        // An operation that consumed nothing would leave the next one at the same place, so one
        // character is dropped to keep the loop moving.
        if (ps.getCurPosn() == before) ps.removeChar();
        int col = 0;
        ps.getLineNum(-1, &col);
        ps.displayError();
    }
    ps.checkError();
    ps.displayError();
}

// Works like Tokenize, but rotates through five list readers and stops after 200 steps. The arrays
// hold four elements, the same count the readers are given.
void Lists(Parser_hv& ps, int mode) {
    int ints[4];
    float floats[4];
    for (int guard = 0; guard < 200 && !ps.isAtEnd(); ++guard) {
        int64_t before = ps.getCurPosn();
        switch ((mode + guard) % 5) {
            case 0: ReadArray<Parser_hv, int, true, false, false, false>(ps, ints, 4); break;
            case 1: ReadArray<Parser_hv, float, false, false, false, true>(ps, floats, 4); break;
            case 2: {
                // Starts at zero so that the freeing loop does nothing if no count is set; the
                // strings and the array holding them are freed separately.
                int n = 0;
                char** strs = ReadListStrings<Parser_hv, true, true, 1, false>(ps, &n);
                for (int i = 0; i < n; ++i) delete[] strs[i];
                delete[] strs;
                break;
            }
            case 3: {
                vec_hv<coord_hv> points;
                ReadListCoords(ps, points, true);
                break;
            }
            default: {
                rect_hv r;
                ReadRect(ps, r);
                break;
            }
        }
        if (ps.getCurPosn() == before) ps.removeChar();
        ps.displayError();
    }
}

// The caller passes the first byte shifted right by two, so bits 2 and 3 choose here: 0 reads
// number lists, 1 reads arguments, and both 2 and 3 read XML tags.
void MemoryReaders(Parser_CString_hv& ps, int mode) {
    switch (mode % 4) {
        case 0: {
            int n = 0;
            delete[] ReadListDoubles<Parser_CString_hv, true, false>(ps, &n);
            delete[] ReadListFloats<Parser_CString_hv, true, false>(ps, &n);
            break;
        }
        case 1: {
            SymbolTable_hv table;
            for (int i = 0; i < 50 && !ps.isAtEnd(); ++i) {
                int64_t before = ps.getCurPosn();
                ReadArgs(ps, table, i % 2 == 0);
                if (ps.getCurPosn() == before) ps.removeChar();
            }
            break;
        }
        default: {
            strin_hv name, attr, value;
            ReadXMLVersion(ps);
            for (int i = 0; i < 200 && !ps.isAtEnd(); ++i) {
                int64_t before = ps.getCurPosn();
                // The handler is inside the loop, so a malformed tag costs one step and not the
                // rest of the text. Two element tags are tried for each closing tag.
                try {
                    if (i % 3 == 2) ReadClosingTag(ps, name);
                    else ReadElementTag(ps, name, attr, value);
                } catch (rept_hv*) {
                }
                if (ps.getCurPosn() == before) ps.removeChar();
            }
            // The parser outlives the strings declared in this case, so its field is cleared
            // before they are destroyed.
            ps.field = nullptr;
            break;
        }
    }
}

}  // namespace

// The choices share bits of the first byte, so changing one often changes others. Byte 0x65 (101)
// takes the XML rules (101 % 6 = 5), Lists (0x40 set), the argument reader (101 >> 2 = 25, 25 % 4
// = 1) and the file form (0x20 set).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_tokenizer");
    if (!env || size == 0) return 0;
    static Controls controls;
    const int mode = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    // Ends at the first NUL for the in-memory readers; a text marked as
    // UTF-16 must end in a 16-bit zero, so two more NULs follow.
    const std::string terminated = text + std::string(2, '\0');
    const char* bytes = terminated.c_str();
    const ParseControl& control = controls.pick(mode);

    try {
        InChannel_CString_hv channel(bytes, "fuzz");
        {
            // Each parser has its own block, so it is gone before the next is made and before the
            // channel it reads from.
            std::unique_ptr<Parser_hv> ps(channel.newParser(control));
            if (mode & 0x40) Lists(*ps, mode);
            else Tokenize(*ps, mode);
        }
        {
            std::unique_ptr<Parser_hv> ps(channel.newParser(control));
            try {
                // The cast is unchecked: it relies on an in-memory channel making a
                // Parser_CString_hv, so a file channel's parser must not be passed here.
                MemoryReaders(*static_cast<Parser_CString_hv*>(ps.get()), mode >> 2);
            } catch (rept_hv*) {
            }
        }
    } catch (rept_hv*) {
    }

    // The plain-text readers.
    {
        double* values = nullptr;
        int n = 0;
        // The array is taken over only when the call returns no report.
        if (!ReadListThresholds_hv(&values, &n, bytes)) delete[] values;
        vec_hv<float> table;
        coord_hv dims;
        Read2DArrayFloats(table, dims, bytes, (mode & 1) != 0);
        vec_hv<float> pasted;
        int cols = 0;
        // The dimensions run from 1 to 5 and 1 to 3, so neither is zero. `pasted` then goes on to
        // PasteVectorFloats with its contents, where the count may be 0 to 16.
        Paste2DArrayFloats(pasted, cols, bytes, coord_hv(1 + mode % 5, 1 + mode % 3), (mode & 2) != 0, (mode & 4) != 0);
        PasteVectorFloats(pasted, bytes, mode % 17, (mode & 8) != 0);
        SymbolTable_hv config;
        try {
            ReadConfigStr(config, bytes, "fuzz");
        } catch (rept_hv*) {
        }
    }

    // The same bytes written quoted read back as themselves.
    {
        // The second argument is 0 or from 8 to 97. No handler surrounds this block, so a report
        // thrown while writing or reading back ends the run as a failure.
        FileStr fs(0, (mode & 0x80) ? 0 : 8 + mode % 90, StrTabs_hv - (mode % 3));
        fs.addData(text.data(), (int)text.size(), true);
        // `start` may be null when nothing was written, and a std::string must not be built from a
        // null pointer.
        std::string written(fs.start ? fs.start : "", (size_t)fs.num());
        InChannel_CString_hv channel(written.c_str(), "written");
        // The remainder by 4 keeps to the first four rule sets, leaving out the comment and XML
        // ones.
        std::unique_ptr<Parser_hv> ps(channel.newParser(controls.pick(mode % 4)));
        strin_hv back;
        ps->readString(back);
        // A text beginning FE FF, the big-endian UTF-16 mark, is still written and read but not
        // compared. For the others the length must match first, and memcmp is skipped when nothing
        // came back.
        bool fixedOrder = text.size() >= 2 && (unsigned char)text[0] == 0xFE && (unsigned char)text[1] == 0xFF;
        if (!fixedOrder && (back.num() != (int)text.size() || (back.num() && memcmp(back.start, text.data(), text.size()) != 0))) {
            fprintf(stderr, "round trip failed\n");
            __builtin_trap();
        }
    }

    // The file form over the whole input, NULs included.
    if ((mode & 0x20) != 0) {
        if (const char* path = WriteScratchFile("fuzz_tokenizer", text.data(), text.size())) {
            try {
                InChannel_File_hv file(path, "rb");
                // Declared after the channel, so destroyed before it; both are gone when the try
                // block ends, even by a throw, and only then is the scratch file removed.
                std::unique_ptr<Parser_hv> ps(file.newParser(control));
                if (mode & 0x40) Lists(*ps, mode);
                else Tokenize(*ps, mode);
            } catch (rept_hv*) {
            }
            remove(path);
        }
    }
    ClearErrors_ihv(*env, 6, false);
    return 0;
}
