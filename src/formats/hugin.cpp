// Hugin .net files: the older form (a `net` block, then node and potential
// blocks at top level) and the newer one (one `class` block holding its
// fields, nodes and potentials).  Besides the model the reader takes the
// display attributes (names beginning HR_): positions, zoom, grid, fonts,
// label style and node groups, which become nodeset styles of the visual net.
//
// The groups and a few texts of the attribute being read are kept in this
// module's variables, so one read runs at a time (ReadForeignFileMutex).
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/errors.h"
#include "core/mutex.h"
#include "editing/linkedits.h"
#include "editing/newnodes.h"
#include "foundation/arrays.h"
#include "foundation/names.h"
#include "foundation/numparse.h"
#include "foundation/stredit.h"
#include "foundation/strin.h"
#include "formats/foreign.h"
#include "formats/numcheck.h"
#include "model/bnet.h"
#include "model/relation.h"
#include "tables/bnmultiarray.h"
#include "textio/Parser.h"
#include "textio/Print.h"
#include "textio/listread.h"
#include "textio/parsecontrol.h"
#include "visual/vnet.h"

namespace {

// A new copy of a text of the file for the net to keep, ended by three zero
// bytes: a text that begins with the bytes FF FE is taken as UTF-16 by the
// net, and must end with a whole zero unit inside its copy.
//
// A text of the file that begins with the bytes FE FF is kept empty, with a
// warning: the file's texts are 8-bit, but a net file's reader takes a quoted
// text that begins FE FF for UTF-16 in that order and turns it into FF FE
// order, so the net would not read back as it was read.
char* FileText(Parser_hv& ps, const char* text) {
    if ((unsigned char)text[0] == 0xFE && (unsigned char)text[1] == 0xFF) {
        ps.makeWarning(-5951, "a text may not begin with the bytes FE FF, so it is left empty");
        return NewTextCopy(strin_hv(""));
    }
    return NewTextCopy(strin_hv(text));
}

// Group numbers above this are refused (with a warning naming the field), so
// that no file sizes an allocation.
constexpr int MAX_GROUP_NUMBER = 1000;
// Colour of a nodeset whose group has no colour.
constexpr uint32_t DEFAULT_GROUP_COLOR = 0xFFFF00;

// ---- Module state (under ReadForeignFileMutex) ----
int HuginVersion = 5;
std::vector<std::string> GroupNames;     // "" where none
std::vector<bool> GroupNamed;
std::vector<uint32_t> GroupColors;
int NumGroups = 0;
std::unordered_map<Bnode_bn*, int> GroupOfNode;

uint32_t NodeColor(int i) {
    static const unsigned char L[4] = {0xFF, 0xC6, 0x84, 0x00};
    static const unsigned char M[4] = {0xFF, 0xC3, 0x82, 0x00};
    return ((uint32_t)L[(i / 4) % 4] << 16) | ((uint32_t)M[i % 4] << 8) | L[(i / 16) % 4];
}

bool Failed(const rept_hv* r) { return r && r != NoReq_rept_hv && r->severity >= ERROR_ERR; }

bool EqualNoCase(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
    return true;
}

coord_hv AddSafety(coord_hv p) {
    auto add = [](int v, int d) {
        long long s = (long long)v + d;
        return (int)(s > INT_MAX ? INT_MAX : s < INT_MIN ? INT_MIN : s);
    };
    return coord_hv(add(p.x, ForeignSafety.x), add(p.y, ForeignSafety.y));
}

struct HuginReader;
typedef void (HuginReader::*FieldReader)(const std::string& field);

struct HuginReader {
    Parser_hv& ps;
    Bnet_bn& net;
    Vnet_hv& vnet;
    Bnode_bn* node = nullptr;          // the object whose fields are read
    std::string kindText, nameText, fieldText;

    HuginReader(Parser_hv& p, Bnet_bn& n, Vnet_hv& v) : ps(p), net(n), vnet(v) {}

    void setContext(const char* kind, const std::string* name) {
        kindText = kind ? kind : "";
        ps.kind = kindText.c_str();
        if (name) {
            nameText = *name;
            ps.name = nameText.c_str();
        } else {
            ps.name = nullptr;
        }
        ps.field = nullptr;
    }
    void setField(const std::string& f) {
        fieldText = f;
        ps.field = fieldText.c_str();
    }
    void keepLatestError() {
        if (rept_hv* r = LatestForeignError()) ps.setError(r);
    }
    void keep(rept_hv* r) {
        if (r && r != NoReq_rept_hv && r->severity > NOTICE_ERR) ps.setError(r);
    }

    // ---- Values ----
    // A quoted text (a bare token is taken too).  `limit` > 0 cuts it.
    std::string readValue(int limit) {
        strin_hv t;
        ps.readString(t);
        std::string s(t.start ? t.start : "", (size_t)t.num());
        if (limit > 0 && (int)s.size() > limit) s.resize((size_t)limit);
        return s;
    }
    bool readBool() {
        std::string v = readValue(255);
        if (v == "0") return false;
        if (v == "1") return true;
        ThrowRept(ps.makeError(-3027, "unknown boolean value '%s'", v.c_str()));
    }
    static bool ParseInt(const std::string& v, long long& out) {
        if (v.empty()) {
            out = 0;
            return true;
        }
        size_t i = 0;
        bool neg = false;
        if (v[0] == '-' || v[0] == '+') {
            neg = v[0] == '-';
            i = 1;
        }
        if (i >= v.size()) return false;
        long long n = 0;
        for (; i < v.size(); ++i) {
            if (v[i] < '0' || v[i] > '9') return false;
            if (n > (LLONG_MAX - 9) / 10) return false;
            n = n * 10 + (v[i] - '0');
        }
        out = neg ? -n : n;
        return true;
    }
    int readIntValue(int number) {
        std::string v = readValue(255);
        long long n = 0;
        if (!ParseInt(v, n) || n > INT_MAX || n < INT_MIN) ThrowRept(ps.makeError(number, "illegal integer '%s'", v.c_str()));
        return (int)n;
    }
    double readDouble() {
        std::string v = readValue(255);
        const char* end = nullptr;
        int err = 0;
        double d = strtod1_hv(v.c_str(), &end, &err);
        if (v.empty() || err || !end || *end) ThrowRept(ps.makeError(-3028, "illegal number '%s'", v.c_str()));
        return d;
    }

    // ---- Net fields ----
    void netNodeSize(const std::string&) {
        dcoord_hv p;
        ReadCoordD(ps, p);
    }
    void netLabelStyle(const std::string&) {
        int v = readIntValue(-4128);
        vnet.labeling = v == 1 ? LABEL_NAME : v == 2 ? LABEL_TITLE_NAME : LABEL_TITLE;
    }
    void netDesc(const std::string&) {
        std::string v = readValue(0);
        if (!v.empty()) net.setComment(FileText(ps, v.c_str()));
    }
    void netZoom(const std::string&) {
        double d = readDouble();
        if (std::isfinite(d) && d > 0) vnet.magnification = d / 100;
    }
    void netGroupColors(const std::string&) {
        std::string v = readValue(0);
        for (size_t i = 0; i < v.size(); i += 2) {
            std::string pair = v.substr(i, 2);
            int idx = 0;
            size_t k = 0;
            while (k < pair.size() && pair[k] >= '0' && pair[k] <= '9') idx = idx * 10 + (pair[k++] - '0');
            if (k < pair.size()) ps.makeWarning(-4129, "illegal integer '%s'", pair.c_str());
            if (idx < 0 || idx > 63) {
                ps.makeWarning(-4130, "color index must be between 0 and 63 inclusive, but its %d", idx);
                idx = 0;
            }
            if (GroupColors.size() >= (size_t)MAX_GROUP_NUMBER + 1) {
                ps.makeWarning(-5733, "more than %d groups in field '%s', so the rest is ignored", MAX_GROUP_NUMBER,
                               "HR_Groups_GroupColors");
                break;
            }
            GroupColors.push_back(NodeColor(idx));
        }
    }
    // The names of the groups named so far, but for group `skip`.
    UniqueNames_hv namedGroups(size_t skip) const {
        UniqueNames_hv named;
        for (size_t i = 0; i < GroupNames.size(); ++i)
            if (GroupNamed[i] && i != skip) named.add(GroupNames[i].c_str());
        return named;
    }
    // Names of the same start must not collide after cutting: `text` made
    // legal and unique among `named` (and added to it).
    static std::string uniqueGroupName(const std::string& text, UniqueNames_hv& named) {
        char buf[NAME_MAX_LEN + 2];
        std::string t = text.substr(0, NAME_MAX_LEN);
        std::memcpy(buf, t.c_str(), t.size() + 1);
        return named.toLegalUnique(buf, 'G');
    }
    void netGroupNames(const std::string&) {
        std::string v = readValue(0);
        size_t start = 0;
        UniqueNames_hv named = namedGroups(SIZE_MAX);
        for (;;) {
            size_t tab = v.find('\t', start);
            std::string one = v.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
            if (GroupNames.size() >= (size_t)MAX_GROUP_NUMBER + 1) {
                ps.makeWarning(-5733, "more than %d groups in field '%s', so the rest is ignored", MAX_GROUP_NUMBER,
                               "HR_Groups_GroupNames");
                break;
            }
            std::string made = uniqueGroupName(one, named);
            GroupNames.push_back(made);
            GroupNamed.push_back(true);
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
    }
    void netUserGroupsNo(const std::string&) {
        int n = readIntValue(-4128);
        if (n > MAX_GROUP_NUMBER) {
            ps.makeWarning(-5733, "more than %d groups in field '%s', so the rest is ignored", MAX_GROUP_NUMBER,
                           "HR_Groups_UserGroupsNo");
            return;
        }
        NumGroups = n < 0 ? 0 : n;
    }
    void netIgnore(const std::string&) { readValue(255); }
    void netPropagateAuto(const std::string&) {
        bool b = readBool();
        if (ps.kept && ps.kept->severity >= WARNING_ERR) return;
        net.setAutoUpdate(b, true);
    }
    void netFontItalic(const std::string&) {
        bool b = readBool();
        vnet.nodeFont.style = b ? (vnet.nodeFont.style | 2) : (vnet.nodeFont.style & ~2);
    }
    void netFontWeight(const std::string&) {
        double d = readDouble();
        vnet.nodeFont.style = d >= 500 ? (vnet.nodeFont.style | 1) : (vnet.nodeFont.style & ~1);
    }
    void netFontSize(const std::string&) {
        double d = std::fabs(readDouble());
        if (d >= 1 && d < 10000) vnet.nodeFont.size = (int)d;
    }
    void netFontName(const std::string&) { vnet.nodeFont.setName(readValue(255).c_str()); }
    void netGridSnap(const std::string&) { vnet.gridSnap = readBool(); }
    void netGridShow(const std::string&) { vnet.gridShown = readBool(); }
    void netGridY(const std::string&) { vnet.gridV = readDouble(); }
    void netGridX(const std::string&) { vnet.gridH = readDouble(); }
    void netGroupAttr(const std::string& field) {
        std::string v = readValue(0);
        std::string attr = field.substr(std::strlen("HR_Group_"));
        size_t k = 0;
        long long n = 0;
        while (k < attr.size() && attr[k] >= '0' && attr[k] <= '9') {
            if (n <= MAX_GROUP_NUMBER) n = n * 10 + (attr[k] - '0');
            ++k;
        }
        if (k == 0) {
            ps.makeWarning(-2866, "missing HR_Group index integer in '%s'", attr.c_str());
            return;
        }
        if (n > MAX_GROUP_NUMBER) {
            ps.makeWarning(-5733, "more than %d groups in field '%s', so the rest is ignored", MAX_GROUP_NUMBER,
                           field.c_str());
            return;
        }
        size_t g = (size_t)n;
        if (GroupNames.size() < g + 1) {
            GroupNames.resize(g + 1);
            GroupNamed.resize(g + 1, false);
        }
        if (GroupColors.size() < g + 1) GroupColors.resize(g + 1, 0xFFFFFF);
        if (k < attr.size() && attr[k] == '_') ++k;
        std::string rest = attr.substr(k);
        if (EqualNoCase(rest, "Description")) return;
        if (EqualNoCase(rest, "Name")) {
            if (v.size() > 255) v.resize(255);
            UniqueNames_hv named = namedGroups(g);
            GroupNames[g] = uniqueGroupName(v, named);
            GroupNamed[g] = true;
            return;
        }
        if (EqualNoCase(rest, "Color")) {
            long long idx = 0;
            if (!ParseInt(v, idx) || idx > INT_MAX || idx < INT_MIN) {
                ps.makeWarning(-2867, "illegal integer '%s'", v.c_str());
                return;
            }
            if (idx < 0 || idx > 63) {
                ps.makeWarning(-2868, "color index must be between 0 and 63 inclusive, but its %d", (int)idx);
                return;
            }
            GroupColors[g] = NodeColor((int)idx);
            return;
        }
        ps.makeNotice(-2869, "unknown HR_Group attribute '%s'", rest.c_str());
    }

    FieldReader chooseNetField(const std::string& f) {
        static const struct {
            const char* name;
            FieldReader reader;
        } table[] = {
            {"node_size", &HuginReader::netNodeSize},
            {"HR_Node_Label_Style", &HuginReader::netLabelStyle},
            {"HR_Desc", &HuginReader::netDesc},
            {"HR_Zoom_ZoomFactor", &HuginReader::netZoom},
            {"HR_Groups_GroupColors", &HuginReader::netGroupColors},
            {"HR_Groups_GroupNames", &HuginReader::netGroupNames},
            {"HR_Groups_UserGroupsNo", &HuginReader::netUserGroupsNo},
            {"HR_Color_Interface", &HuginReader::netIgnore},
            {"HR_Color_Instance", &HuginReader::netIgnore},
            {"HR_Color_Utility", &HuginReader::netIgnore},
            {"HR_Color_Decision", &HuginReader::netIgnore},
            {"HR_Color_ContinuousChance", &HuginReader::netIgnore},
            {"HR_Color_DiscreteChance", &HuginReader::netIgnore},
            {"HR_Compile_TriangMethod", &HuginReader::netIgnore},
            {"HR_Propagate_Auto", &HuginReader::netPropagateAuto},
            {"HR_Font_Italic", &HuginReader::netFontItalic},
            {"HR_Font_Weight", &HuginReader::netFontWeight},
            {"HR_Font_Size", &HuginReader::netFontSize},
            {"HR_Font_Name", &HuginReader::netFontName},
            {"HR_Grid_GridSnap", &HuginReader::netGridSnap},
            {"HR_Grid_GridShow", &HuginReader::netGridShow},
            {"HR_Grid_Y", &HuginReader::netGridY},
            {"HR_Grid_X", &HuginReader::netGridX},
        };
        for (const auto& e : table)
            if (EqualNoCase(f, e.name)) return e.reader;
        if (f.compare(0, 9, "HR_Group_") == 0) return &HuginReader::netGroupAttr;
        return nullptr;
    }

    // ---- Node fields ----
    void nodeLabel(const std::string&) { node->setTitle(FileText(ps, readValue(0).c_str())); }
    void nodePosition(const std::string&) {
        coord_hv p;
        ReadCoord(ps, p);
        Vnode_hv* vn = GetOrMakeVnode(node, &vnet, ForeignSafety);
        coord_hv to = AddSafety(p);
        vn->shiftBy(coord_hv((int)std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, (long long)to.x - vn->centre.x)),
                             (int)std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, (long long)to.y - vn->centre.y))));
    }
    void nodeStates(const std::string&) {
        int n = 0;
        const char saved = ps.listOpenChar;
        ps.listOpenChar = '(';
        char** texts = ReadListStrings<Parser_hv, true, true, 1, false>(ps, &n);
        ps.listOpenChar = saved;
        auto freeTexts = [&]() {
            if (!texts) return;
            for (int i = 0; i < n; ++i) delete[] texts[i];
            delete[] texts;
        };
        bool anyText = false;
        for (int i = 0; i < n; ++i)
            if (texts[i] && texts[i][0]) anyText = true;
        rept_hv* r;
        if (anyText) {
            std::vector<const char*> src((size_t)n);
            for (int i = 0; i < n; ++i) src[(size_t)i] = texts[i] ? texts[i] : "";
            char** names = MakeLegalUniqueNames_hv(src.data(), n, 'N');
            bool same = true;
            for (int i = 0; i < n; ++i)
                if (std::strcmp(names[i], src[(size_t)i]) != 0) same = false;
            r = node->setStates(n, names, nullptr, nullptr, nullptr, false, REGULAR_CHECK);
            if (Failed(r)) {
                for (int i = 0; i < n; ++i) delete[] names[i];
                delete[] names;
            } else if (!same) {
                char** titles = new char*[(size_t)n];
                for (int i = 0; i < n; ++i) titles[i] = FileText(ps, src[(size_t)i]);
                rept_hv* t = node->setStateTitles(titles);
                if (Failed(t)) {
                    for (int i = 0; i < n; ++i) delete[] titles[i];
                    delete[] titles;
                }
                keep(t);
            }
        } else {
            r = node->setStates(n, nullptr, nullptr, nullptr, nullptr, false, REGULAR_CHECK);
        }
        keep(r);
        freeTexts();
    }
    void nodeDesc(const std::string&) {
        std::string v = readValue(0);
        if (!v.empty()) node->setComment(FileText(ps, v.c_str()));
    }
    void nodeGrp(const std::string&) {
        std::string v = readValue(255);
        if (v.empty()) return;
        long long g = 0;
        bool digits = !v.empty();
        for (size_t i = (v[0] == '-' ? 1 : 0); i < v.size(); ++i)
            if (v[i] < '0' || v[i] > '9') digits = false;
        if (!digits || v == "-" || !ParseInt(v, g) || g > INT_MAX || g < INT_MIN)
            ThrowRept(ps.makeError(-4131, "illegal integer '%s'", v.c_str()));
        if (g < 0) ThrowRept(ps.makeError(-4141, "negative group index %d for node '%s'", (int)g, node->getName()));
        GroupOfNode[node] = (int)g;
    }
    void nodeGroup(const std::string& f) {
        nodeGrp(f);
        auto it = GroupOfNode.find(node);
        if (it != GroupOfNode.end() && it->second == 0) it->second = -1;
    }
    void nodeStateComment(const std::string& f) {
        std::string v = readValue(0);
        if (v.empty()) return;
        long long s = 0;
        if (!ParseInt(f.substr(9), s) || s < 0 || s >= node->getNumStates()) return;
        node->setStateComment((int)s, FileText(ps, v.c_str()));
    }
    void nodeUserField(const std::string& f) {
        std::string v = readValue(255);
        // The field's name is 8-bit text of the file: one that begins with
        // the UTF-16 marker bytes would be taken for UTF-16 by the net, which
        // reads such a name to a zero unit it does not have (and one in the
        // FE FF order is turned into the marker when read as a quoted text).
        // The net file's reader refuses such names; here the field is left out.
        const unsigned char b0 = f.size() >= 2 ? (unsigned char)f[0] : 0, b1 = f.size() >= 2 ? (unsigned char)f[1] : 0;
        if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF)) {
            ps.makeWarning(-5925, "user field name may not begin with the bytes FF FE or FE FF, so the field is ignored");
            return;
        }
        // The value is 8-bit text of the file too; a net file writes its bytes
        // as they are, and its reader takes a quoted text that begins FE FF
        // for UTF-16 in that order and turns it into FF FE order, so such a
        // value would not read back as it was.  It is left out likewise.
        if (v.size() >= 2 && (unsigned char)v[0] == 0xFE && (unsigned char)v[1] == 0xFF) {
            ps.makeWarning(-5950, "user field value may not begin with the bytes FE FF, so the field is ignored");
            return;
        }
        // A net file carries a field name of at most NAME_MAX_bn bytes (its
        // reader cuts longer ones), so the name is cut here to that length:
        // the net read then writes and reads back as the same net.  A later
        // field whose cut name is the same replaces the earlier one.
        const std::string name(f.c_str(), std::min(std::strlen(f.c_str()), (size_t)NAME_MAX_bn));
        keep(node->setUserField(name.c_str(), v.data(), (int)v.size()));
    }

    FieldReader chooseNodeField(const std::string& f) {
        if (EqualNoCase(f, "label")) return &HuginReader::nodeLabel;
        if (EqualNoCase(f, "position")) return &HuginReader::nodePosition;
        if (EqualNoCase(f, "states")) return &HuginReader::nodeStates;
        if (EqualNoCase(f, "HR_Desc")) return &HuginReader::nodeDesc;
        if (EqualNoCase(f, "HR_Grp")) return &HuginReader::nodeGrp;
        if (EqualNoCase(f, "HR_Group")) return &HuginReader::nodeGroup;
        if (f.size() > 9 && f.compare(0, 9, "HR_State_") == 0 &&
            f.find_first_not_of("0123456789", 9) == std::string::npos)
            return &HuginReader::nodeStateComment;
        if (EqualNoCase(f, "subtype") || f.compare(0, 3, "HR_") == 0) return nullptr;
        return &HuginReader::nodeUserField;
    }

    // ---- Potential fields ----
    // The numbers of a nested parenthesised table, in the file's order.
    void readNestedNumbers(std::vector<float>& out, size_t limit) {
        char c = ps.readPunc();
        if (c != '(') ThrowRept(ps.makeError(-3029, "missing >-node list"));
        int depth = 1;
        while (depth > 0) {
            if (ps.isAtEnd()) ThrowRept(ps.makeError(-4108, "unexpected end-of-input"));
            c = ps.readPunc();
            if (c == '(') {
                if (++depth > 64) ThrowRept(ps.makeError(-2975, "too many open parenthesis within table of >-node %s", node->getName()));
                continue;
            }
            if (c == ')') {
                --depth;
                continue;
            }
            if (c == ',') continue;
            if (c) ThrowRept(ps.makeError(-3031, "unexpected punctuation %s", CharName_hv((unsigned char)c)));
            rept_hv* before = ps.kept;
            const int64_t at = ps.getCurPosn();
            double d = ps.readNumber();
            if (ps.kept != before && Failed(ps.kept)) ThrowRept(ps.kept);
            if (ps.getCurPosn() == at) {
                // Not a number: the reader must not stand still.
                std::string w = readValue(255);
                if (w.empty()) ps.readChar();
                ThrowRept(ps.makeError(-3028, "illegal number '%s'", w.c_str()));
            }
            if (const char* why = UnfitFloatEntry(d, node->getNumStates() > 0))
                ThrowRept(ps.makeError(UnfitEntryError, UNFIT_ENTRY_FORMAT, d, node->getName(), why));
            if (out.size() < limit) out.push_back(ToFloatFromDblRx_hv(d));
            else if (out.size() == limit) out.push_back(0);   // one too many is enough to know
        }
    }
    void potentialData(const std::string&) {
        const int states = node->getNumStates();
        const double rows = NumProductBig(node->preds);
        const double need = rows * (states > 0 ? states : 1);
        if (!(need <= 1e8)) ThrowRept(ps.makeError(-2974, "to read table of >-node %s (%.0f bytes)", node->getName(), need * 4));
        std::vector<float> nums;
        readNestedNumbers(nums, (size_t)need);
        if (nums.size() != (size_t)need)
            ThrowRept(ps.makeError(-5734, "table of >-node '%s' has %d numbers, but %d are required", node->getName(),
                                   (int)nums.size(), (int)need));
        float* table = new float[nums.size()];
        std::memcpy(table, nums.data(), nums.size() * sizeof(float));
        if (states <= 0) {
            rept_hv* r = node->setRealTable(table, REGULAR_CHECK);
            if (Failed(r)) delete[] table;
            keep(r);
            return;
        }
        rept_hv* r = node->setProbsTable(table, false, REGULAR_CHECK);
        if (Failed(r)) {
            delete[] table;
            keep(r);
            return;
        }
        Reln_bn& rel = node->rel;
        if (!rel.probs_norm) {
            rel.normalize_();
            if (float* ex = rel.numcases) {
                const int nrows = (int)rows;
                SnapToInteger_hv(ex, nrows, 0.004);
                bool allOne = true;
                for (int i = 0; i < nrows; ++i)
                    if (ex[i] != 1) allOne = false;
                if (allOne) rel.setExperTable(nullptr);
            }
        }
        rel.makeDeterminFromProbs(false);
    }
    FieldReader choosePotentialField(const std::string& f) {
        return EqualNoCase(f, "data") ? &HuginReader::potentialData : nullptr;
    }

    // ---- Headers ----
    Bnode_bn* readNodeHeader(const char* kind) {
        strin_hv nm;
        ps.readString(nm);
        std::string name(nm.start ? nm.start : "", (size_t)nm.num());
        if (name.size() > 255) name.resize(255);
        // The net keeps a node's name as given, and a net file is written
        // with the name made legal: two names of the file that become the
        // same legal name would be two nodes of one name there.  So the
        // node gets the legal name here (a second node of that name is
        // refused as any repeated name is); potentials find it by the same.
        name = legalNodeName(name);
        const double at[2] = {(double)ForeignSafety.x, (double)ForeignSafety.y};
        Bnode_bn* nd = NewNode_ibn(name.c_str(), 2, &net, at);
        if (!nd) {
            keepLatestError();
            if (!ps.kept || ps.kept->severity < ERROR_ERR) ps.makeError(-3030, "unknown >-node '%s'", name.c_str());
            return nullptr;
        }
        SetNodeVisPosition_ibn(*nd, ForeignSafety, &vnet);
        if (kind[0] == 'd') keep(nd->setKind(DECISION_NODE, REGULAR_CHECK));
        if (kind[0] == 'u') {
            keep(nd->setDiscrete(CONTINUOUS_VAR, false, REGULAR_CHECK));
            keep(nd->setKind(UTILITY_NODE, REGULAR_CHECK));
        }
        nameText = nd->getName();
        ps.name = nameText.c_str();
        GroupOfNode[nd] = -1;
        return nd;
    }
    // A node name of the file as the node is named (see readNodeHeader).
    static std::string legalNodeName(const std::string& text) {
        strin_hv legal(text.c_str());
        ToLegalName_hv(legal);
        return legal.getCStr();
    }
    // The node a potential names: by name or title as written, else by the
    // legal name its node was given.
    Bnode_bn* findNamed(const char* word) {
        if (Bnode_bn* nd = net.findNodeLabeled(word)) return nd;
        return net.findNodeLabeled(legalNodeName(word).c_str());
    }
    Bnode_bn* readPotentialHeader() {
        if (ps.readPunc() != '(') {
            ps.makeError(-3029, "missing >-node list");
            return nullptr;
        }
        strin_hv w;
        ps.readString(w);
        Bnode_bn* child = findNamed(w.getCStr());
        if (!child) {
            ps.makeError(-3030, "unknown >-node '%s'", w.getCStr());
            return nullptr;
        }
        nameText = child->getName();
        ps.name = nameText.c_str();
        char c = ps.readPunc();
        if (c == ')') return child;
        if (c != '|') {
            ps.makeError(-3033, "unexpected punctuation %s", CharName_hv((unsigned char)c));
            return nullptr;
        }
        bool warnedTwice = false;
        for (;;) {
            if (ps.isAtEnd()) {
                ps.makeError(-4108, "unexpected end-of-input");
                return child;
            }
            c = ps.readPunc();
            if (c == ')') return child;
            if (c) {
                ps.makeError(-3031, "unexpected punctuation %s", CharName_hv((unsigned char)c));
                return nullptr;
            }
            ps.readString(w);
            Bnode_bn* parent = findNamed(w.getCStr());
            if (!parent) {
                ps.makeError(-3032, "unknown >-node '%s'", w.getCStr());
                return nullptr;
            }
            // A second link from the same parent would double the child's
            // table; named again (here or in another potential of the
            // child), it is linked once.
            if (child->preds.indexOf(parent) >= 0) {
                if (!warnedTwice)
                    ps.makeWarning(-5865,
                                   "the link from >-node '%s' to >-node '%s' already exists, so it is not added again",
                                   parent->getName(), child->getName());
                warnedTwice = true;
                continue;
            }
            rept_hv* r = AddLink_ibn(parent, child);
            if (Failed(r)) {
                keep(r);
                return nullptr;
            }
        }
    }

    // ---- Blocks ----
    // Reads a field name (any length); "HRUNTIME" becomes "HR".
    std::string readFieldName() {
        strin_hv w;
        ps.readString(w);
        std::string f(w.start ? w.start : "", (size_t)w.num());
        size_t at = f.find("HRUNTIME");
        if (at != std::string::npos) f.replace(at, 8, "HR");
        return f;
    }
    // The fields of a block after its '{'; `isNet` for the net block, whose
    // word is `blockWord`.
    void readFields(bool isNet, const std::string& blockWord, int objKind) {
        for (;;) {
            if (ps.isAtEnd()) {
                ps.makeNotice(-3039, "missing '}' at end");
                return;
            }
            char c = ps.readPunc();
            if (c == '}') return;
            if (c) {
                ps.makeWarning(-3035, "unexpected punctuation %s", CharName_hv((unsigned char)c));
                continue;
            }
            const int64_t wordStart = ps.getCurPosn();
            std::string f = readFieldName();
            setField(f);
            char p = ps.readPunc();
            if (p == '=') {
                FieldReader fr = isNet ? chooseNetField(f) : objKind == 1 ? chooseNodeField(f) : choosePotentialField(f);
                if (!fr) {
                    ps.makeWarning(-3037, "unknown or ignored field");
                    ps.skipStatement();
                } else {
                    try {
                        (this->*fr)(f);
                    } catch (rept_hv* r) {
                        ps.setError(r);
                        ps.skipStatement();
                    }
                }
            } else {
                if (isNet && HuginVersion == 6 && blockWord == "class") {
                    ps.gotoPosn(wordStart);
                    ps.field = nullptr;
                    return;
                }
                ps.makeError(-3036, "missing '=' after field name");
                ps.skipStatement();
            }
            ps.field = nullptr;
            char s = ps.readPunc();
            if (s != ';') {
                ps.makeWarning(-3038, "missing semicolon at end");
                if (s == '}') return;
            }
        }
    }
    void readNetBlock(const std::string& word) {
        setContext(word.c_str(), nullptr);
        node = nullptr;
        try {
            char c = ps.readPunc();
            if (c == 0 && !ps.isAtEnd()) {
                strin_hv nm;
                ps.readString(nm);
                if (nm.num() > 0) {
                    ForeignNetLabel(net, nm.getCStr());
                    nameText = net.name;
                    ps.name = nameText.c_str();
                }
                c = ps.readPunc();
            }
            if (c != '{') {
                ps.makeError(-3034, "missing '{' after '%s'", ps.name ? ps.name : word.c_str());
                ps.skipStructure('{', '}', true);
                return;
            }
            readFields(true, word, 0);
        } catch (rept_hv* r) {
            ps.setError(r);
            ps.skipStructure('{', '}', true);
        }
    }
    void skipObject() {
        if (ps.skipToString("{")) ps.skipStructure('{', '}', true);
    }
    void readObject(const char* kind, int objKind) {
        setContext(kind, nullptr);
        node = objKind == 1 ? readNodeHeader(kind) : readPotentialHeader();
        if (!node) {
            skipObject();
            return;
        }
        if (ps.readPunc() != '{') {
            ps.makeError(-3034, "missing '{' after '%s'", node->getName());
            ps.skipStructure('{', '}', true);
            return;
        }
        readFields(false, kind, objKind);
    }

    void makeGroups() {
        if (GroupNames.empty()) return;
        size_t k = std::max<size_t>({(size_t)NumGroups, GroupNames.size(), GroupColors.size()});
        vec_hv<NodesetStyle> styles;
        for (const NodesetStyle& s : vnet.nodesetStyles) styles.add(s);
        for (size_t i = 0; i < k; ++i) {
            NodesetStyle st;
            std::string name;
            if (i < GroupNames.size() && GroupNamed[i]) name = GroupNames[i];
            else {
                char buf[32];
                Snprintf8_hv(buf, sizeof buf, "Group_%02d", (int)i + 1);
                name = buf;
            }
            uint32_t col = i < GroupColors.size() ? GroupColors[i] : DEFAULT_GROUP_COLOR;
            st.color[0] = (unsigned char)(col >> 16);
            st.color[1] = (unsigned char)(col >> 8);
            st.color[2] = (unsigned char)col;
            st.color[3] = 255;
            st.builtin = 0;
            Snprintf8_hv(st.name, sizeof st.name, "%s", name.c_str());
            styles.add(st);
        }
        GroupNames.clear();
        GroupNamed.clear();
        GroupColors.clear();
        vnet.nodesetStyles.clear();
        for (const NodesetStyle& s : styles) vnet.nodesetStyles.add(s);
        const int first = vnet.nodesetStyles.num() - (int)k;
        for (Bnode_bn* nd : net.nodes) {
            auto it = GroupOfNode.find(nd);
            if (it == GroupOfNode.end() || it->second < 0) continue;
            if ((size_t)it->second >= k) {
                nameText = nd->getName();
                ps.name = nameText.c_str();
                ps.makeError(-4142, "group index %d for node '%s' is too high (there are %d groups)", it->second,
                             nd->getName(), (int)k);
                continue;
            }
            // Membership in the group's nodeset is kept by the nodeset
            // subsystem, which does not exist yet: the style is made.
            (void)first;
        }
    }

    void run() {
        strin_hv first;
        const int64_t start = ps.getCurPosn();
        ps.readString(first);
        ps.gotoPosn(start);
        if (EqualNoCase(std::string(first.getCStr()), "class")) HuginVersion = 6;
        else if (EqualNoCase(std::string(first.getCStr()), "net")) HuginVersion = 5;
        else {
            ps.makeError(-4004, "this is not a Hugin file, or is in an unknown format (can read version 4.* (1995) to 6.* "
                                "(2006) of Hugin .net files)");
            return;
        }
        try {
            bool done = false;
            while (!done && !ps.isAtEnd()) {
                const int64_t before = ps.getCurPosn();
                char p0 = ps.readPunc();
                if (p0) {
                    if (p0 == '}' && HuginVersion == 6) break;
                    ps.makeWarning(-3041, "unexpected punctuation %s", CharName_hv((unsigned char)p0));
                    continue;
                }
                std::string word = readFieldName();
                if (EqualNoCase(word, "net") || EqualNoCase(word, "class")) readNetBlock(word);
                else if (EqualNoCase(word, "node")) readObject("node", 1);
                else if (EqualNoCase(word, "decision")) readObject("decision node", 1);
                else if (EqualNoCase(word, "utility")) readObject("utility node", 1);
                else if (EqualNoCase(word, "potential")) readObject("potential", 2);
                else {
                    setContext(nullptr, nullptr);
                    ps.makeWarningUnknown(word.c_str(), -3040, "unknown object type '%s'", word.c_str());
                    skipObject();
                }
                setContext(nullptr, nullptr);
                node = nullptr;
                if (ps.getCurPosn() == before) ps.readChar();   // never stand still
            }
        } catch (rept_hv* r) {
            ps.setError(r);
        }
        setContext(nullptr, nullptr);
    }
};

}   // namespace

rept_hv* ParseHuginFile(InChannel_hv& channel, Bnet_bn& net, Vnet_hv& vnet) {
    MutexLock_hv lock(ReadForeignFileMutex());
    std::unique_ptr<CharProps_hv[]> classes(MakeStdCharProps_hv());
    AddCharProp_hv(classes.get(), "\"(){}=,;:|", PUNC_CHAR_PROP);
    AddCharProp_hv(classes.get(), "%", COMMENT_CHAR_PROP);
    ParseControl control;
    control.classes = classes.get();
    control.lineComment[0] = '%';
    control.listStrictness = 1;
    control.boolLeniency = 1;
    std::unique_ptr<Parser_hv> ps(channel.newParser(control));
    NumGroups = 0;
    GroupNames.clear();
    GroupNamed.clear();
    GroupColors.clear();
    GroupOfNode.clear();
    vnet.dispForm = BELIEF_BARS_DISPLAY;
    HuginReader reader(*ps, net, vnet);
    try {
        reader.run();
    } catch (rept_hv* r) {
        ps->setError(r);
    }
    try {
        double m = vnet.magnification;
        if (!(m > 0) || !std::isfinite(m)) m = 1;
        FixNodePositions(vnet, 1.25 / m, HuginVersion == 5);
        reader.makeGroups();
    } catch (rept_hv* r) {
        ps->setError(r);
    }
    NumGroups = 0;
    GroupNames.clear();
    GroupNamed.clear();
    GroupColors.clear();
    GroupOfNode.clear();
    rept_hv* kept = ps->kept;
    ps->kind = ps->name = ps->field = nullptr;
    return kept;
}
