// Parsers over given texts, for the tests of the tokenizer, parse errors, the
// text writer, the list readers and the configuration readers.  Each test
// runs in a started library with a scratch directory and begins and ends
// with an empty error list.
#pragma once
#include <memory>
#include <string>

#include "support/library_fixture.h"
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

class TokenizerTest : public FilesTest {
protected:
    int files = 0;

    // Controls: the standard classes; the list classes; classes with '/'
    // opening comments ("//" lines) and ( ) , " as punctuation; XML.
    ParseControl basic, list, comments, xml;
    std::unique_ptr<CharProps_hv[]> commentClasses, xmlClasses;

    void SetUp() override {
        FilesTest::SetUp();
        if (HasFatalFailure()) return;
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

    // A parser over `text`, in memory or (inFile) through a file holding it.
    OpenParser Open(const std::string& text, const ParseControl& control, bool inFile = false,
                    const char* name = "text") {
        OpenParser op;
        op.text = text;
        if (inFile) {
            std::string path = Path("in" + std::to_string(files++) + ".txt");
            WriteFile(path, text);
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
    static rept_hv* Find(int number) { return LatestReport(FALSE_ALERT_ERR, number); }
    void Clear() { ClearErrors_ihv(*env, XXX_ERR, false); }
};
