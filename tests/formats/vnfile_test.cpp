// The visual section of text net files: what the writer writes for a
// drawing, what the reader makes of each statement (faulty ones too), and
// drawings that survive writing, reading and writing again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "netfile_fixture.h"
#include "support/net_text.h"
#include "core/questions.h"
#include "formats/netread.h"
#include "model/bnode.h"
#include "textio/inchannel.h"
#include "visual/vnet.h"

namespace {

// Builds a small drawing in one net, parses net text into a second one and compares what the two
// write. BuildDrawing fills a, b and vn inside net; Read parses a text into read and replaces the
// net held there, so pointers into an earlier read net are dead after the next call. Node searches
// read and not net. Reports are cleared at the start of each Read, which lets a test take whatever
// it finds afterwards as the outcome of the last reading.
class VisualFileTest : public NetFileTest {
public:
    // Owns the net parsed last; null before the first Read and after a reading that gives no net.
    // The pointers below belong to the other net, the one the drawing is built in.
    std::unique_ptr<Bnet_bn> read;
    Bnode_bn* a = nullptr;
    Bnode_bn* b = nullptr;
    Vnet_hv* vn = nullptr;

    // A and B (B a parent of A) drawn by the visual net V1, which has the
    // defaults of a new visual net except that it forces no display form,
    // has no default one and shows no link strengths; A stands at (100, 50)
    // with a bent link from B, B is not placed.
    void BuildDrawing() {
        a = net->newNode("A", 2);
        b = net->newNode("B", 2);
        Link(b, a);
        // Attached to the net by linkWithReal on the next line; no test deletes it.
        vn = new Vnet_hv(nullptr, NewStrCopy_hv("V1"));
        vn->linkWithReal(nullptr, *net);
        vn->dispForm = DEFAULT_NODEDISP;
        vn->showLinkStrengths = 0;
        // The first three colour bytes are red, green and blue, so this style is written as
        // 0x00ff0000. The fourth byte is not part of that number: a value below 2 there marks a
        // disabled style, and 255 an enabled one.
        NodesetStyle red;
        red.color[0] = 255;
        red.color[3] = 255;
        std::strcpy(red.name, "Sensors");
        // Goes behind the built-in styles, which BuiltinStyleLines relies on: it stops at the
        // first style that is not built in.
        vn->nodesetStyles.add(red);
        // A is added before B, and the writer test expects this order back as height 1 for A and
        // height 2 for B.
        GetOrMakeVnode(a, vn, coord_hv(100, 50));
        GetOrMakeVnode(b, vn, coord_hv(-1, -1));
        Vnode_hv* va = GetVnode(a, vn);
        // Entry 0 stands for the first parent, here B. The text counts links from 1, so this one
        // is written as "link 1".
        va->links.add(VnLink_hv{});
        va->links[0].path.add(coord_hv(10, 20));
        va->links[0].path.add(coord_hv(60, 80));
        // Done after the building steps, with the value of the empty net. The block compared in
        // the writer test goes straight from autoupdate to the visual block, with no line for a
        // change time between them.
        net->docn.whenchanged = EmptyNet_bn->docn.whenchanged;
    }
    // Parses the text from memory into read and returns a borrowed pointer, null if no net came
    // out. The new net is parsed before reset deletes the old one, so both exist for a moment. The
    // length is passed explicitly, so it does not have to be found from the bytes of the text.
    Bnet_bn* Read(const std::string& text) {
        // Without this, reports of an earlier reading would still be there and the checks for "no
        // report" would fail in tests that read several texts in a loop.
        ClearErrors_ihv(*env, XXX_ERR, false);
        InChannel_CString_hv ch(text.c_str(), (int64_t)text.size(), "test.dne");
        BNParseControl control;
        read.reset(ParseBnetFile(ch, control, env));
        return read.get();
    }
    // Finds a node of the net read last by its exact name, case included; null if there is none.
    // Needs a successful Read first, as read is used unchecked.
    Bnode_bn* Node(const char* name) {
        for (Bnode_bn* n : read->nodes)
            if (std::strcmp(n->getName(), name) == 0) return n;
        return nullptr;
    }
    // The number of pending reports of that number.
    static int Count(int number) {
        int n = 0;
        // A null start gives the latest matching report; each one found is then handed back as the
        // start for the next, until null ends the count. The environment comes from CurEnv_hv
        // because a static method cannot reach the fixture's env.
        for (rept_hv* r = GetLatestError(FALSE_ALERT_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, number); r;
             r = GetLatestError(FALSE_ALERT_ERR, CurEnv_hv, r, 0, NUM_DISPLAY_ERR, number))
            ++n;
        return n;
    }
    // Prints one visual net alone, without the net file around it, so that a test can pass its own
    // print control.
    static std::string Printed(const Vnet_hv& v, bool inNet, const PrintControl_vn_hv& ctl) {
        FileStr t(0, 100);
        t.closeIndent = true;
        PrintVnet(v, t, inNet, ctl);
        // The buffer pointer is checked because a std::string must not be built from null; the
        // length comes from num() and not from a terminator.
        return std::string(t.start ? t.start : "", (size_t)t.num());
    }
    // The keywords of the lines "keyword = value;" of a text.
    static std::set<std::string> Keywords(const std::string& text) {
        std::set<std::string> words;
        size_t at = 0;
        while (at < text.size()) {
            const size_t end = text.find('\n', at);
            const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            // Skips only the tabs of the indentation, so nested fields count in the same way as
            // outer ones.
            const size_t first = line.find_first_not_of('\t');
            const size_t eq = line.find(" = ");
            // The first space after the indentation must be the one before "=". For
            // "\tnodelabeling = TITLE;" first is 1 and eq is 13, which gives "nodelabeling". A
            // line such as "\tNodeSet Sensors {Color = 0x00ff0000;};" has an earlier space, after
            // NodeSet, and is passed over.
            if (first != std::string::npos && eq != std::string::npos && line.find(' ', first) == eq)
                words.insert(line.substr(first, eq - first));
            // Tested after the line was handled, so a last line without a newline still counts.
            if (end == std::string::npos) break;
            at = end + 1;
        }
        return words;
    }
};

// The lines of the built-in styles at the front of the visual net's list.
std::string BuiltinStyleLines(const Vnet_hv& vn) {
    // The lines are made from the style list itself, so the expected text follows the built-in
    // names and colours instead of repeating them here.
    std::string lines;
    for (const NodesetStyle& st : vn.nodesetStyles) {
        if (!st.builtin) break;
        EXPECT_NE(GetDefaultNodesetStyle(st.name), nullptr) << st.name;
        char line[128];
        // Follows the writer's form: "Disabled = 1; " appears only for a fourth byte below 2, and
        // the other three bytes become the hex digits, so (255, 0, 0) gives 0x00ff0000.
        std::snprintf(line, sizeof line, "\tNodeSet %s {BuiltIn = 1; %sColor = 0x00%02x%02x%02x;};\n", st.name,
                      st.color[3] < 2 ? "Disabled = 1; " : "", st.color[0], st.color[1], st.color[2]);
        lines += line;
    }
    return lines;
}

// Compares whole blocks as single strings, so the order of the fields, the indentation and the
// absence of other fields in between are all checked together.
TEST_F(VisualFileTest, TheWriterWritesTheDrawingInItsBlocks) {
    BuildDrawing();
    // Makes sure that "Sensors" is the only style beyond the default ones; it is the one style
    // line spelled out by hand below.
    ASSERT_EQ(vn->nodesetStyles.num(), DefaultNodesetStyles.num() + 1);
    const std::string text = Text(*net);
    const std::string netBlock = "bnet Weather {\nautoupdate = TRUE;\n\n"
                                 "visual V1 {\n"
                                 "\tnodelabeling = TITLE;\n"
                                 "\tNodeMaxNumEntries = 50;\n"
                                 "\tnodefont = font {shape= \"Arial\"; size= 10;};\n"
                                 "\tlinkfont = font {shape= \"Arial\"; size= 9;};\n"
                                 "\tresolution = 72;\n"
                                 "\tdrawingbounds = (1080, 720);\n"
                                 "\tshowpagebreaks = FALSE;\n"
                                 "\tusegrid = TRUE;\n"
                                 "\tgridspace = (6, 6);\n" +
                                 BuiltinStyleLines(*vn) +
                                 "\tNodeSet Sensors {Color = 0x00ff0000;};\n"
                                 "\tPrinterSetting A {\n"
                                 "\t\tmargins = (1270, 1270, 1270, 1270);\n"
                                 "\t\t};\n"
                                 "\t};\n\nnode A {\n";
    // The string runs on to the head of node A, which also fixes that the visual block comes
    // before the nodes and that nothing stands between them.
    EXPECT_NE(text.find(netBlock), std::string::npos) << text;
    // Ends with the closing brace of the node, so the visual block must be the last thing in the
    // node's own block.
    EXPECT_NE(text.find("\tvisual V1 {\n"
                        "\t\tcenter = (100, 50);\n"
                        "\t\theight = 1;\n"
                        "\t\tlink 1 {\n"
                        "\t\t\tpath = ((10, 20), (60, 80));\n"
                        "\t\t\t};\n"
                        "\t\t};\n"
                        "\t};\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\tvisual V1 {\n\t\tcenter = (-1, -1);\n\t\theight = 2;\n\t\t};\n\t};\n"), std::string::npos)
        << "an unplaced node\n" << text;
    // The "Vnet" form belongs to visual nets with visatend set, and this one has it off.
    EXPECT_EQ(text.find("Vnet"), std::string::npos);
}

// Prints the same visual net with and without print_defaults and compares the keywords, not the
// values. The difference must match exactly, so a field that newly becomes optional, or stops
// being so, shows up here.
TEST_F(VisualFileTest, DefaultsAreWrittenOnlyWhenAsked) {
    BuildDrawing();
    // A copy, so that switching print_defaults on does not alter the shared default control for
    // other tests.
    PrintControl_vn_hv ctl = *DefaultVnPrintControl_hv;
    const std::set<std::string> plain = Keywords(Printed(*vn, true, ctl));
    ctl.print_defaults = true;
    const std::set<std::string> all = Keywords(Printed(*vn, true, ctl));
    std::set<std::string> added;
    for (const std::string& w : all)
        if (!plain.count(w)) added.insert(w);
    EXPECT_EQ(added, (std::set<std::string>{"dispform", "defdispform", "hidelinks", "ShowLinkStrengths", "linkjoin",
                                            "scrollposn", "magnification"}));
    // The default straight link and a link with nothing to write: no sub-block.
    Vnode_hv* va = GetVnode(a, vn);
    // The link entry stays in the list with an empty path; the sub-block must vanish all the same.
    va->links[0].path.clear();
    EXPECT_EQ(Text(*net).find("link 1"), std::string::npos);
}

// With visatend set the drawing leaves both the net block and the node blocks and moves into one
// "Vnet" block behind the net, which then holds a node block for each drawn node.
TEST_F(VisualFileTest, AVisualNetKeptForTheEndIsWrittenAfterTheNet) {
    BuildDrawing();
    vn->visatend = true;
    const std::string text = Text(*net);
    // Only the brace that closes the net stands at the start of a line; those of the inner blocks
    // are indented, so the first match is the end of the net.
    const size_t close = text.find("\n};\n");
    ASSERT_NE(close, std::string::npos);
    EXPECT_EQ(text.find("visual V1"), std::string::npos) << text;
    // The matched "\n};\n" is four characters long, so the tail starts right behind it, with the
    // blank line before "Vnet".
    const std::string tail = text.substr(close + 4);
    // rfind with position 0 can match only at the very start, which makes this a test for a
    // prefix.
    EXPECT_EQ(tail.rfind("\nVnet V1 {\n\trealnet = Weather;\n\tnodelabeling = TITLE;\n", 0), 0u) << tail;
    EXPECT_NE(tail.find("\n\tnode A {\n\t\tcenter = (100, 50);\n\t\tlink 1 {\n"), std::string::npos) << tail;
    EXPECT_NE(tail.find("\n\tnode B {\n\t\tcenter = (-1, -1);\n\t\t};\n"), std::string::npos) << tail;
    // In this form the order of the node blocks stands for the stacking, so no height is written.
    EXPECT_EQ(tail.find("height"), std::string::npos) << tail;
    // The tail begins with a newline and has "Vnet" at index 1; searching from 2 skips that one
    // and finds only a second block.
    EXPECT_EQ(tail.find("Vnet", 2), std::string::npos) << "written once\n" << tail;
}

// A visual net kept for the end of the file reads back from its "Vnet"
// block as a visual net kept for the end, with its nodes in their order
// (their stacking) and places, and writes the same text; beside a visual
// net of the net block, both keep their order.  A reading that leaves out
// drawings leaves it out too.
TEST_F(VisualFileTest, AVisualNetKeptForTheEndReadsBackToTheSameText) {
    BuildDrawing();
    vn->visatend = true;
    GetVnode(b, vn)->centre = coord_hv(300, 200);
    // Puts A last in the list of drawn nodes, the reverse of the order they were added in. A
    // reader that merely kept the order of the net's nodes would fail the checks below.
    MoveNodesToFront(Vnodes_hv(List({a}), vn), false);   // A above B
    for (bool both : {false, true}) {
        SCOPED_TRACE(both ? "with a visual net in the net block" : "alone");
        if (both) {
            // Kept first in the list: the block at the end still comes last.
            Vnet_hv* front = new Vnet_hv(nullptr, NewStrCopy_hv("V0"));
            front->linkWithReal(nullptr, *net);
            GetOrMakeVnode(b, front, coord_hv(40, 40));
            // The new visual net was appended at index 1; the swap brings V0 to the front and
            // leaves V1, the one for the end, behind it.
            std::swap(net->vnets[0], net->vnets[1]);
        }
        const std::string first = Text(*net);
        ASSERT_NE(first.find("\nVnet V1 {\n"), std::string::npos) << first;
        ASSERT_NE(Read(first), nullptr);
        // Asks for the least severe reports too, so not even a warning may come from text the
        // writer produced.
        EXPECT_EQ(LastReportNumber(), 0) << Mesg(LatestReport(FALSE_ALERT_ERR));
        ASSERT_EQ(read->vnets.num(), both ? 2 : 1);
        // Looked up by name, since V1 is at index 0 in the first pass and at index 1 in the
        // second.
        const Vnet_hv* end = FindVnetByName(*read, "V1");
        ASSERT_NE(end, nullptr);
        EXPECT_TRUE(end->visatend);
        EXPECT_TRUE(end->saveDisplay);
        ASSERT_EQ(end->vnodes.num(), 2);
        EXPECT_EQ(end->vnodes[0]->node, Node("B"));
        EXPECT_EQ(end->vnodes[1]->node, Node("A"));
        // The text holds no heights here, so the reader must have derived them from the order of
        // the node blocks.
        EXPECT_LT(end->vnodes[0]->height, end->vnodes[1]->height);
        EXPECT_EQ(end->vnodes[0]->centre, coord_hv(300, 200));
        const Vnode_hv* ra = end->vnodes[1];
        ASSERT_EQ(ra->links.num(), 1);
        EXPECT_EQ(ra->links[0].path[1], coord_hv(60, 80));
        if (both) {
            const Vnet_hv* inNet = FindVnetByName(*read, "V0");
            ASSERT_NE(inNet, nullptr);
            EXPECT_FALSE(inNet->visatend);
            EXPECT_EQ(GetVnode(Node("B"), inNet)->centre, coord_hv(40, 40));
        }
        EXPECT_EQ(Text(*read), first);
        // Without drawings the blocks are passed over, and none is written.
        ClearErrors_ihv(*env, XXX_ERR, false);
        InChannel_CString_hv ch(first.c_str(), (int64_t)first.size(), "test.dne");
        BNParseControl control;
        // Read offers no way to set this, so its steps are repeated by hand. The reset below
        // deletes the net that end and ra point into; they must not be used after it.
        control.skip_visual = true;
        read.reset(ParseBnetFile(ch, control, env));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(LastReportNumber(), 0) << Mesg(LatestReport(FALSE_ALERT_ERR));
        EXPECT_EQ(read->vnets.num(), 0);
        EXPECT_EQ(Text(*read).find("Vnet"), std::string::npos);
    }
}

// Through the exported reader: the drawing kept for the end is the net's
// drawing; a node moved in it and the move undone give back the same text.
TEST_F(VisualFileTest, AVisualNetKeptForTheEndIsEditedAndUndone) {
    BuildDrawing();
    vn->visatend = true;
    const std::string first = Text(*net);
    stream_hv* in = NewMemoryStream_hv("end.dne", env, nullptr);
    // The stream has to be filled before the reader is given it, and it is deleted once the net
    // exists.
    SetStreamContents_hv(in, first.c_str(), (long long)first.size(), true);
    net_bn* back = ReadNet_bn(in, 0x10 /* NO_WINDOW: keep the drawing */);
    DeleteStream_hv(in);
    ASSERT_NE(back, nullptr) << LastErrorMesg();
    // The undo is later compared with this text and not with first, so that both sides come from
    // the same exported writer.
    const std::string text = WrittenNetText(env, back);
    EXPECT_NE(text.find("\nVnet V1 {\n\trealnet = Weather;\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("visual V1"), std::string::npos) << text;
    // Undo has to be allowed before the move, or there would be no recorded step to take back.
    SetNetNumUndos_bn(back, 100, -1, nullptr);
    SetNodeVisPosition_bn(GetNodeNamed_bn("A", back), nullptr, 400, 300);
    ASSERT_EQ(LastErrorNumber(), 0) << LastErrorMesg();
    const std::string moved = WrittenNetText(env, back);
    EXPECT_NE(moved.find("\tnode A {\n\t\tcenter = (400, 300);"), std::string::npos) << moved;
    EXPECT_EQ(UndoNetLastOper_bn(back, -1), 0);
    EXPECT_EQ(WrittenNetText(env, back), text);
    // This net is not held by read, so the test deletes it itself.
    DeleteNet_bn(back);
}

// A visual net not marked for saving is saved when the user says so: yes at
// first, then the last answer given.
TEST_F(VisualFileTest, TheQuestionWhetherToSaveTheDrawingRemembersItsAnswer) {
    BuildDrawing();
    BNPrintControl_bn control = DefaultPrintBN_bn;
    // With forcing off, the saveDisplay mark of the visual net and the answer to the question
    // decide whether the drawing is written.
    control.visual_forced = false;
    // Writing can change the drawing: a "yes" sets vn->saveDisplay, as checked below. Each call
    // may therefore affect the next one.
    auto written = [&] {
        FileStr t(0, control.line_width);
        CreateNetFile(t, *net, control);
        return std::string(t.start, (size_t)t.num());
    };
    auto answer = [&](const char* text) {
        FILE* in = std::tmpfile();
        std::fputs(text, in);
        // The file was just written, so its position is at the end; without going back to the
        // start the question would read no answer.
        std::rewind(in);
        env->userInputMode = 1;
        SetQuestionInput_hv(in);
        // An earlier "yes" leaves the mark set, and a marked drawing is written without a
        // question, so it is cleared before each answer.
        vn->saveDisplay = false;
        const std::string t = written();
        // The input is detached before the file is closed, so that no later question reads from a
        // closed file.
        SetQuestionInput_hv(nullptr);
        env->userInputMode = 0;
        std::fclose(in);
        return t;
    };
    // Nobody is asked in this state, as userInputMode is off; the initial answer "yes" applies.
    vn->saveDisplay = false;
    EXPECT_NE(written().find("visual V1"), std::string::npos) << "yes at first";
    EXPECT_TRUE(vn->saveDisplay);
    std::string t = answer("n\n");
    EXPECT_EQ(t.find("visual V1"), std::string::npos) << "neither in the net block nor in the node blocks";
    EXPECT_FALSE(vn->saveDisplay);
    // No input is set and the mark is still false, so only the remembered "no" can keep the
    // drawing out.
    EXPECT_EQ(written().find("visual V1"), std::string::npos) << "the last answer";
    t = answer("y\n");
    EXPECT_NE(t.find("visual V1"), std::string::npos);
    // The "yes" just given has set the mark; clearing it makes this last check depend on the
    // remembered answer alone.
    vn->saveDisplay = false;
    EXPECT_NE(written().find("visual V1"), std::string::npos) << "the last answer";
}

// Every field the writer writes reads back to the same value: a drawing
// with none at its default is written, read and written again identically.
TEST_F(VisualFileTest, ADrawingReadsBackToTheSameText) {
    BuildDrawing();
    vn->forcedForm = ICON_NODEDISP;
    vn->dispForm = BELIEFLINE_NODEDISP;
    vn->labeling = LABEL_NAME_TITLE;
    vn->maxStates = 7;
    vn->nodeFont.setName("Times New Roman");
    vn->nodeFont.size = 12;
    vn->linkFont.size = 8;
    vn->hideLinks = 1;
    vn->showLinkStrengths = 1;
    vn->linkjoin = 2;
    vn->windowposn = rect_hv(1, 2, 300, 400);
    vn->scrollposn = coord_hv(5, 6);
    vn->CommentShowing = true;
    vn->CommentWindowPosn = rect_hv(7, 8, 90, 100);
    // The fractions used here, such as 96.125, 0.0625 and 12345.5, are exact in binary, so the
    // values read back can be compared with EXPECT_EQ without a tolerance.
    vn->resolution = 96.125;
    vn->magnification = 1.5;
    vn->bounds = rect_hv(0, 0, 2000, 1500);
    vn->showpagebreaks = true;
    vn->gridSnap = false;
    vn->gridH = 0.0625;
    vn->gridV = 12345.5;
    // Turns a built-in style into a disabled one, so that the "Disabled" form of the style line is
    // read back too.
    vn->nodesetStyles[0].color[3] = 1;
    vn->PrinterSetting = new PrinterSettings_hv;
    vn->PrinterSetting->landscape = true;
    vn->PrinterSetting->margins = rect_hv(1, 2, 3, 4);
    vn->PrinterSetting->PagesHorizontal = 2;
    vn->PrinterSetting->PagesVertical = 3.5;
    vn->PrinterSetting->magnify = 0.25;
    Vnode_hv* vb = GetVnode(b, vn);
    // B gets a place here; with the (-1, -1) from BuildDrawing it would still count as unplaced.
    vb->centre = coord_hv(300, 200);
    vb->size = coord_hv(40, 30);
    vb->size_fixed = true;
    vb->dispForm = SHAPE_NODEDISP;
    vb->font.setName("Courier");
    vb->font.size = 11;
    vb->maxStates = 4;
    vb->hidden = true;
    const std::string first = Text(*net);
    ASSERT_NE(Read(first), nullptr);
    EXPECT_EQ(LastErrorMesg(), "");
    EXPECT_EQ(Text(*read), first);
    ASSERT_EQ(read->vnets.num(), 1);
    // Equal texts alone would not show a field that neither text contains, so some of the values
    // set above are also checked in the net read.
    const Vnet_hv& r = *read->vnets[0];
    EXPECT_STREQ(r.nodeFont.name, "Times New Roman");
    EXPECT_EQ(r.gridV, 12345.5);
    EXPECT_EQ(r.resolution, 96.125);
    ASSERT_NE(r.PrinterSetting, nullptr);
    EXPECT_EQ(r.PrinterSetting->magnify, 0.25);
    const Vnode_hv* rb = GetVnode(Node("B"), read->vnets[0]);
    ASSERT_NE(rb, nullptr);
    EXPECT_TRUE(rb->hidden);
    EXPECT_EQ(rb->size, coord_hv(40, 30));
    const Vnode_hv* ra = GetVnode(Node("A"), read->vnets[0]);
    ASSERT_NE(ra, nullptr);
    ASSERT_EQ(ra->links.num(), 1);
    EXPECT_EQ(ra->links[0].path.num(), 2);
    EXPECT_EQ(ra->links[0].path[1], coord_hv(60, 80));
}

// The fields the writer leaves out at their defaults read back as those
// defaults, not as a new visual net's (which shows link strengths and
// has a default display form).
TEST_F(VisualFileTest, FieldsLeftOutReadBackAsTheWritersDefaults) {
    BuildDrawing();
    const std::string first = Text(*net);
    // These two checks make sure that the fields really are missing from the text; otherwise the
    // values read below would say nothing about defaults.
    EXPECT_EQ(first.find("ShowLinkStrengths"), std::string::npos);
    EXPECT_EQ(first.find("defdispform"), std::string::npos);
    ASSERT_NE(Read(first), nullptr);
    ASSERT_EQ(read->vnets.num(), 1);
    EXPECT_EQ(read->vnets[0]->showLinkStrengths, 0);
    EXPECT_EQ(read->vnets[0]->dispForm, DEFAULT_NODEDISP);
    EXPECT_EQ(Text(*read), first);
}

// Two parents of two states each for the node C used below. With them, link numbers 1 and 2 are
// valid, while 0 and 3 are faults.
const char* const kTwoParents =
    "node P {discrete = TRUE; states = (p0, p1); kind = NATURE; parents = (); probs = (0.5, 0.5);};\n"
    "node Q {discrete = TRUE; states = (q0, q1); kind = NATURE; parents = (); probs = (0.5, 0.5);};\n";

// Puts the first argument, as it stands, into the block of V1, which comes before every node, and
// the second into the visual block of node C. Statements in the first therefore meet a net without
// nodes, and those in the second already have C and its parents.
std::string NetText(const std::string& visual, const std::string& nodeVisual) {
    return "// ~->[DNET-1]->~\nbnet N {\nvisual V1 {" + visual + "};\n" + kTwoParents +
           "node C {discrete = TRUE; states = (c0, c1); kind = NATURE; parents = (P, Q); "
           "probs = (((0.5, 0.5), (0.5, 0.5)), ((0.5, 0.5), (0.5, 0.5))); visual V1 {" +
           nodeVisual + "};};\n};\n";
}

// What the reader makes of each statement; after each, the net read is
// written so that it reads back without an error and writes the same.
TEST_F(VisualFileTest, TheReaderTakesEachStatementOrReportsIt) {
    struct Case {
        const char* what;
        std::string visual, nodeVisual;
        // The value -2 is treated apart: it asks only that some error exists and leaves its number
        // open.
        int report;                               // the report expected (0: none at all)
        const char* words;                        // in its message (null: not checked)
        std::function<void(VisualFileTest&)> check;
    };
    // Both helpers take the fixture and look into read when called, because each case replaces the
    // net; a reference taken earlier would be dead.
    auto vnet = [](VisualFileTest& t) -> const Vnet_hv& { return *t.read->vnets[0]; };
    auto vnodeC = [](VisualFileTest& t) { return GetVnode(t.Node("C"), t.read->vnets[0]); };
    // Repeated statements differ in which one counts: the first display form stays, while a second
    // link sub-block or page setup replaces the one before. The seven unknown "frob" statements
    // give five reports, so reports of that number stop at five. A fault in one statement does not
    // keep the following ones from being read.
    const Case cases[] = {
        {"linkjoin word", "dispform = ICON; linkjoin = BALL;", "", 0, nullptr,
         [&](VisualFileTest& t) {
             EXPECT_EQ(vnet(t).linkjoin, 1);
             EXPECT_EQ(vnet(t).forcedForm, ICON_NODEDISP);
         }},
        {"display form in the wrong case", "dispform = labelbox;", "", -3112, "labelbox",
         [&](VisualFileTest& t) { EXPECT_EQ(vnet(t).forcedForm, LABELBOX_NODEDISP); }},
        {"second display form", "dispform = labelbox; dispform = ICON;", "", -3046, "dispform",
         [&](VisualFileTest& t) { EXPECT_EQ(vnet(t).forcedForm, LABELBOX_NODEDISP); }},
        {"comment font", "commentfont = font {shape= \"Arial\"; size= 9;};", "", 0, nullptr, nullptr},
        {"unknown keyword", "frob = 1; frob = 2; frob = 3; frob = 4; frob = 5; frob = 6; frob = 7;", "", -3355,
         "frob", [](VisualFileTest&) { EXPECT_EQ(Count(-3355), 5); }},
        {"keyword without a reader", "filehasvis = TRUE; visatend = TRUE; name = X;", "links = 3;", -3359,
         "links",
         [&](VisualFileTest& t) {
             // The three words in the net's visual block are reported as unknown, one each, and
             // visatend stays off although the text says TRUE. The expected -3359 comes from
             // "links" in the node's block.
             EXPECT_EQ(Count(-3355), 3);
             EXPECT_FALSE(vnet(t).visatend);
         }},
        {"realnet of the net read", "realnet = N;", "", 0, nullptr, nullptr},
        {"realnet of another net", "realnet = M;", "", -3111, "'M'", nullptr},
        {"link number above the parents", "", "link 3 {path = ((1, 2), (3, 4));};", -3100, "is 3, but", [](auto&) {
             EXPECT_NE(Mesg(LatestReport(ERROR_ERR, -3100)).find("(2)"), std::string::npos);
         }},
        {"link number 0", "", "link 0 {path = ((1, 2), (3, 4));};", -3100, "is 0, but", nullptr},
        {"empty path", "", "link 1 {path = ();};", -3360, "(there were 0)",
         [&](VisualFileTest& t) { EXPECT_FALSE(vnodeC(t)->links.num() > 0 && vnodeC(t)->links[0].exists()); }},
        {"one-point path", "", "link 1 {path = ((1, 2));};", -3360, "(there were 1)",
         [&](VisualFileTest& t) { EXPECT_FALSE(vnodeC(t)->links.num() > 0 && vnodeC(t)->links[0].exists()); }},
        {"second sub-block of a link", "",
         "center = (100, 100); link 2 {path = ((1, 2), (3, 4));}; link 2 {path = ((5, 6), (7, 8), (9, 10));};", 0,
         nullptr,
         [&](VisualFileTest& t) {
             // Link 2 is the only one given, but the list has two entries, as the position stands
             // for the parent. The three points starting at (5, 6) show that the second path
             // replaced the first and was not appended to it.
             ASSERT_EQ(vnodeC(t)->links.num(), 2);
             EXPECT_EQ(vnodeC(t)->links[1].path.num(), 3);
             EXPECT_EQ(vnodeC(t)->links[1].path[0], coord_hv(5, 6));
         }},
        {"default colour of Finding", "NodeSet Finding {Color = 0x00a0a0a0;};", "", 0, nullptr,
         [&](VisualFileTest& t) {
             const NodesetStyle* f = FindStyleNamed("Finding", vnet(t).nodesetStyles);
             ASSERT_NE(f, nullptr);
             // Compares only the three colour bytes and leaves out the fourth, which holds the
             // enabled state.
             EXPECT_EQ(std::memcmp(f->color, GetDefaultNodesetStyle("Finding")->color, 3), 0);
         }},
        {"nodeset style neither built in nor disabled", "NodeSet S {BuiltIn = 0; Disabled = 0; Color = 5;};", "", 0,
         nullptr,
         [&](VisualFileTest& t) {
             const NodesetStyle* s = FindStyleNamed("S", vnet(t).nodesetStyles);
             ASSERT_NE(s, nullptr);
             EXPECT_EQ(s->builtin, 0);
             // Disabled = 0 leaves the style enabled, and Color = 5 is 0x000005, which puts 5 in
             // the blue byte.
             EXPECT_EQ(s->color[3], 255);
             EXPECT_EQ(s->color[2], 5);
         }},
        {"page setup without magnify",
         "PrinterSetting A {magnify = 2;}; PrinterSetting A {margins = (1, 2, 3, 4);};", "", 0, nullptr,
         [&](VisualFileTest& t) {
             ASSERT_NE(vnet(t).PrinterSetting, nullptr);
             // The magnify = 2 of the first block must not survive in the second, which does not
             // name it.
             EXPECT_EQ(vnet(t).PrinterSetting->magnify, 0);
             EXPECT_EQ(vnet(t).PrinterSetting->margins, rect_hv(1, 2, 3, 4));
         }},
        {"quoted font name of two words", "nodefont = font {shape= \"Times New\"; size= 12;};", "", 0, nullptr,
         [&](VisualFileTest& t) {
             EXPECT_STREQ(vnet(t).nodeFont.name, "Times New");
             EXPECT_EQ(vnet(t).nodeFont.size, 12);
         }},
        {"font size without ';'", "nodefont = font {shape= \"Times\"; size= 12}; linkjoin = BALL;", "", -3118,
         "nodefont",
         [&](VisualFileTest& t) {
             // The whole font statement is dropped, including the name that had been read by then;
             // the next statement still takes effect.
             EXPECT_STREQ(vnet(t).nodeFont.name, "Arial");
             EXPECT_EQ(vnet(t).linkjoin, 1);
         }},
        {"font name too long", "linkfont = font {shape= \"abcdefghijklmnopqrstuvwxyz0123456789\"; size= 12;};", "",
         -3118, "linkfont", nullptr},
        {"centre out of range", "", "center = (20000, 5);", -5940, "`center` is out of range (20000)",
         [&](VisualFileTest& t) { EXPECT_EQ(vnodeC(t)->centre, coord_hv(-1, -1)); }},
        {"height out of range", "", "height = 0;", -5940, "`height`", nullptr},
        {"most entries out of range", "NodeMaxNumEntries = -5;", "MaxNumEntries = -1;", -5940, "(-5)",
         [&](VisualFileTest& t) {
             // Both values are refused and the defaults stay: 50 for the visual net and -1 for the
             // node.
             EXPECT_EQ(vnet(t).maxStates, 50);
             EXPECT_EQ(vnodeC(t)->maxStates, -1);
         }},
        {"shared segments", "", "link 1 {sharedsegments = 2; path = ((1, 2), (3, 4));};", -5940, "sharedsegments",
         nullptr},
        {"resolution not finite", "resolution = 1e999;", "", -2, nullptr,
         [&](VisualFileTest& t) { EXPECT_EQ(vnet(t).resolution, 72); }},
        // The visual block comes before the node blocks: C is not known yet.
        {"node block in a visual net block", "node C {center = (1, 2);};", "", -3097,
         "visual name 'C' does not match the name of any node in bnet 'N'", nullptr},
        {"unclosed list", "drawingbounds = (1200, 9ltIn = 1; linkjoin = MERGE;", "", -2, nullptr,
         [&](VisualFileTest& t) {
             // The broken list leaves the default bounds of 1080 in place, and reading picks up
             // again at linkjoin, where MERGE is 2.
             EXPECT_EQ(vnet(t).bounds.right, 1080);
             EXPECT_EQ(vnet(t).linkjoin, 2);
             EXPECT_NE(t.Node("C"), nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(Read(NetText(c.visual, c.nodeVisual)), nullptr);
        ASSERT_EQ(read->vnets.num(), 1);
        ASSERT_NE(Node("C"), nullptr);
        if (c.report == 0) {
            EXPECT_EQ(LastReportNumber(), 0) << Mesg(LatestReport(FALSE_ALERT_ERR));
        } else if (c.report != -2) {
            rept_hv* r = LatestReport(FALSE_ALERT_ERR, c.report);
            ASSERT_NE(r, nullptr) << Mesg(LatestReport(FALSE_ALERT_ERR));
            if (c.words) {
                EXPECT_NE(Mesg(r).find(c.words), std::string::npos) << Mesg(r);
            }
        } else {
            EXPECT_NE(LastError(), nullptr);
        }
        // Has to come before the second Read below, which deletes the net the check looks at.
        if (c.check) c.check(*this);
        // From here on the case no longer matters: whatever was made of the statement must be
        // written as text that reads without an error and then stays the same.
        const std::string first = Text(*read);
        ASSERT_NE(Read(first), nullptr);
        EXPECT_EQ(LastErrorMesg(), "") << first;
        EXPECT_EQ(Text(*read), first);
    }
}

// A node block standing in a visual net block (written after the nodes)
// draws its model node in that visual net, as a visual block in the node's
// own block would; each fault is reported and reading goes on.
TEST_F(VisualFileTest, ANodeBlockInAVisualNetBlockDrawsThatNode) {
    // The nodes come first here, the other way round from NetText, so C is known by the time the
    // visual block names it.
    const std::string nodes = std::string(kTwoParents) +
                              "node C {discrete = TRUE; states = (c0, c1); kind = NATURE; parents = (P, Q); "
                              "probs = (((0.5, 0.5), (0.5, 0.5)), ((0.5, 0.5), (0.5, 0.5)));};\n";
    struct Case {
        const char* what;
        // The second string follows the closing brace of the visual block; leaving it empty takes
        // away that block's semicolon.
        std::string inVisual, after;
        int report;          // 0: none at all
        const char* words;
        bool drawn;          // C drawn at (100, 60)
    } cases[] = {
        {"drawn", "node C {center = (100, 60);};", ";", 0, nullptr, true},
        {"no such node", "node Z {center = (1, 2);};", ";", -3097,
         "visual name 'Z' does not match the name of any node in bnet 'N'", false},
        {"no semicolon after the node block", "node C {center = (100, 60);}", ";", -3047,
         "missing semicolon at end of visual 'C'", true},
        {"no semicolon after the visual block", "node C {center = (100, 60);};", "", -3001,
         "missing semicolon after visual", true},
        {"drawn twice", "node C {center = (100, 60);}; node C {center = (5, 5);};", ";", -3948, nullptr, true},
        {"no brace", "node C center = (1, 2);", ";", -3098, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text =
            "// ~->[DNET-1]->~\nbnet N {\n" + nodes + "visual V1 {" + c.inVisual + "}" + c.after + "\n};\n";
        ASSERT_NE(Read(text), nullptr);
        ASSERT_EQ(read->vnets.num(), 1);
        ASSERT_NE(Node("C"), nullptr);
        if (c.report == 0) {
            EXPECT_EQ(LastReportNumber(), 0) << Mesg(LatestReport(FALSE_ALERT_ERR));
        } else {
            rept_hv* r = LatestReport(FALSE_ALERT_ERR, c.report);
            ASSERT_NE(r, nullptr) << Mesg(LatestReport(FALSE_ALERT_ERR));
            if (c.words) {
                EXPECT_NE(Mesg(r).find(c.words), std::string::npos) << Mesg(r);
            }
            // The expected fault must not bring either of these two other reports with it, as a
            // sign that reading went on in the right place.
            EXPECT_EQ(Count(-3356) + Count(-3357), 0);
        }
        Vnode_hv* drawn = GetVnode(Node("C"), read->vnets[0]);
        // Compares presence with what the case expects; it must hold before the pointer is used
        // below.
        ASSERT_EQ(drawn != nullptr, c.drawn);
        if (drawn) {
            // Holds for the case that draws C twice as well: the first place is kept and (5, 5) is
            // not taken.
            EXPECT_EQ(drawn->centre, coord_hv(100, 60));
            // A drawn node is listed on two sides, in the node's own list and in that of the
            // visual net. Both are checked, and the count of 1 shows that drawing it twice adds no
            // second entry.
            EXPECT_EQ(Node("C")->vns.num(), 1);
            bool listed = false;
            for (const Vnode_hv* v : read->vnets[0]->vnodes) listed = listed || v == drawn;
            EXPECT_TRUE(listed);
        }
        // A name that matches no node is reported and must not create one.
        EXPECT_EQ(Node("Z"), nullptr);
        // What was read writes a text that reads back to itself.
        const std::string first = Text(*read);
        if (drawn) {
            EXPECT_NE(first.find("center = (100, 60)"), std::string::npos) << first;
        }
        ASSERT_NE(Read(first), nullptr);
        EXPECT_EQ(LastErrorMesg(), "") << first;
        EXPECT_EQ(Text(*read), first);
    }
}

// Texts a hostile file may hold read without harm and write what reads back.
TEST_F(VisualFileTest, HostileVisualTextsReadBackCleanly) {
    // No particular report is expected from these texts. The last one leaves its block open, so
    // the node blocks that follow stand inside it.
    const std::string texts[] = {
        "\xFF\xFE" "visual V1 {};",
        "visual \"a b\" {nodelabeling = NAME;};",
        "visual V1 {nodefont = font {shape= \"a\\\"b\"; size= 9;};};",
        "visual V1 {nodefont = font {shape= \"a\xff\"; size= -3;};};",
        "visual V1 {gridspace = (1e308, -1e308); magnification = nan; drawingbounds = (-16383, 16383);};",
        "visual V1 {NodeSet 9x {Color = 1;}; NodeSet {Color = 2;}; NodeSet A B {};};",
        "visual V1 {PrinterSetting {margins = (1, 2, 3, 4);}; PrinterSetting A {landscape = MAYBE;};};",
        "visual V1 {windowposn = (1, 2, 3); scrollposn = (1 2); CommentWindowPosn = ((1, 2), (3, 4));};",
        "visual V1 {\"nodelabeling\" = NAME; = 3; ;;; } ; ",
        "visual V1 {",
    };
    for (const std::string& v : texts) {
        SCOPED_TRACE(v);
        const std::string text = "// ~->[DNET-1]->~\nbnet N {\n" + v + "\n" + kTwoParents + "};\n";
        ASSERT_NE(Read(text), nullptr);
        const std::string first = Text(*read);
        ASSERT_NE(Read(first), nullptr);
        // The first reading may report errors; the text written from its result may not cause any.
        EXPECT_EQ(LastErrorMesg(), "") << first;
        EXPECT_EQ(Text(*read), first);
    }
}

// Faulty "Vnet" blocks: each fault is reported as the visual blocks' reader
// reports it, the net is read, and what it writes reads back to itself.
TEST_F(VisualFileTest, FaultyVisualNetsKeptForTheEndAreReportedAndPassedOver) {
    // Hides the fixture's net inside this test. It already holds the visual net V0, so the counts
    // in the cases start from one and the name V0 is taken.
    const std::string net = "// ~->[DNET-1]->~\nbnet N {\n" + std::string(kTwoParents) + "visual V0 {};\n};\n";
    struct Case {
        const char* what;
        std::string after;
        int report;      // 0: none at all
        // Includes V0, so 1 means that the block at the end was dropped and 2 that it was kept in
        // spite of a fault. After "bnet M {};" the reader goes no further: V2 is not read, and
        // nothing is reported.
        int vnets;       // visual nets read
    } cases[] = {
        {"drawn", "Vnet V1 {realnet = N; node Q {center = (5, 6);}; node P {center = (7, 8);};};", 0, 2},
        {"realnet after its nodes", "Vnet V1 {node P {center = (7, 8);}; realnet = N;};", 0, 2},
        {"two blocks", "Vnet V1 {realnet = N;};\n// a comment\nVnet V2 {realnet = N;};", 0, 3},
        {"no realnet", "Vnet V1 {node P {center = (7, 8);};};", -3003, 1},
        {"another net's", "Vnet V1 {realnet = M; node P {center = (7, 8);};};", -3111, 1},
        {"a name taken", "Vnet V0 {realnet = N;};", -3947, 1},
        {"no such node", "Vnet V1 {realnet = N; node Z {center = (1, 2);};};", -3097, 2},
        {"no semicolon", "Vnet V1 {realnet = N;}", -3001, 2},
        {"no semicolon before the next", "Vnet V1 {realnet = N;}\nVnet V2 {realnet = N;};", -3001, 3},
        {"cut short", "Vnet V1 {realnet = N; node P {center = (7,", -2, 2},
        {"no brace", "Vnet V1 realnet = N;", -3043, 1},
        {"no name", "Vnet {realnet = N;};", -2, 1},
        {"other words after", "Vnet V1 {realnet = N;};\nbnet M {};\nVnet V2 {realnet = N;};", 0, 2},
        {"a stray brace", "Vnet V1 {realnet = N;}};};", -3001, 2},
        {"UTF-16 mark", "\xFF\xFEVnet V1 {realnet = N;};", 0, 1},
        {"huge numbers", "Vnet V1 {realnet = N; magnification = 1e999; node P {center = (99999999999, -5);};};", -2,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(Read(net + "\n" + c.after), nullptr);
        if (c.report == 0) {
            EXPECT_EQ(LastReportNumber(), 0) << Mesg(LatestReport(FALSE_ALERT_ERR));
        } else if (c.report != -2) {
            EXPECT_NE(LatestReport(FALSE_ALERT_ERR, c.report), nullptr) << Mesg(LatestReport(FALSE_ALERT_ERR));
        } else {
            EXPECT_NE(LastError(), nullptr);
        }
        EXPECT_EQ(read->vnets.num(), c.vnets);
        // Each drawn node must point back to the visual net that lists it, also after a block that
        // was cut short.
        for (const Vnet_hv* v : read->vnets)
            for (const Vnode_hv* node : v->vnodes) EXPECT_EQ(node->vnet, v);
        const std::string first = Text(*read);
        ASSERT_NE(Read(first), nullptr);
        EXPECT_EQ(LastErrorMesg(), "") << first;
        EXPECT_EQ(Text(*read), first);
    }
}

// A drawing kept for the end of the file is read in time linear in its
// nodes: ten times the nodes take about ten times as long, not a hundred.
TEST_F(VisualFileTest, AVisualNetKeptForTheEndReadsInLinearTime) {
    // Makes a net of n unconnected nodes, all drawn in one "Vnet" block.
    auto text = [](int n) {
        std::string nodes, drawn;
        for (int i = 0; i < n; ++i) {
            const std::string name = "N" + std::to_string(i);
            nodes += "node " + name + " {discrete = TRUE; numstates = 2; kind = NATURE; parents = (); "
                     "probs = (0.5, 0.5);};\n";
            // Lays the nodes out in rows of 500: i = 1234 gives (20 + 234, 20 + 2), that is (254,
            // 22). For 10,000 nodes the places end at (519, 39).
            drawn += "\tnode " + name + " {center = (" + std::to_string(20 + i % 500) + ", " +
                     std::to_string(20 + i / 500) + ");};\n";
        }
        return "// ~->[DNET-1]->~\nbnet N {\n" + nodes + "};\nVnet V1 {\n\trealnet = N;\n" + drawn + "\t};\n";
    };
    // Times the Read call alone, which includes deleting the net of the previous reading. Making
    // the text and the checks stay outside the measured span.
    auto seconds = [&](const std::string& t, int n) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_NE(Read(t), nullptr);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(LastReportNumber(), 0) << Mesg(LatestReport(FALSE_ALERT_ERR));
        // A failed reading gives -1 here instead of using a null net, so the comparison fails and
        // the test goes on.
        EXPECT_EQ(read && read->vnets.num() == 1 ? read->vnets[0]->vnodes.num() : -1, n);
        return s;
    };
    const std::string small = text(1000), large = text(10000);
    // The quicker of two runs, as the machine may be busy with other work.
    const double t1 = std::min(seconds(small, 1000), seconds(small, 1000));
    const double t10 = std::min(seconds(large, 10000), seconds(large, 10000));
    // The limit lies between linear and quadratic growth, and the added second absorbs noise when
    // t1 is tiny. With t1 = 0.05 s the limit is 3 s, where linear reading takes about 0.5 s and
    // quadratic about 5 s.
    EXPECT_LT(t10, 40 * t1 + 1.0) << "1,000 nodes: " << t1 << " s; 10,000 nodes: " << t10 << " s";
}

}  // namespace
