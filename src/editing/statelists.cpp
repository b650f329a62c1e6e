// State edits from free-form texts over node lists, labelled states, and
// names made from labels (see statelists.h).
#include "editing/autoupdate.h"
#include "editing/statelists.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/questions.h"
#include "editing/setters.h"
#include "foundation/names.h"
#include "foundation/numparse.h"
#include "foundation/perms.h"
#include "foundation/strarray.h"
#include "foundation/strin.h"
#include "foundation/unicode.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "model/bnodes.h"
#include "model/naming.h"
#include "textio/Print.h"
#include "foundation/stredit.h"

// Turns lists of texts into edits of the states of belief-network nodes: adding, removing,
// renaming, matching two nodes and rewriting all states from a block of lines. Texts may be 8-bit
// or marked UTF-16, so the list operations and the line splitter bring them to one stored form
// before comparing or keeping them. A label that is a legal, unused name can become the state
// name; otherwise a legal name may be made from it and the label kept as the title. List
// operations share one undo group and suspend automatic updating while they run, then print
// counts. Reports from the node setters steer the flow: failure frees the copy offered, and a user
// abort ends the whole list.
bool Added_states_start_with_0_probab_pref = false;

namespace {

// These numbers are handed to UndoGroupScope, so each list operation opens its undo group under
// its own command.
inline constexpr int ADD_STATES_CMND = 4115;
inline constexpr int REMOVE_STATE_CMND = 4120;
inline constexpr int RENAME_STATES_CMND = 4125;

// Null and NoReq_rept_hv both count as success, and so does a report whose severity lies below
// ERROR_ERR, such as a mere notice.
bool Failed(rept_hv* r) { return r && r != NoReq_rept_hv && r->severity >= ERROR_ERR; }
// Not the plain opposite of Failed: NoReq_rept_hv is neither failed nor changed, while a null
// report counts as a change. The counters in the summaries rest on this difference.
bool Changed(rept_hv* r) { return !r || (r != NoReq_rept_hv && r->severity < ERROR_ERR); }
// NaN compares unequal to everything, itself included, so the equality test alone would let one
// through as a real value.
bool IsUndef(double x) { return x == UndefDbl_hv || std::isnan(x); }
// Tells a stop wanted by the user from an ordinary error; the list loops end on the first and go
// on after the second.
bool Halted(rept_hv* r) { return r && (r == Abort_rept_hv || r->didUserAbort()); }

// Takes an installed report off the thread's list and frees it.
void DropReport(rept_hv* r) {
    // Generic reports are compared by address throughout this code, so they must not be freed. The
    // others leave the list before they are deleted, or the list would keep a dangling pointer.
    if (!r || r->isGeneric()) return;
    r->uninstall();
    r->deleteThis();
}

// ---- Host texts ----
// A text beginning with the bytes FF FE holds UTF-16 units up to a zero unit.
// The units are read whole, up to the zero unit (Utf16UnitBytes_hv).
// A second byte-order mark after the first is dropped.

std::u16string UnitsOf(const char* marked) {
    const char* p = marked + 2;
    // No byte limit is given, so the text must really end with a zero unit; a single zero byte is
    // not enough.
    size_t bytes = Utf16UnitBytes_hv(p, SIZE_MAX);
    std::u16string units(bytes / 2, u'\0');
    // The low byte comes first. Going through unsigned char stops sign extension: the bytes E9 00
    // give 0x00E9, where a signed E9 would give 0xFFE9.
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = (char16_t)((unsigned char)p[2 * i] | ((unsigned char)p[2 * i + 1] << 8));
    if (!units.empty() && units[0] == 0xFEFF) units.erase(0, 1);
    return units;
}

// The stored form of a run of units: 8-bit text when every unit is ASCII,
// else the marker, the units and three zero bytes (a whole zero unit
// wherever the text is read from).
std::string StoredForm(const char16_t* units, size_t n) {
    // An empty run counts as ASCII and so gives an empty string without a marker.
    bool ascii = true;
    for (size_t i = 0; i < n && ascii; ++i) ascii = units[i] < 128;
    std::string out;
    if (ascii) {
        for (size_t i = 0; i < n; ++i) out += (char)units[i];
        return out;
    }
    // Room for two marker bytes, two bytes per unit and three closing zeros: 4 units take 13
    // bytes.
    out.reserve(2 * n + 5);
    out += "\xFF\xFE";
    for (size_t i = 0; i < n; ++i) {
        out += (char)(units[i] & 0xFF);
        out += (char)(units[i] >> 8);
    }
    out.append(3, '\0');
    return out;
}

// A new[] copy of a text in its stored form; null for null.
char* CopyText(const char* text) {
    // UNDEF_PTR is treated like null, so a field that was never set can be copied without a test
    // by the caller.
    if (!text || (const void*)text == UNDEF_PTR) return nullptr;
    if (!IsMarkedUtf16_hv(text)) return NewStrCopy_hv(text);
    // Decoding and encoding again normalizes the text: a marked text of ASCII units comes back as
    // plain 8-bit text. Callers count on this when they test the copy for the marker a second
    // time.
    const std::u16string units = UnitsOf(text);
    const std::string stored = StoredForm(units.data(), units.size());
    char* out = new char[stored.size() + 1];
    // The stored form holds zero bytes inside the text, so it is copied by length; a string copy
    // would stop at the first ASCII unit's high byte.
    std::memcpy(out, stored.data(), stored.size());
    out[stored.size()] = 0;
    return out;
}

// Names state `st` of `nd` with a copy of `text`. The setter keeps the copy
// only when it accepts it; a refused name is freed here.
rept_hv* SetStateNameCopy(Bnode_bn& nd, int st, char* copy) {
    // On success the copy belongs to the node and must not be freed by the caller; on failure it
    // is already gone. Either way the caller is done with the pointer.
    rept_hv* r = nd.setStateName(st, copy, 3, REGULAR_CHECK);
    if (Failed(r)) delete[] copy;
    return r;
}

// The texts of a column in stored form: the host's texts where they are
// 8-bit, owned copies where they were UTF-16.
class HostColumn {
public:
    // Entries that were not converted still point at the host's own texts, so the host column has
    // to outlive this object.
    explicit HostColumn(const TextColumn_bn& in) {
        col_.reserve(in.size());
        for (const char* t : in) {
            if (t && IsMarkedUtf16_hv(t)) {
                // When this vector grows, the unique_ptrs move but the character arrays stay where
                // they are, so pointers already stored in col_ remain valid.
                owned_.emplace_back(CopyText(t));
                col_.push_back(owned_.back().get());
            } else {
                // Null entries are kept, so that index i still means the same row in each of the
                // parallel columns.
                col_.push_back(t);
            }
        }
    }
    const TextColumn_bn& get() const { return col_; }

private:
    std::vector<std::unique_ptr<char[]>> owned_;
    TextColumn_bn col_;
};

// A text for messages: a UTF-16 text shows as its placeholder.
const char* Shown(const char* text) {
    // Null becomes an empty string because the result goes to %s in messages.
    if (!text) return "";
    return IsMarkedUtf16_hv(text) ? NoUni(text) : text;
}

// Folds the two forms of "no names", null and UNDEF_PTR, into null, so that callers need one test.
// A single entry of the array may still be null.
char* const* NamesOf(const Varbl_0_bn& v) {
    return v.statenames && (void*)v.statenames != UNDEF_PTR ? v.statenames : nullptr;
}
char* const* TitlesOf(const Varbl_0_bn& v) {
    return v.statetitles && (void*)v.statetitles != UNDEF_PTR ? v.statetitles : nullptr;
}
bool HasNames(const Varbl_0_bn& v) { return NamesOf(v) != nullptr; }
// Stricter than TitlesOf: an array whose entries are all null gives false here but a non-null
// pointer there.
bool HasTitles(const Varbl_0_bn& v) {
    char* const* t = TitlesOf(v);
    if (!t) return false;
    for (int i = 0; i < v.numstates; ++i)
        if (t[i]) return true;
    return false;
}
// Null covers three cases alike: no name array, an index outside 0 to numstates - 1, and a state
// without a name.
const char* StateNameOf(const Varbl_0_bn& v, int st) {
    char* const* n = NamesOf(v);
    return n && st >= 0 && st < v.numstates ? n[st] : nullptr;
}

// The 8-bit model of a label that names are made from: at most `limit`
// characters of it, a UTF-16 label's units that are not ASCII taken as '_';
// "" for none.
std::string NameModel(const char* label, size_t limit) {
    // For example, the UTF-16 label "Größe" gives "Gr__e". In an 8-bit label the limit counts
    // bytes and bytes above 127 pass unchanged, leaving it to the name maker to deal with them.
    std::string out;
    if (label && IsMarkedUtf16_hv(label)) {
        const std::u16string units = UnitsOf(label);
        for (size_t i = 0; i < units.size() && i < limit; ++i) out += units[i] < 128 ? (char)units[i] : '_';
    } else if (label) {
        for (size_t i = 0; label[i] && i < limit; ++i) out += label[i];
    }
    return out;
}

// A legal name (at most 30 characters) made from the first 30 characters
// of the label, differing from the names of the other states.
std::string LegalUniqueStateName(const Varbl_0_bn& v, int skip, const char* label, char fill) {
    // The zero fill ends the copied text, since the model has at most 30 bytes. The remaining room
    // lets the name be changed in place and lengthened to make it unique.
    char buf[72] = {0};
    const std::string model = NameModel(label, 30);
    std::memcpy(buf, model.data(), model.size());
    // State `skip` is left out, so that a state's present name doesn't clash with its own new one.
    // Pass -1 when the state does not exist yet, and each existing name is avoided.
    std::vector<const char*> others;
    char* const* names = NamesOf(v);
    for (int i = 0; names && i < v.numstates; ++i)
        if (i != skip && names[i]) others.push_back(names[i]);
    ToLegalUniqueName_hv(buf, others.data(), (int)others.size(), fill);
    return buf;
}

// Whether the label may be the name of state `st` (numstates for a new one).
bool IsLegalStateName(const Varbl_0_bn& v, int st, const char* label) {
    // A UTF-16 label is turned down before the check, which takes 8-bit text.
    if (!label || IsMarkedUtf16_hv(label)) return false;
    char mesg[LEGAL_NAME_MESG_LEN];
    return v.checkStateName(label, st, mesg) == 0;
}

// Where added states go: before a last state called "other", else at the end.
int InsertPosition(const Varbl_0_bn& v) {
    // With the states low, high, other the result is 2, so a new state lands before "other";
    // without "other" it would be 3. The answer holds for the present states only and has to be
    // worked out again after each insertion.
    const int n = v.numstates;
    if (n <= 0) return n;
    // Titles are consulted only when the variable has no names, so a named last state that is
    // merely titled "other" does not count.
    const char* last = HasNames(v) ? NamesOf(v)[n - 1] : (TitlesOf(v) ? TitlesOf(v)[n - 1] : nullptr);
    return last && !IsMarkedUtf16_hv(last) && std::strcmp(last, "other") == 0 ? n - 1 : n;
}

// A state whose level is x (relative tolerance 1e-5), or -1.
int StateWithLevel(const Varbl_0_bn& v, double x) {
    if (!v.levels || IsUndef(x)) return -1;
    // A variable that is not discrete has one level more than it has states, so a level index
    // would not be a state index; the loop is then skipped and the answer is -1.
    const int n = v.isDiscrete() ? v.numstates : 0;
    for (int i = 0; i < n; ++i)
        if (eqf_hv(v.levels[i], x, 1e-5)) return i;
    return -1;
}

// Returns the first match when several states share a title, as titles need not differ.
int TitledState(const Varbl_0_bn& v, const char* text) {
    char* const* t = TitlesOf(v);
    if (!t || !text) return -1;
    for (int i = 0; i < v.numstates; ++i)
        if (t[i] && SameText(t[i], text)) return i;
    return -1;
}
// The comparison is exact and case-sensitive. A UTF-16 text is refused first, because strcmp would
// stop at a zero byte inside it.
int NamedState(const Varbl_0_bn& v, const char* text) {
    char* const* n = NamesOf(v);
    if (!n || !text || IsMarkedUtf16_hv(text)) return -1;
    for (int i = 0; i < v.numstates; ++i)
        if (n[i] && std::strcmp(n[i], text) == 0) return i;
    return -1;
}

// Checks the node list of a list operation: non-empty, without nulls.
bool ListUsable(const BndList_bn& nodes, const char* what) {
    // An empty list is refused as well, which lets the callers read nodes[0] without a test of
    // their own. The error is raised here, so a caller just returns.
    bool ok = nodes.num() > 0;
    for (int i = 0; ok && i < nodes.num(); ++i) ok = nodes[i] != nullptr;
    if (!ok) newerr_hv(-5794, "can't %s, because the list of >-node-s is empty or holds a null", what);
    return ok;
}

// List operations pass over nodes that fail this test without an error; their count stays at -1
// and they get no line in the summary.
bool Workable(const Bnode_bn& nd) { return nd.var.discrete == DISCRETE_VAR && !nd.isDocnNode(); }

// Lets the three columns differ in length: a row past the end of a shorter one reads as an empty
// cell.
const char* TextAt(const TextColumn_bn& col, size_t i) { return i < col.size() ? col[i] : nullptr; }

// The report of the most recent error of this thread made since `mark`
// (the number of reports pending then), or null.
rept_hv* NewestErrorSince(int mark) {
    // The search runs from the newest report back to `mark`. With mark 3 and 5 reports pending it
    // looks at index 4, then 3; reports that were there before are left alone.
    if (!Errs_TLS) return nullptr;
    for (int i = Errs_TLS->subs.num() - 1; i >= mark && i >= 0; --i) {
        rept_hv* r = Errs_TLS->subs[i];
        if (r && r->severity >= ERROR_ERR) return r;
    }
    return nullptr;
}
int PendingCount() { return Errs_TLS ? Errs_TLS->subs.num() : 0; }

}  // namespace

// ---- Single nodes ----

rept_hv* DeleteNodeState(Bnode_bn& node, int state) {
    // The caller must give a valid index; it is asserted here and the removal itself is asked to
    // run without checks.
    ASSERT_hv(state >= 0 && state < node.var.numstates);
    return node.removeState(state, NO_CHECK);
}

// Gives names to the states of an unnamed variable: the prefix and the state's index, except that
// state `index` takes `text` if there is one. For three states and the prefix "s" these are s0,
// s1, s2. A variable that has names, or no states, is left as it is.
rept_hv* CreateStateNames(Bnode_bn& node, const char* prefix, int index, const char* text, int check) {
    if (HasNames(node.var)) return NoReq_rept_hv;
    const int n = node.var.numstates;
    if (n <= 0) return NoReq_rept_hv;
    if (!prefix) prefix = "s";
    // The non-throwing form turns lack of memory into a report. The entries start as null, so a
    // partly filled array could be freed.
    char** names = new (std::nothrow) char*[(size_t)n]();
    if (!names) {
        if (check == QUICK_CHECK) return NoMem_rept_hv;
        return text ? newerr_mem_hv(-3062, 8.0 * n, "for >-node '%s' state names", node.getName())
                    : newerr_mem_hv(-3061, 8.0 * n, "for list of >-node '%s' state names", node.getName());
    }
    for (int i = 0; i < n; ++i) {
        if (i == index && text) {
            names[i] = CopyText(text);
        } else {
            char buf[48];
            // At most 30 characters of prefix, 11 for an int and the closing zero make 42, which
            // fits the 48 bytes.
            Snprintf8_hv(buf, sizeof buf, "%.30s%d", prefix, i);
            names[i] = NewStrCopy_hv(buf);
        }
    }
    rept_hv* r = node.setStateNames(names, check);
    // The array passes to the node only on success, so a refused one is freed with its texts.
    if (Failed(r)) FreeStateNames_bn(names, n);
    return r;
}

// Adds one state and, if given, its name and level. The order matters: the other states are named
// first, then the state is added, and only then can its level be set.
rept_hv* InsertNodeState(Bnode_bn& node, int position, const char* name, double level, float fill, int check) {
    // A UTF-16 name of ASCII characters is used as 8-bit text; any other is
    // no legal name, and is refused here as the name setter refuses one
    // (the state editor reads its names as 8-bit text).
    std::unique_ptr<char[]> stored;
    if (name && IsMarkedUtf16_hv(name)) {
        // The copy normalizes the name, so the marker test below finds just those names that hold
        // a unit outside ASCII.
        stored.reset(CopyText(name));
        name = stored.get();
        if (IsMarkedUtf16_hv(name)) {
            char mesg[LEGAL_NAME_MESG_LEN] = {0};
            CheckLegalName_hv(name, NAME_ILLEGAL_CHAR, mesg);
            return RefuseCheck(check, -2231, "'%s' cannot be a state name, because it %s", NoUni(name), mesg);
        }
    }
    const int n = node.var.numstates;
    // Any position out of range means the end. It is settled here because the level is set at the
    // same index after the insertion.
    if (position < 0 || position > n) position = n;
    // One named state among unnamed ones would leave the name array incomplete, so the existing
    // states first become s0, s1 and so on.
    if (name && !HasNames(node.var) && n > 0) {
        rept_hv* r = CreateStateNames(node, "s", -1, nullptr, check);
        if (Failed(r)) return r;
    }
    char* copy = CopyText(name);
    rept_hv* r = node.addStates(position, copy, 1, fill, check);
    if (Failed(r)) {
        // addStates keeps the copy only when it succeeds.
        delete[] copy;
        return r;
    }
    if (!IsUndef(level) && node.var.isDiscrete()) {
        // A variable without levels gets a whole array of zeros before the one level is set. The
        // count is read after the insertion: adding level 2.5 at position 1 to two states gives 0,
        // 2.5, 0.
        if (!node.var.levels) {
            const int L = node.var.numstates;
            double* zeros = new double[(size_t)(L > 0 ? L : 1)]();
            rept_hv* z = node.setLevels(zeros, NO_CHECK);
            if (Failed(z)) delete[] zeros;
        }
        rept_hv* lr = node.setLevel(position, level, REGULAR_CHECK);
        // The state is already in the node at this point, so this failure concerns its level
        // alone.
        if (Failed(lr)) return lr;
    }
    return r;
}

// Adds a state from a free label and decides whether the label becomes its name, its title, or the
// source of a made name with the label as title. The aim is to keep the variable's own style: a
// named variable stays named and an unnamed discrete one gets titles.
rept_hv* InsertNodeStateLabelled(Bnode_bn& node, int position, const char* label, double level, float fill,
                                 int check) {
    Varbl_bn& v = node.var;
    const int n = v.numstates;
    // The position is fixed here too, because the title is set afterwards at the same index.
    if (position < 0 || position > n) position = n;
    if (IsEmptyText(label)) label = nullptr;
    const bool named = HasNames(v);
    // The index n stands for a state that does not exist yet. An unnamed discrete variable goes
    // past this test even with a legal label, since naming one state would force names on the
    // others.
    if (label && IsLegalStateName(v, n, label) && (named || v.discrete == CONTINUOUS_VAR))
        return InsertNodeState(node, position, label, level, fill, check);
    if (named) {
        if (!label) return InsertNodeState(node, position, nullptr, level, fill, check);
        // Reached with a label that is illegal or already in use. The made name avoids the names
        // of all present states, and the label itself survives as the title.
        const std::string name = LegalUniqueStateName(v, -1, label, 's');
        rept_hv* r = InsertNodeState(node, position, name.c_str(), level, fill, check);
        if (Failed(r)) return r;
        node.setStateTitle(position, CopyText(label), check);
        return r;
    }
    rept_hv* r = InsertNodeState(node, position, nullptr, level, fill, check);
    if (Failed(r)) return r;
    if (label) node.setStateTitle(position, CopyText(label), check);
    return r;
}

// Relabels one state. With nameNeeded false, a state without a name gets only a title; with true,
// a name is made for it as well.
rept_hv* SetStateLabel(Bnode_bn& node, int state, const char* label, bool nameNeeded) {
    Varbl_bn& v = node.var;
    if (state < 0 || state >= v.numstates)
        return RefuseCheck(REGULAR_CHECK, -3091,
                           "can't change the name of state with index %d of >-node %s, because its state indexes "
                           "must be between 0 and %d",
                           state, node.getName(), v.numstates - 1);
    // An empty label becomes null, so that setting it as the title below clears the title.
    if (IsEmptyText(label)) label = nullptr;
    // A legal label becomes the name directly, unless the variable works with titles alone; there
    // it goes on as a title, keeping all states labelled in one manner.
    if ((!HasTitles(v) || HasNames(v)) && label && IsLegalStateName(v, state, label))
        return SetStateNameCopy(node, state, CopyText(label));
    if (!StateNameOf(v, state) && !nameNeeded) return node.setStateTitle(state, CopyText(label), REGULAR_CHECK);
    // The state's own index is passed so that its current name may be chosen again.
    const std::string name = LegalUniqueStateName(v, state, label ? label : "", 's');
    rept_hv* r = SetStateNameCopy(node, state, NewStrCopy_hv(name.c_str()));
    if (Failed(r)) return r;
    rept_hv* t = node.setStateTitle(state, CopyText(label), REGULAR_CHECK);
    // Name and title are two edits, so the result is "nothing to do" only when neither of them
    // changed anything.
    return Failed(t) ? t : (Changed(r) || Changed(t) ? Okay_rept_hv : NoReq_rept_hv);
}

// Replaces all states by `count` new ones. The label array and its texts must come from new[],
// since this method frees them or hands them to the node. The labels become names if each one is
// legal and none repeats, otherwise titles, with names made from them when makeNames is set.
rept_hv* SetStatesToLabels(Bnode_bn& node, char** labels, int count, bool makeNames) {
    ASSERT_hv(count >= 1);
    bool anyText = false;
    for (int i = 0; labels && i < count; ++i)
        if (!IsEmptyText(labels[i])) anyText = true;
    // Without a single text only the number of states is set, and the unused array is freed at
    // once.
    if (!anyText) {
        if (labels) FreeTextArray(labels, count);
        return node.setStates(count, nullptr, nullptr, nullptr, nullptr, false, REGULAR_CHECK);
    }
    // Labels in stored form: a UTF-16 one of ASCII characters becomes 8-bit.
    for (int i = 0; i < count; ++i)
        if (labels[i] && IsMarkedUtf16_hv(labels[i])) {
            char* stored = CopyText(labels[i]);
            delete[] labels[i];
            labels[i] = stored;
        }
    bool allNames = true;
    // The loop stops at the first unfit label. So when label i is compared with the earlier ones,
    // those are known to be non-null 8-bit texts and strcmp can take them.
    for (int i = 0; i < count && allNames; ++i) {
        const char* s = labels[i];
        allNames = s && !IsMarkedUtf16_hv(s) &&
                   CheckLegalName_hv(s, NAME_MISSING | NAME_EMPTY | NAME_TOO_LONG | NAME_ILLEGAL_CHAR |
                                            NAME_NONALPHA_START | NAME_STAR_END) == 0;
        for (int j = 0; j < i && allNames; ++j) allNames = std::strcmp(labels[j], s) != 0;
    }
    if (allNames) {
        rept_hv* r = node.setStates(count, labels, nullptr, nullptr, nullptr, false, REGULAR_CHECK);
        if (Failed(r)) {
            errxxx_hv(-5797, "giving >-node %s states named by labels", node.getName());
            // A refused setStates leaves the array with this method, which has to free it.
            FreeTextArray(labels, count);
        }
        return r;
    }
    char** names = nullptr;
    if (makeNames) {
        std::vector<std::string> models;
        std::vector<const char*> ptrs;
        models.reserve((size_t)count);
        for (int i = 0; i < count; ++i) models.push_back(NameModel(labels[i], SIZE_MAX));
        // The pointers are taken only once the list of models is complete, because a string that
        // moves as the list grows may take its characters with it.
        for (const std::string& m : models) ptrs.push_back(m.c_str());
        names = MakeLegalUniqueNames_hv(ptrs.data(), count, 'N');
    }
    // Without makeNames the name array is null, and the new states are known by their titles
    // alone.
    rept_hv* r = node.setStates(count, names, nullptr, nullptr, nullptr, false, REGULAR_CHECK);
    if (Failed(r)) {
        errxxx_hv(-5797, "giving >-node %s states labelled by titles", node.getName());
        if (names) FreeTextArray(names, count);
        FreeTextArray(labels, count);
        return r;
    }
    rept_hv* t = node.setStateTitles(labels);
    return Failed(t) ? t : r;
}

namespace {

// Names a node or a net from a label: the label itself when it can be the
// name; else `unique` turns the legal form of its first 30 characters into
// the name, and the label becomes the title.
template <class Obj, class Unique>
rept_hv* SetLabelOf(Obj& obj, const char* label, char fill, Unique unique) {
    if (!label) label = "";
    if (!IsMarkedUtf16_hv(label)) {
        // Legality is left to setName itself. A refusal is expected here and has a second try
        // below, so its report is dropped and not left for the user.
        rept_hv* r = obj.setName(label, REGULAR_CHECK);
        if (!Failed(r)) return r;
        DropReport(r);
    }
    // A default-made variable is passed, so no state names come into play; telling the new name
    // apart from others of its kind is the task of `unique`.
    const std::string name = unique(LegalUniqueStateName(Varbl_0_bn(), -1, label, fill));
    rept_hv* r = obj.setName(name.c_str(), REGULAR_CHECK);
    if (Failed(r)) return r;
    rept_hv* t = obj.setTitle(CopyText(label));
    return Failed(t) ? t : Okay_rept_hv;
}

}  // namespace

rept_hv* SetNodeLabel(Bnode_bn& node, const char* label) {
    return SetLabelOf(node, label, 'N', [&](const std::string& model) {
        if (!node.net) return model;
        // The name comes back as a new[] array, which the unique_ptr frees after it is copied. A
        // node outside a net skips this step, having no neighbours to differ from.
        std::unique_ptr<char[]> name(NewBnodeName(model.c_str(), node.net, NAME_FIRST_FREE));
        return std::string(name.get());
    });
}

rept_hv* SetNetLabel(Bnet_bn& net, const char* label) {
    // The legal form is used as it is; a net's name is not compared with others here.
    return SetLabelOf(net, label, 'B', [](const std::string& model) { return model; });
}

// Adds the states that `other` has and `node` lacks, compared by names and then by levels, each
// only when both nodes have them. `other` is only read. Where the nodes share neither kind,
// nothing is added and the result is NoReq_rept_hv.
rept_hv* AddStatesFromOtherNode(Bnode_bn& node, const Bnode_bn& other, float fill) {
    if (node.var.discrete != DISCRETE_VAR)
        return RefuseCheck(REGULAR_CHECK, -3618,
                           "can't transfer states to continuous nodes, and node '%s' is continuous", node.getName());
    if (other.var.discrete != DISCRETE_VAR)
        return RefuseCheck(REGULAR_CHECK, -3619,
                           "can't transfer states from continuous nodes, and node '%s' is continuous",
                           other.getName());
    bool added = false;
    if (HasNames(node.var) && HasNames(other.var)) {
        std::string text;
        int count = 0;
        char* const* theirs = NamesOf(other.var);
        for (int i = 0; i < other.var.numstates; ++i) {
            const char* s = theirs[i];
            // With a, b here and b, c, d there, b is passed over and the text becomes "c d" with a
            // count of 2. A blank separates the names, so they go in with one call.
            if (!s || NamedState(node.var, s) >= 0) continue;
            if (count) text += ' ';
            text += s;
            ++count;
        }
        if (count) {
            char* names = NewStrCopy_hv(text.c_str());
            rept_hv* r = node.addStates(-1, names, count, fill, REGULAR_CHECK);
            if (Failed(r)) {
                delete[] names;
                return r;
            }
            added = true;
        }
    }
    if (node.var.levels && other.var.levels) {
        for (int i = 0; i < other.var.numstates; ++i) {
            const double x = other.var.levels[i];
            if (IsUndef(x) || node.var.findStateWithLevel(x) >= 0) continue;
            // The old number of states is the index the new state will have, which the level is
            // then set by.
            const int at = node.var.numstates;
            rept_hv* r = node.addStates(at, nullptr, 1, fill, REGULAR_CHECK);
            if (Failed(r)) return r;
            node.setLevel(at, x, NO_CHECK);
            added = true;
        }
    }
    return added ? Okay_rept_hv : NoReq_rept_hv;
}

// First each node gets the states only the other has, then `node` is reordered to follow `other`.
// The order of states in `other` is kept, apart from those appended to it.
rept_hv* EqualizeNodeStates(Bnode_bn& node, Bnode_bn& other, float fill) {
    rept_hv* r = AddStatesFromOtherNode(node, other, fill);
    if (Failed(r)) return r;
    r = AddStatesFromOtherNode(other, node, fill);
    if (Failed(r)) return r;
    const int n = node.var.numstates;
    // The states can be paired off only when the numbers agree, and the order array and both lists
    // are read for n entries.
    if (n <= 0 || other.var.numstates != n) return NoReq_rept_hv;
    std::vector<int> order((size_t)n);
    // One kind of key is used, names before levels before titles, and both nodes must have it.
    if (HasNames(node.var) && HasNames(other.var))
        MakeReorderFromStrLists(NamesOf(node.var), NamesOf(other.var), n, order.data());
    else if (node.var.levels && other.var.levels)
        MakeReorderFromNumLists(node.var.levels, other.var.levels, n, order.data());
    else if (TitlesOf(node.var) && TitlesOf(other.var))
        MakeReorderFromStrLists(TitlesOf(node.var), TitlesOf(other.var), n, order.data());
    else
        return NoReq_rept_hv;
    // An order of 0, 1, 2 and so on changes nothing, so the node is not touched in that case.
    bool identity = true;
    for (int i = 0; i < n; ++i) identity = identity && order[(size_t)i] == i;
    if (identity) return NoReq_rept_hv;
    return node.reorderStates(order.data(), REGULAR_CHECK, nullptr);
}

// ---- Node lists ----

namespace {

// The console summary of a list edit: for one node the sentence `single`
// (a count and the node's name) when the node was worked on (count >= 0);
// for several, the table headed `heading` with a row for each node whose
// count is at least `least`.
void ReportStateCounts(const BndList_bn& nodes, const std::vector<int>& counts, const char* single,
                       const char* heading, int least) {
    if (nodes.num() == 1) {
        if (counts[0] >= 0) RawPrintf_hv(single, counts[0], nodes[0]->getName());
        return;
    }
    RawPrintf_hv("%s", heading);
    for (int k = 0; k < nodes.num(); ++k)
        if (counts[(size_t)k] >= least) RawPrintf_hv("%-20s %6d\n", nodes[k]->getName(), counts[(size_t)k]);
    RawPrintf_hv("\n");
}

}  // namespace

void DeleteStatesFromNodes(const BndList_bn& nodes, const TextColumn_bn& hostTexts) {
    if (!ListUsable(nodes, "remove states")) return;
    const HostColumn host(hostTexts);
    const TextColumn_bn& texts = host.get();
    Bnet_bn* net = nodes[0]->net;
    // The start value -1 stays for nodes that are skipped or not reached after a halt, which keeps
    // them out of the summary; 0 means worked on with nothing removed.
    std::vector<int> removed((size_t)nodes.num(), -1);
    {
        // The inner block bounds both scope objects. They end in reverse order, first the
        // suspension and then the undo group, and both are over before the summary is printed. A
        // node without a net gives them null.
        UndoGroupScope group(net ? &net->undoer : nullptr, net, REMOVE_STATE_CMND);
        AutoUpdateSuspension suspend(net);
        const bool one = nodes.num() == 1;
        bool halted = false;
        for (int k = 0; k < nodes.num() && !halted; ++k) {
            Bnode_bn& nd = *nodes[k];
            if (!Workable(nd)) continue;
            const int start = nd.var.numstates;
            // The texts are taken from last to first. When they follow the order of the states,
            // each removal shifts only states that have been dealt with already.
            for (size_t i = texts.size(); i-- > 0 && !halted;) {
                const char* text = texts[i];
                if (!text) continue;
                const int st = FindStateDenoted(text, nd.var);
                rept_hv* r = nullptr;
                if (st >= 0 && st < nd.var.numstates) r = nd.removeState(st, REGULAR_CHECK);
                else if (one) r = newerr_hv(-3400, "Node '%s' does not have state '%s'", nd.getName(), Shown(text));
                halted = Halted(r);
            }
            // The count comes from the number of states before and after, so refused removals are
            // not in it.
            removed[(size_t)k] = start - nd.var.numstates;
        }
    }
    ReportStateCounts(nodes, removed, "Removed %d states from node '%s'.\n", "\nNode         States removed\n", 0);
}

void RenameStatesOfNodes(const BndList_bn& nodes, const TextColumn_bn& hostOlds, const TextColumn_bn& hostNews) {
    // The two columns are read by the same index, so unequal lengths are refused before anything
    // is changed.
    if (hostOlds.size() != hostNews.size()) {
        newerr_hv(-5795, "can't rename states, because there are %d old texts and %d new labels", (int)hostOlds.size(),
                  (int)hostNews.size());
        return;
    }
    if (!ListUsable(nodes, "rename states")) return;
    const HostColumn hostOld(hostOlds), hostNew(hostNews);
    const TextColumn_bn& olds = hostOld.get();
    const TextColumn_bn& news = hostNew.get();
    Bnet_bn* net = nodes[0]->net;
    std::vector<int> renamed((size_t)nodes.num(), -1);
    {
        UndoGroupScope group(net ? &net->undoer : nullptr, net, RENAME_STATES_CMND);
        AutoUpdateSuspension suspend(net);
        const bool one = nodes.num() == 1;
        bool halted = false;
        for (int k = 0; k < nodes.num() && !halted; ++k) {
            Bnode_bn& nd = *nodes[k];
            if (!Workable(nd)) continue;
            int count = 0;
            // The pairs work one after the other on the current names. With a to b and then b to
            // c, a state a in a node without b ends as c.
            for (size_t i = 0; i < olds.size() && !halted; ++i) {
                const char* old = olds[i];
                const char* label = news[i];
                if (!old) continue;
                rept_hv* r;
                // An exact name comes first and can be replaced by a new name. A state found in
                // some other way gets the label as its title, and its name is left as it is.
                int st = NamedState(nd.var, old);
                if (st >= 0) {
                    r = SetStateLabel(nd, st, label, false);
                } else if ((st = FindStateDenoted(old, nd.var)) >= 0 && st < nd.var.numstates) {
                    r = nd.setStateTitle(st, IsEmptyText(label) ? nullptr : CopyText(label), REGULAR_CHECK);
                } else if (one) {
                    r = newerr_hv(-3401, "Node '%s' does not have state '%s'", nd.getName(), Shown(old));
                    halted = Halted(r);
                    continue;
                } else {
                    continue;
                }
                // A new label equal to the old one can give NoReq_rept_hv, which is not counted as
                // a rename.
                if (Changed(r)) ++count;
                halted = Halted(r);
            }
            renamed[(size_t)k] = count;
        }
    }
    // The least count of 1 leaves nodes without a renamed state out of the table, while the table
    // of removals also lists zeros.
    ReportStateCounts(nodes, renamed, "Renamed %d states in node '%s'.\n", "\nNode         States renamed\n", 1);
}

namespace {

// The order is also the index into the words in DupHandling::check, so the two must be changed
// together.
enum DupKind { DUP_NONE, DUP_NAMED, DUP_NUMBERED, DUP_TITLED };
enum DupAction { DUP_ADD, DUP_SKIP, DUP_REPLACE, DUP_STOP };

// What to do with duplicates in one AddStatesToNodes call: the first is
// asked about, and skip or replace then stands for the rest of the call.
struct DupHandling {
    bool skip = false, replace = false, addBoth = false;

    // Looks at the remembered answers first and asks only when none of them applies. DUP_STOP is
    // not remembered, since it ends the whole call.
    DupAction check(const Bnode_bn& nd, DupKind kind, const char* text) {
        if (skip) return DUP_SKIP;
        if (replace) return DUP_REPLACE;
        // "Add Both" cannot cover a named duplicate, because two states of one node may not share
        // a name. Such a case is asked about even after that answer.
        if (addBoth && kind != DUP_NAMED) return DUP_ADD;
        static const char* const kinds[] = {"", "named", "numbered", "titled"};
        const bool named = kind == DUP_NAMED;
        std::unique_ptr<strin_hv> answer(AskChoice_hv(
            0, 0, named ? "Skip Duplicates,Replace,Stop" : "Add Both,Skip Duplicates,Replace,Stop",
            named ? "Replace" : kind == DUP_NUMBERED ? "Add Both" : "Skip", "Node '%s' already has a state %s '%s'",
            nd.getName(), kinds[kind], Shown(text)));
        const char* a = answer ? answer->getCStr() : "";
        // Only the start of the answer is compared, so "Skip" and "Skip Duplicates" mean the same.
        if (std::strncmp(a, "Stop", 4) == 0) return DUP_STOP;
        if (std::strncmp(a, "Skip", 4) == 0) {
            skip = true;
            return DUP_SKIP;
        }
        if (std::strncmp(a, "Replace", 7) == 0) {
            replace = true;
            return DUP_REPLACE;
        }
        addBoth = true;
        return DUP_ADD;
    }
};

// Reads an entry's value; the undefined value for an empty text.
rept_hv* ReadValue(const char* text, double& value) {
    // The value is set before anything can fail, so the caller has a defined number even after an
    // empty text. The null report returned for that case counts as success.
    value = UndefDbl_hv;
    if (IsEmptyText(text)) return nullptr;
    return str_to_double_hv(&value, text);
}

// Counts one replaced value when the setter changed something.
rept_hv* Replaced(rept_hv* r, int& replaced) {
    if (Changed(r)) ++replaced;
    return r;
}

}  // namespace

// Reads each row by the number of columns: value, name and title for three; value and label, or
// name and title, for two; a number or a label for one. Rows are handled one at a time, so later
// rows see the states that earlier ones added.
void AddStatesToNodes(const BndList_bn& nodes, const TextColumn_bn& hostCol1, const TextColumn_bn& hostCol2,
                      const TextColumn_bn& hostCol3) {
    if (!ListUsable(nodes, "add states")) return;
    const HostColumn host1(hostCol1), host2(hostCol2), host3(hostCol3);
    const TextColumn_bn& col1 = host1.get();
    const TextColumn_bn& col2 = host2.get();
    const TextColumn_bn& col3 = host3.get();
    // A single non-null entry in the third column makes all rows three-column rows.
    bool third = false;
    for (const char* t : col3) third = third || t;
    const int columns = third ? 3 : col2.empty() ? 1 : 2;
    const float fill = Added_states_start_with_0_probab_pref ? 1.0f : UndefFloat_hv;
    Bnet_bn* net = nodes[0]->net;
    const int numNodes = nodes.num();
    const int numEntries = (int)col1.size();
    const bool oneNode = numNodes == 1;
    std::vector<int> added((size_t)numNodes, -1), replaced((size_t)numNodes, 0);
    {
        UndoGroupScope group(net ? &net->undoer : nullptr, net, ADD_STATES_CMND);
        AutoUpdateSuspension suspend(net);
        // One object serves all nodes, so an answer given for the first node holds for the rest as
        // well.
        DupHandling dups;
        bool halted = false;
        for (int k = 0; k < numNodes && !halted; ++k) {
            Bnode_bn& nd = *nodes[k];
            if (!Workable(nd)) continue;
            const int start = nd.var.numstates;
            int& repl = replaced[(size_t)k];
            // The value -1 means not asked yet. The answer is kept for this node and asked afresh
            // for the next.
            bool3 levelAnswer = -1;   // the one-column question, asked once per node
            for (int e = 0; e < numEntries && !halted; ++e) {
                // Taken before the row is worked on, so that reports made from here on can be told
                // from older ones.
                const int mark = PendingCount();
                rept_hv* r = nullptr;
                const char* c1 = TextAt(col1, (size_t)e);
                const char* c2 = TextAt(col2, (size_t)e);
                const char* c3 = TextAt(col3, (size_t)e);
                Varbl_bn& v = nd.var;
                // Worked out again for each row, which keeps the rows in order: adding x and y to
                // a, other inserts at 1 and then at 2, giving a, x, y, other.
                const int pos = InsertPosition(v);
                if (columns == 3) {
                    double x;
                    if (Failed(r = ReadValue(c1, x))) {
                        // The message is copied first because it is an argument to the call that
                        // replaces it.
                        const std::string m = r->mesg ? r->mesg : "";
                        RewordRept(r, "%s\n(could extra tab characters be creating 3 columns?)", m.c_str());
                    } else {
                        // The first match decides, by name, then value, then title. A value of 0
                        // is not looked up, and 0 is also what InsertNodeState gives to states
                        // that had no value.
                        DupKind kind = DUP_NONE;
                        int st = NamedState(v, c2);
                        if (st >= 0) kind = DUP_NAMED;
                        else if (x != 0 && !IsUndef(x) && (st = StateWithLevel(v, x)) >= 0) kind = DUP_NUMBERED;
                        else if ((st = TitledState(v, c3)) >= 0) kind = DUP_TITLED;
                        DupAction act = kind == DUP_NONE ? DUP_ADD
                                                         : dups.check(nd, kind, kind == DUP_NAMED ? c2
                                                                                : kind == DUP_TITLED ? c3 : c1);
                        if (act == DUP_STOP) {
                            r = Abort_rept_hv;
                        } else if (act == DUP_ADD) {
                            r = InsertNodeState(nd, pos, IsEmptyText(c2) ? nullptr : c2, x, fill, REGULAR_CHECK);
                            if (!Failed(r) && !IsEmptyText(c3)) nd.setStateTitle(pos, CopyText(c3), REGULAR_CHECK);
                        } else if (act == DUP_REPLACE) {
                            // The part that matched stays and the other two are replaced. An empty
                            // title cell clears the title of a state found by name, while for the
                            // other kinds an empty cell leaves the old text alone.
                            if (kind == DUP_NAMED) {
                                r = Replaced(nd.setStateTitle(st, IsEmptyText(c3) ? nullptr : CopyText(c3), REGULAR_CHECK), repl);
                                if (!Failed(r) && !IsUndef(x)) r = Replaced(nd.setLevel(st, x, REGULAR_CHECK), repl);
                            } else if (kind == DUP_NUMBERED) {
                                if (!IsEmptyText(c2)) r = Replaced(SetStateNameCopy(nd, st, CopyText(c2)), repl);
                                if (!Failed(r) && !IsEmptyText(c3))
                                    r = Replaced(nd.setStateTitle(st, CopyText(c3), REGULAR_CHECK), repl);
                            } else {
                                if (!IsEmptyText(c2)) r = Replaced(SetStateNameCopy(nd, st, CopyText(c2)), repl);
                                if (!Failed(r) && !IsUndef(x)) r = Replaced(nd.setLevel(st, x, REGULAR_CHECK), repl);
                            }
                        }
                    }
                } else if (columns == 2 && c1 && !IsMarkedUtf16_hv(c1) && c1[0] >= '0' && c1[0] <= '9') {
                    // A first cell that begins with a digit makes the row a value and a label, as
                    // in "2.5" and "high".
                    double x;
                    if (!Failed(r = ReadValue(c1, x))) {
                        DupKind kind = DUP_NONE;
                        int st = NamedState(v, c2);
                        if (st >= 0) kind = DUP_NAMED;
                        else if (!IsUndef(x) && (st = StateWithLevel(v, x)) >= 0) kind = DUP_NUMBERED;
                        else if ((st = TitledState(v, c2)) >= 0) kind = DUP_TITLED;
                        DupAction act = kind == DUP_NONE ? DUP_ADD : dups.check(nd, kind, kind == DUP_NUMBERED ? c1 : c2);
                        if (act == DUP_STOP) {
                            r = Abort_rept_hv;
                        } else if (act == DUP_ADD) {
                            r = InsertNodeStateLabelled(nd, pos, c2, x, fill, REGULAR_CHECK);
                        } else if (act == DUP_REPLACE) {
                            // Found by its name or title, the state already has the label, so only
                            // the value is new.
                            if (kind != DUP_NUMBERED) {
                                if (!IsUndef(x)) r = Replaced(nd.setLevel(st, x, REGULAR_CHECK), repl);
                            } else if (!IsEmptyText(c2)) {
                                // Found by its value, the state takes the label as its name if the
                                // variable uses names and the label can be one, otherwise as its
                                // title.
                                if (HasNames(v) && IsLegalStateName(v, st, c2))
                                    r = Replaced(SetStateNameCopy(nd, st, CopyText(c2)), repl);
                                else
                                    r = Replaced(nd.setStateTitle(st, CopyText(c2), REGULAR_CHECK), repl);
                            }
                        }
                    }
                } else if (columns == 2) {
                    // Here the row is a name and a title, and the new state gets no value.
                    DupKind kind = DUP_NONE;
                    int st = NamedState(v, c1);
                    if (st >= 0) kind = DUP_NAMED;
                    else if ((st = TitledState(v, c2)) >= 0) kind = DUP_TITLED;
                    DupAction act = kind == DUP_NONE ? DUP_ADD : dups.check(nd, kind, kind == DUP_NAMED ? c1 : c2);
                    if (act == DUP_STOP) {
                        r = Abort_rept_hv;
                    } else if (act == DUP_ADD) {
                        r = InsertNodeState(nd, pos, IsEmptyText(c1) ? nullptr : c1, UndefDbl_hv, fill, REGULAR_CHECK);
                        if (!Failed(r) && !IsEmptyText(c2)) nd.setStateTitle(pos, CopyText(c2), REGULAR_CHECK);
                    } else if (act == DUP_REPLACE) {
                        if (kind == DUP_NAMED)
                            r = Replaced(nd.setStateTitle(st, IsEmptyText(c2) ? nullptr : CopyText(c2), REGULAR_CHECK), repl);
                        else if (!IsEmptyText(c1))
                            r = Replaced(SetStateNameCopy(nd, st, CopyText(c1)), repl);
                    }
                } else if (!IsEmptyText(c1)) {
                    double x = UndefDbl_hv;
                    bool asLevel = false;
                    // Only a variable that already has levels can take the text as a number.
                    // Otherwise the generic failure sends it straight to the label path without
                    // parsing.
                    rept_hv* parsed = v.levels ? str_to_double_hv(&x, c1) : Fail_rept_hv;
                    // A text that is no number is a label, and leaves no report behind.
                    if (Failed(parsed)) DropReport(parsed);
                    if (!Failed(parsed) && !IsUndef(x)) {
                        // With names or titles present, "3" could be meant as a value or as a
                        // label, so the user is asked. Without either it is taken as a value.
                        if (HasNames(v) || HasTitles(v)) {
                            if (levelAnswer < 0) {
                                bool3 answer = 1;
                                bool cancelled = false;
                                const bool yes = AskYesOrNo_hv(0, 0, answer, &cancelled,
                                                               "Would you like to add %g as a state numeric value "
                                                               "(rather than a state title), to node '%s'?",
                                                               x, nd.getName());
                                // Cancelling ends the call for all nodes; the states added so far
                                // stay and are counted below.
                                if (cancelled) {
                                    halted = true;
                                    break;
                                }
                                levelAnswer = yes ? 1 : 0;
                            }
                            asLevel = levelAnswer == 1;
                        } else {
                            asLevel = true;
                        }
                    }
                    if (asLevel) {
                        if (StateWithLevel(v, x) >= 0) {
                            // With several nodes a duplicate is passed over in silence, since it
                            // may be new to some of them.
                            if (oneNode)
                                r = newerr_hv(-2873, ">-node %s already has a state '%s'", nd.getName(), Shown(c1));
                        } else {
                            r = InsertNodeState(nd, pos, nullptr, x, fill, REGULAR_CHECK);
                        }
                    } else if (v.findState(c1) >= 0) {
                        if (oneNode) r = newerr_hv(-2873, ">-node %s already has a state '%s'", nd.getName(), Shown(c1));
                    } else {
                        r = InsertNodeStateLabelled(nd, pos, c1, UndefDbl_hv, fill, REGULAR_CHECK);
                    }
                }
                // An error of this entry: a halt ends the call; any other is
                // shown with the entry it belongs to, and removed.
                if (Halted(r)) {
                    halted = true;
                    break;
                }
                // The row's own report is not enough: a title set after a successful insertion can
                // fail without r showing it, so the list is searched for errors made since the
                // mark.
                rept_hv* err = Failed(r) && !r->isGeneric() ? r : NewestErrorSince(mark);
                if (err && err->didUserAbort()) {
                    halted = true;
                    break;
                }
                if (err && !err->isGeneric()) {
                    char ord[32];
                    GetOrdinalStrNumeric_0_Based_hv(e, ord);
                    // Copied before rewording, which replaces the message that is being quoted.
                    const std::string m = err->mesg ? err->mesg : "";
                    // With one node and one row the message needs no further context and is shown
                    // as it stands.
                    if (oneNode && numEntries == 1) {
                    } else if (numEntries == 1) {
                        RewordRept(err, "for node '%s', \n%s", nd.getName(), m.c_str());
                    } else if (oneNode) {
                        RewordRept(err, "for %s state to be added, \n%s", ord, m.c_str());
                    } else {
                        RewordRept(err, "for %s state to be added to node '%s', \n%s", ord, nd.getName(), m.c_str());
                    }
                    err->display(PRINT_ERR, NO_HALT, false);
                    // Removing the report after showing it keeps it from being raised again later
                    // by whoever looks at the pending list.
                    DropReport(err);
                }
            }
            // Set even when a halt broke off the rows, so the summary also covers a node that was
            // only partly done.
            added[(size_t)k] = nd.var.numstates - start;
        }
    }
    if (oneNode) {
        // The second number counts single values, not states: a state that got a new title and a
        // new level adds 2.
        if (added[0] >= 0)
            RawPrintf_hv("Added %d states to node '%s', and replaced %d values.\n", added[0], nodes[0]->getName(),
                         replaced[0]);
        return;
    }
    RawPrintf_hv("\nNode           States added     Values replaced\n");
    for (int k = 0; k < numNodes; ++k)
        if (added[(size_t)k] >= 0)
            RawPrintf_hv("%-20s %6d          %10d\n", nodes[k]->getName(), added[(size_t)k], replaced[(size_t)k]);
    RawPrintf_hv("\n");
}

namespace {

// The lines of a host text in stored form, without trailing empty lines; an
// 8-bit text is split at its line feeds, a UTF-16 one at its line-feed
// units, and a return before the line feed is dropped.  `blank` tells whether
// the text holds nothing but blanks.
std::vector<std::string> SplitLines(const char* text, bool& blank) {
    std::u16string units;
    if (text && IsMarkedUtf16_hv(text)) {
        units = UnitsOf(text);
    } else {
        // 8-bit text is widened to units so that one loop can split both kinds. Going through
        // unsigned char keeps each byte in 0 to 255, and it is cast back to the same byte later.
        for (const char* p = text ? text : ""; *p; ++p) units += (char16_t)(unsigned char)*p;
    }
    blank = true;
    for (char16_t u : units) blank = blank && (u == ' ' || u == '\t' || u == '\n' || u == '\r');
    std::vector<std::string> lines;
    if (blank) return lines;
    const bool wide = text && IsMarkedUtf16_hv(text);
    size_t start = 0;
    for (;;) {
        // The text "a", return, line feed, line feed, "b", line feed splits into a, an empty line,
        // b and an empty line. The last one is dropped, but the inner one stays, because it stands
        // for a state without a text.
        size_t end = units.find(u'\n', start);
        const size_t stop = end == std::u16string::npos ? units.size() : end;
        size_t len = stop - start;
        if (len > 0 && units[start + len - 1] == u'\r') --len;
        if (wide) {
            // Each line is put in stored form by itself, so an ASCII line of a UTF-16 text becomes
            // an ordinary 8-bit string.
            lines.push_back(StoredForm(units.data() + start, len));
        } else {
            // 8-bit text keeps its bytes as they are (UTF-8 included).  A
            // line that begins with the UTF-16 marker is read as UTF-16
            // from here on, so it is given a whole zero unit at its end.
            std::string line;
            for (size_t k = 0; k < len; ++k) line += (char)units[start + k];
            if (IsMarkedUtf16_hv(line.c_str())) line.append(3, '\0');
            lines.push_back(line);
        }
        if (end == std::u16string::npos) break;
        start = end + 1;
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// Whether the texts may be the node's state names: each a legal name, no
// two the same.
bool CanBeStateNames(const std::vector<const char*>& texts) {
    // A null entry fails the whole list, since naming the states needs a name for each. The
    // earlier entries have passed the test by the time strcmp reads them.
    for (size_t i = 0; i < texts.size(); ++i) {
        const char* t = texts[i];
        if (!t || IsMarkedUtf16_hv(t) ||
            CheckLegalName_hv(t, NAME_MISSING | NAME_EMPTY | NAME_TOO_LONG | NAME_ILLEGAL_CHAR | NAME_NONALPHA_START |
                                     NAME_STAR_END))
            return false;
        for (size_t j = 0; j < i; ++j)
            if (std::strcmp(texts[j], t) == 0) return false;
    }
    return true;
}

// `n` must be the number of entries the array has. The caller's pointer is set to null, so a
// second call does nothing.
void DropTexts(char**& arr, int n) {
    if (arr && (void*)arr != UNDEF_PTR) {
        for (int i = 0; i < n; ++i) delete[] arr[i];
        delete[] arr;
    }
    arr = nullptr;
}

// Resizes a text array to `n` entries (new ones null); the entries past
// the new end are freed.
void ResizeTexts(char**& arr, int old, int n) {
    if (!arr || (void*)arr == UNDEF_PTR) {
        arr = nullptr;
        return;
    }
    // At least one entry is allocated, even for n = 0. The texts themselves are moved, not copied,
    // so only the old pointer array is deleted afterwards.
    char** out = new char*[(size_t)(n > 0 ? n : 1)]();
    for (int i = 0; i < old; ++i) {
        if (i < n) out[i] = arr[i];
        else delete[] arr[i];
    }
    delete[] arr;
    arr = out;
}

// The direct form of SetStateNamesTitles: the texts (count of them, null
// entries allowed) are written straight into the node's variable, without
// undo.  `asNames` writes them as the state names (the caller has checked
// that they can be), else as the titles.  The comments are dropped, the
// levels resized (new entries undefined), the node's tables cleared (and
// its children's when the number of states changes, since they are laid
// out by it), and the belief arrays dropped.
void WriteStatesDirect(Bnode_bn& node, const std::vector<const char*>& texts, bool asNames) {
    Varbl_bn& v = node.var;
    const int old = v.numstates;
    const int n = (int)texts.size();
    // Done before any change, while the net's compiled form and its nodes still agree.
    if (node.net) Uncompile(*node.net);
    if (n != old) {
        if (v.statenames && (void*)v.statenames != UNDEF_PTR) {
            // Names that are in common use are exchanged for an array of the node's own first,
            // because resizing frees the entries that are cut off.
            if (IsCommonStateNames(v.statenames)) v.statenames = UnCommonizeStateNames_hv(v.statenames, old);
            ResizeTexts(v.statenames, old, n);
        } else {
            v.statenames = nullptr;
        }
        ResizeTexts(v.statetitles, old, n);
        if (v.levels) {
            // The old count is read while numstates still has its old value. A discrete variable
            // has one level per state, any other one more: 3 states take 4 levels.
            const int oldLevels = v.numLevels();
            const int newLevels = v.isDiscrete() ? n : n + 1;
            double* levels = new double[(size_t)(newLevels > 0 ? newLevels : 1)];
            for (int i = 0; i < newLevels; ++i) levels[i] = i < oldLevels ? v.levels[i] : UndefDbl_hv;
            delete[] v.levels;
            v.levels = levels;
        }
        for (Bnode_bn* child : node.succs)
            if (child) child->rel.clearTables();
        // A finding refers to states by number, and those numbers mean something else once the
        // states are replaced.
        node.finding.deleteLikeli_();
        node.finding.state = UNDEF_STATE;
        node.finding.real = UndefDbl_hv;
        v.numstates = n;
    }
    // This array was not resized above, so it is freed by the old count; names and titles have n
    // entries by now.
    DropTexts(v.statecomments, old);
    char** arr = new char*[(size_t)(n > 0 ? n : 1)]();
    for (int i = 0; i < n; ++i) arr[i] = CopyText(texts[(size_t)i]);
    if (asNames) {
        FreeStateNames_bn(v.statenames, n);
        v.statenames = arr;
    } else {
        DropTexts(v.statetitles, n);
        v.statetitles = arr;
    }
    node.rel.clearTables();
    delete[] node.beliefs;
    // Set to null at once, so that nothing later reads or frees the old array again.
    node.beliefs = nullptr;
    delete[] node.utils;
    node.utils = nullptr;
    node.beliefsValid = 0;
}

}  // namespace

// Mode 0 means titles, 1 names, and -1 names if they fit, else titles. The steps go from least to
// most change: nothing to do, a reordering of the states, new texts, a new number of states. It
// returns 1 for success, including when nothing changed, and 0 for failure or cancelling.
int SetStateNamesTitles(const char* text, Bnode_bn& node, bool3 mode, bool direct, bool* changed) {
    bool dummy = false;
    // Callers that do not want the answer may pass null; the local variable then takes the writes.
    if (!changed) changed = &dummy;
    *changed = false;
    Varbl_bn& v = node.var;
    bool blank = true;
    std::vector<std::string> lines = SplitLines(text, blank);
    // A blank text means that the names or titles are to be removed, not that the node is to lose
    // its states.
    if (blank) {
        if (direct) {
            // Noted before the array is freed, as it decides whether this counts as a change.
            const bool had = mode != 0 ? HasNames(v) : TitlesOf(v) != nullptr;
            if (mode != 0) {
                FreeStateNames_bn(v.statenames, v.numstates);
                v.statenames = nullptr;
            } else {
                DropTexts(v.statetitles, v.numstates);
            }
            *changed = had;
            return 1;
        }
        rept_hv* r = mode != 0 ? node.setStateNames(nullptr, REGULAR_CHECK) : node.setStateTitles(nullptr);
        *changed = Changed(r);
        return Failed(r) ? 0 : 1;
    }
    if (lines.empty()) {
        newerr_hv(-2184, "a discrete >-node must have at least one state");
        return 0;
    }
    if (mode == 1) {
        for (const std::string& l : lines) {
            char mesg[LEGAL_NAME_MESG_LEN] = {0};
            const char* name = IsMarkedUtf16_hv(l.c_str()) ? NoUni(l.c_str()) : l.c_str();
            // Empty lines are let through, since they stand for states without a text. The first
            // bad line ends the call before the node is touched.
            if (!l.empty() && CheckLegalName_hv(name, NAME_TOO_LONG | NAME_ILLEGAL_CHAR | NAME_NONALPHA_START |
                                                          NAME_STAR_END, mesg)) {
                newerr_hv(-2004, "these cannot be the state names, because %s.  >-cr-Perhaps make them state titles instead",
                          mesg);
                return 0;
            }
        }
    }
    const int n = v.numstates;
    int count = (int)lines.size();
    // The question is asked only when something can be lost: the number differs, there was more
    // than one state, and this node or a child has tables, as a child's tables are laid out by
    // this node's states.
    if (count != n && n > 1) {
        bool tables = node.rel.hasTables();
        for (int i = 0; i < node.succs.num() && !tables; ++i) tables = node.succs[i]->rel.hasTables();
        if (tables) {
            bool3 answer = 0;
            bool cancelled = false;
            const bool yes = AskYesOrNo_hv(0, 0, answer, &cancelled,
                                           "Do you want to change the number of states to %d?  (from %d)  \nThis will "
                                           "lose >-CPTable-s, but adding/deleting states by right-clicking wouldn't.",
                                           count, n);
            if (cancelled) return 0;
            if (!yes) {
                // Keeping n states cuts off surplus lines or adds empty ones: five lines for three
                // states keep the first three.
                lines.resize((size_t)n);
                count = n;
            }
        }
    }
    std::vector<const char*> ptrs;
    // These pointers lead into `lines`, so that list must not change from here on. An empty line
    // becomes null, meaning no text.
    for (const std::string& l : lines) ptrs.push_back(l.empty() ? nullptr : l.c_str());
    // Reads `count` entries of the array, so it is called only when count equals the number of
    // states.
    auto sameAs = [&](char* const* arr) {
        if (!arr) return false;
        for (int i = 0; i < count; ++i)
            if (!SameText(arr[i], ptrs[(size_t)i])) return false;
        return true;
    };
    if (count == n) {
        if (mode != 0 && sameAs(NamesOf(v))) return 1;
        if (mode == 0 && sameAs(TitlesOf(v))) return 1;
    }
    if (direct) {
        // Names when asked for and possible, else titles; nothing is
        // reordered, since the tables are cleared anyway.
        WriteStatesDirect(node, ptrs, mode != 0 && CanBeStateNames(ptrs));
        *changed = true;
        return 1;
    }
    // Lines that are the current texts in another order reorder the states.
    auto reorderTo = [&](char* const* arr) -> int {
        // Returns -1 when the lines are not simply the current texts in another order, which tells
        // the caller to try something else; 0 and 1 are final results.
        if (!arr) return -1;
        std::vector<int> order((size_t)count);
        MakeReorderFromStrLists(arr, ptrs.data(), count, order.data());
        std::vector<bool> seen((size_t)count, false);
        for (int i = 0; i < count; ++i) {
            const int o = order[(size_t)i];
            // The order must be a true permutation. An index out of range, a repeated one or a
            // state without a text means the lines are no pure reordering, and applying it could
            // lose a state.
            if (o < 0 || o >= count || seen[(size_t)o] || !arr[i]) return -1;
            seen[(size_t)o] = true;
        }
        rept_hv* r = node.reorderStates(order.data(), REGULAR_CHECK, nullptr);
        *changed = Changed(r);
        return Failed(r) ? 0 : 1;
    };
    // A fresh set for each use, because an array given to the node can no longer be used for a
    // second attempt.
    auto copies = [&]() {
        char** arr = new char*[(size_t)count]();
        for (int i = 0; i < count; ++i) arr[i] = CopyText(ptrs[(size_t)i]);
        return arr;
    };
    if (count == n) {
        // Reordering comes first because it carries the states along with their texts; merely
        // writing c, a, b over a, b, c would leave the old data under new labels.
        int done = mode != 0 ? reorderTo(NamesOf(v)) : -1;
        if (done < 0 && mode <= 0) done = reorderTo(TitlesOf(v));
        if (done >= 0) return done;
        if (mode != 0) {
            char** names = copies();
            rept_hv* r = node.setStateNames(names, REGULAR_CHECK);
            if (!Failed(r)) {
                *changed = Changed(r);
                return 1;
            }
            FreeTextArray(names, count);
            // A refusal of the names is not final, as the lines are tried as titles next, so its
            // report must not stay behind.
            DropReport(r);
        }
        rept_hv* r = node.setStateTitles(copies());
        *changed = Changed(r);
        return Failed(r) ? 0 : 1;
    }
    char** names = copies();
    rept_hv* r = node.setStates(count, names, nullptr, nullptr, nullptr, false, REGULAR_CHECK);
    // When the lines are refused as names, the states are created without names and the same lines
    // are then set as their titles.
    if (Failed(r)) {
        FreeTextArray(names, count);
        DropReport(r);
        r = node.setStates(count, nullptr, nullptr, nullptr, nullptr, false, REGULAR_CHECK);
        if (Failed(r)) return 0;
        node.setStateTitles(copies());
    }
    *changed = true;
    return 1;
}
