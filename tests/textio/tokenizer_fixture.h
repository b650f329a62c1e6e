// A started library, a scratch directory and parsers over given texts, for
// the tests of the tokenizer, parse errors, the text writer, the list readers
// and the configuration readers.  Each test begins and ends with an empty
// error list.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "jovira.h"
#include "core/ApiCheck.h"
#include "core/env.h"
#include "core/errors.h"
#include "textio/Parser.h"
#include "textio/inchannel.h"
#include "textio/parsecontrol.h"

// A parser with the channel and the text it reads, kept alive together.
struct OpenParser {
    std::string text;
    std::unique_ptr<InChannel_hv> channel;
    std::unique_ptr<Parser_hv> parser;

    Parser_hv& operator*() { return *parser; }
    Parser_hv* operator->() { return parser.get(); }
    Parser_CString_hv& mem() { return *static_cast<Parser_CString_hv*>(parser.get()); }
};

class TokenizerTest : public ::testing::Test {
protected:
    Enviro_hv* env = nullptr;
    std::string dir;
    int files = 0;

    // Controls: the standard classes; the list classes; classes with '/'
    // opening comments ("//" lines) and ( ) , " as punctuation; XML.
    ParseControl basic, list, comments, xml;
    std::unique_ptr<CharProps_hv[]> commentClasses, xmlClasses;

    void SetUp() override {
        env = CurEnv_hv;
        if (!env || env->stage != ENV_READY) {
            env = NewJoviraEnviron_hv(nullptr, nullptr, nullptr);
            char mesg[MESG_LEN_hv];
            ASSERT_EQ(InitJovira2_bn(env, mesg), 0) << mesg;
        }
        ClearErrors_ihv(*env, 6, false);
        char tmpl[] = "/tmp/jovira_tok_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = std::string(tmpl) + "/";

        basic.classes = BasicCharProps;
        list.classes = ListCharProps;
        commentClasses.reset(MakeStdCharProps_hv());
        AddCharProp_hv(commentClasses.get(), "(),\"", PUNC_CHAR_PROP);
        AddCharProp_hv(commentClasses.get(), "/", COMMENT_CHAR_PROP);
        comments.classes = commentClasses.get();
        comments.lineComment[0] = '/';
        comments.lineComment[1] = '/';
        xmlClasses.reset(MakeXMLCharProps());
        xml.classes = xmlClasses.get();
        xml.xmlComments = true;
        xml.xmlEntities = true;
    }
    void TearDown() override {
        ClearErrors_ihv(*env, 6, false);
        std::string cmd = "rm -rf '" + dir + "'";
        if (!dir.empty()) (void)!system(cmd.c_str());
    }

    // A parser over `text`, in memory or (inFile) through a file holding it.
    OpenParser Open(const std::string& text, const ParseControl& control, bool inFile = false,
                    const char* name = "text") {
        OpenParser op;
        op.text = text;
        if (inFile) {
            std::string path = dir + "in" + std::to_string(files++) + ".txt";
            FILE* f = fopen(path.c_str(), "wb");
            EXPECT_NE(f, nullptr);
            if (f) {
                fwrite(text.data(), 1, text.size(), f);
                fclose(f);
            }
            op.channel.reset(new InChannel_File_hv(path.c_str(), "rb"));
        } else {
            op.channel.reset(new InChannel_CString_hv(op.text.c_str(), name));
        }
        op.parser.reset(op.channel->newParser(control));
        return op;
    }

    // Pending reports of the calling thread with this number.
    int Count(int number) const {
        int n = 0;
        for (rept_hv* r = GetNextError(1, env, nullptr, 0, 4, number); r; r = GetNextError(1, env, r, 0, 4, number))
            ++n;
        return n;
    }
    // The latest pending report with this number, or null.
    rept_hv* Find(int number) const { return GetLatestError(1, env, nullptr, 0, 4, number); }
    // The number of the latest pending report of any severity, or 0.
    int LastNumber() const {
        rept_hv* r = GetLatestError(1, env, nullptr, 0, 4, -1);
        return r ? r->number : 0;
    }
    static std::string Mesg(const rept_hv* r) { return r && r->mesg ? r->mesg : ""; }
    void Clear() { ClearErrors_ihv(*env, 6, false); }
};
