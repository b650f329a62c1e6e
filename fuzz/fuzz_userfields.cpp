// Feeds arbitrary text to the reader of user-field blocks (as it follows the
// word `user` in a net file), then checks that the fields it read are
// written and read back as the same fields, byte for byte and in order.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_common.h"
#include "core/errors.h"
#include "model/userfields.h"
#include "textio/FileStr.h"
#include "textio/Parser.h"
#include "textio/inchannel.h"
#include "textio/parsecontrol.h"

namespace {

// The token rules of the net text: punctuation and '//' comments.
const ParseControl& NetTextRules() {
    static CharProps_hv* classes = [] {
        CharProps_hv* t = MakeStdCharProps_hv();
        AddCharProp_hv(t, "(),=\"[]{};", PUNC_CHAR_PROP);
        AddCharProp_hv(t, "/", COMMENT_CHAR_PROP);
        return t;
    }();
    static ParseControl control = SlashCommentControl(classes, 0);
    return control;
}

// Reads a block; true when no error of severity error or worse was made.
bool ReadBlock(const std::string& text, UserFields& fields) {
    try {
        // A text marked as UTF-16 is refused by the channel itself.
        InChannel_CString_hv ch(text.c_str(), "fuzz");
        std::unique_ptr<Parser_hv> ps(ch.newParser(NetTextRules()));
        ReadUser(*ps, fields, "node", "A");
        return !(ps->kept && ps->kept != Okay_rept_hv && ps->kept->severity >= ERROR_ERR);
    } catch (rept_hv*) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_userfields");
    if (!env) return 0;
    // The in-memory reader takes a NUL-ended text: cut at the first zero byte.
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();
    UserFields fields;
    const bool ok = ReadBlock(text, fields);
    ClearErrors_ihv(*env, XXX_ERR, false);
    if (ok && fields.num() > 0) {
        FileStr out(0, (int)(size % 3 == 0 ? 0 : 20 + size % 60));
        fields.printToString(out);
        std::string written(out.start, (size_t)out.num());
        if (written.compare(0, 4, "user") != 0) abort();
        UserFields back;
        if (!ReadBlock(written.substr(4), back) || !back.same(fields)) {
            rept_hv* why = GetLatestError(NOTICE_ERR, env, nullptr, 0, NUM_DISPLAY_ERR, -1);
            if (why) fprintf(stderr, "report %d: %s\n", why->number, why->mesg ? why->mesg : "");
            fprintf(stderr, "read back differently:\n%s\n", written.c_str());
            for (const UserFields* f : {&fields, &back})
                for (int i = 0; i < f->num(); ++i)
                    fprintf(stderr, "%s field %d: name of %zu bytes, value of %d\n", f == &fields ? "read" : "back", i,
                            strlen(f->names[i]), f->values[i].num());
            abort();
        }
        ClearErrors_ihv(*env, XXX_ERR, false);
    }
    return 0;
}
