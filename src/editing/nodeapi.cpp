// The node functions of the interface: making nodes, finding them by name,
// their names, kinds, types, titles, comments and display labels; and the
// mapping of state lists between node lists.
#include <cstring>
#include <string>
#include <unordered_map>

#include "jovira.h"
#include "core/ApiCheck.h"
#include "core/env.h"
#include "core/errors.h"
#include "core/typed.h"
#include "editing/newnodes.h"
#include "model/nodeops.h"
#include "model/apitexts.h"
#include "model/bnet.h"
#include "model/bnodes.h"
#include "tables/pottable.h"
#include "model/naming.h"

namespace {

// Handed to APIText_hv with an error number wherever a function here takes a name from the host.
// OptionsPrefix does the same for option texts.
const char NamePrefix[] = "in argument 'name', ";
const char OptionsPrefix[] = "in argument 'options', ";

// Below level 2 the net is taken as it comes. Callers run this before they read net->name for a
// message.
void CheckNet(const Bnet_bn* net, int level) {
    if (level >= 2) APICheckNet_hv(net, level);
}
const char* OrEmpty(const char* text) { return text ? text : ""; }

// The text must not be null, since strlen reads it at once. The length test keeps name[n - 1] from
// reading in front of an empty text.
bool EndsWithStar(const char* name) {
    const size_t n = std::strlen(name);
    return n > 0 && name[n - 1] == '*';
}

// A name that may end in '*': null and empty from level 2, legality from
// level 3, then whether another node of the net has it.
void CheckNewNodeName(const char* name, const Bnet_bn* net, const Bnode_bn* self, int level) {
    // Under level 2 even a null or empty name passes, so the code that takes the name next must
    // cope with both.
    if (level < 2) return;
    if (!name) APIArgError_hv(-5114, "NULL passed for name");
    if (!*name) APIArgError_hv(-5142, "empty string passed for name");
    if (level < 3) return;
    APICheck_namestring(name, true);
    // A starred name is a pattern whose number is picked later among the free ones, so it can't
    // clash yet. Without a net there are no other names to clash with.
    if (EndsWithStar(name) || !net) return;
    const Bnode_bn* other = net->findNodeNamed(name);
    // Passing the node itself as self lets it be given the name it already has. NewNode_bn passes
    // null, so there each holder of the name counts as a clash.
    if (other && other != self)
        APIArgError_hv(-5512, "name '%s' is already used by another >-Bnode in >-Bnet '%s'", name, net->name);
}

// The characters of a label text as units: a marked text's units (without a
// leading byte-order mark), or the bytes of an 8-bit one.
std::u16string LabelUnits(const char* text) {
    std::u16string units;
    // The casts matter where char is signed: a plain 0xFF byte would compare as -1 and the marker
    // would be missed. The second byte is read only after the first matched, so an empty text is
    // not read past its zero.
    if (text && (unsigned char)text[0] == 0xFF && (unsigned char)text[1] == 0xFE) {
        // Clearing the lowest bit rounds an odd byte count down, 7 to 6, so the loop, which reads
        // bytes in pairs, never takes half a unit.
        const size_t bytes = Utf16UnitBytes_hv(text + 2, SIZE_MAX) & ~(size_t)1;
        // The low byte comes first: the bytes 0x41 0x30 make the unit 0x3041.
        for (size_t i = 0; i < bytes; i += 2)
            units.push_back((char16_t)((unsigned char)text[2 + i] | ((unsigned char)text[3 + i] << 8)));
        // Text that carries a second mark after the leading one would otherwise show it as a first
        // character.
        if (!units.empty() && units[0] == 0xFEFF) units.erase(0, 1);
    } else if (text) {
        // Going through unsigned char keeps the byte's value: 0xE9 becomes the unit 0x00E9, where
        // a signed char would be widened to 0xFFE9.
        for (const char* p = text; *p; ++p) units.push_back((char16_t)(unsigned char)*p);
    }
    return units;
}

// Copies a label into the host's buffer of 16-bit characters: at most
// max_chars - 1 of them and a zero.  Returns the whole label's length.
int CopyLabel(const std::u16string& units, unsigned short* label, int max_chars) {
    // With max_chars 0 nothing is written, not even the zero, so label may then be null.
    if (max_chars > 0) {
        // For 10 units and max_chars 5, n is 4: four units go to label[0] to label[3], the zero to
        // label[4], and 10 is returned. A result of max_chars or more therefore tells the host
        // that the label was cut.
        const size_t n = units.size() < (size_t)(max_chars - 1) ? units.size() : (size_t)(max_chars - 1);
        for (size_t i = 0; i < n; ++i) label[i] = units[i];
        label[n] = 0;
    }
    return (int)units.size();
}

// The two error numbers come from the caller, so that each label function reports its own. A null
// label together with max_chars 0 is accepted: it is how a host asks for the length alone.
void CheckLabelArgs(unsigned short* label, int max_chars, int level, int negNumber, int nullNumber) {
    if (level < 2) return;
    if (max_chars < 0) APIArgError_hv(negNumber, "argument 'max_chars' is %d, but it must be >= 0", max_chars);
    if (!label && max_chars != 0)
        APIArgError_hv(nullNumber,
                       "argument 'label' is NULL, but it must not be if argument 'max_chars' is nonzero (it is %d)",
                       max_chars);
}

// The display label of a node: its title, else its name.
const char* NodeLabel(const Bnode_bn& node) {
    // An empty title counts as no title. The pointer returned is the node's own text, to be used
    // before the node changes.
    const char* t = node.docn.title;
    return t && *t ? t : node.getName();
}

// Sources are checked with duplicates refused, since one node listed with two states would have no
// single answer. Destinations may repeat a node, and each of its places gets the same state.
void CheckStateList(const BnodesAPI* nodes, int level, bool allowDuplicates) {
    APICheckNodeList_hv(nodes, level, false, false, allowDuplicates);
}

// The worker of both state-list mappings: a private table from node to
// state, so no node (of this net or another) is written.
void MapStates(const int* src_states, const BndList_bn& src, int* dest_states, const BndList_bn& dest) {
    // With sources [A, B] in states [2, 0] and destinations [B, C, A], dest_states becomes [0, -5,
    // 2]. The table is filled before the first write, so both state arrays may be the same memory.
    std::unordered_map<const Bnode_bn*, int> state;
    state.reserve((size_t)src.num());
    // If unchecked input lists a node twice, its later entry wins.
    for (int i = 0; i < src.num(); ++i) state[src[i]] = src_states[i];
    for (int j = 0; j < dest.num(); ++j) {
        // Uses find and not operator[], which would insert a missing node with state 0 and make it
        // look like a real state. A node that is not among the sources gets -5.
        auto it = state.find(dest[j]);
        dest_states[j] = it == state.end() ? -5 : it->second;
    }
}

// The mapping writes a slot of every node of both lists under the lock of
// the destination's net alone: the two lists must be of one net.
void CheckSameNet(const BnodesAPI* src_nodes, const BnodesAPI* dest_nodes) {
    // A list without a net passes, as there is then nothing to compare.
    if (src_nodes->net && dest_nodes->net && src_nodes->net != dest_nodes->net)
        APIArgError_hv(-5759, "the source >-node-s are of >-net '%s' and the destination >-node-s of >-net '%s', but "
                              "they must be of one >-net",
                       ListNetName(src_nodes->net), ListNetName(dest_nodes->net));
}

// The lists are checked first because the tests after them read the node counts. A null state
// array is accepted for an empty list, whose loop in MapStates never touches it.
void CheckMapArgs(const int* src_states, const BnodesAPI* src_nodes, const int* dest_states,
                  const BnodesAPI* dest_nodes, int level) {
    if (level < 2) return;
    CheckStateList(src_nodes, level, false);
    CheckStateList(dest_nodes, level, true);
    CheckSameNet(src_nodes, dest_nodes);
    if (!src_states && src_nodes->nodes.num() > 0) APIArgError_hv(-5111, "NULL passed for 'src_states'");
    if (!dest_states && dest_nodes->nodes.num() > 0) APIArgError_hv(-5111, "NULL passed for 'dest_states'");
    // The state values themselves are looked at from level 3 on, and by then src_states is known
    // not to be null.
    if (level >= 3 && src_nodes->nodes.num() > 0)
        ThrowIfError(APICheck_nodestates(src_states, src_nodes->nodes, true, false, false, nullptr));
}

}  // namespace

// ---- Making nodes ----------------------------------------------------------------------------

JOVIRA_API node_bn* NewNode_bn(const char* name, int num_states, net_bn* net) {
    // The boolean before the fallback value is true in the functions here that change a node or
    // net, and false in those that just read or map.
    return APIFrame_hv<node_bn*>("NewNode_bn", APILOCK_OBJECT, APINetMutex_hv(net), true, nullptr, [&]() -> node_bn* {
        const int level = APICheckLevel_hv();
        APIText_hv nm(name, -5182, NamePrefix);
        CheckNet(net, level);
        if (level >= 2 && num_states < 0)
            APIArgError_hv(-5513, "argument 'num_states' is negative (=%d), trying to add new >-Bnode to >-Bnet '%s'",
                           num_states, net->name);
        // Every vector of the node (beliefs, likelihoods, table rows) has one
        // entry per state: no more states than the largest table holds.
        if (num_states > MaxTableEntries_bn)
            APIArgError_hv(-5860, "argument 'num_states' is %d, but a >-Bnode can have at most %d states", num_states,
                           MaxTableEntries_bn);
        // CheckNewNodeName would refuse a null name, but here null is a valid request for a
        // numbered default name, so it skips the check and goes on to NewNode_ibn.
        if (nm.get()) CheckNewNodeName(nm, net, nullptr, level);
        const double origin[2] = {0, 0};
        // A negative count gets this far only below level 2, and is then taken as 0, a continuous
        // node. A name ending in '*' is passed on with its star for NewNode_ibn to resolve.
        Bnode_bn* node = NewNode_ibn(nm.get(), num_states < 0 ? 0 : num_states, net, origin);
        // Null means that the net refused the node and left its report pending, so that report is
        // raised here instead of a bare null going back to the host.
        if (!node) ThrowLastError();
        return node;
    });
}

// ---- Finding nodes ---------------------------------------------------------------------------

JOVIRA_API node_bn* GetNode_bn(const net_bn* net, const char* name) {
    return APIFrame_hv<node_bn*>("GetNode_bn", APILOCK_OBJECT, APINetMutex_hv(net), false, nullptr, [&]() -> node_bn* {
        const int level = APICheckLevel_hv();
        APIText_hv nm(name, -5182, NamePrefix);
        CheckNet(net, level);
        // A NULL name is the host's slip, not a name no node has.
        if (level >= 2 && !nm.get()) APIArgError_hv(-5114, "NULL passed for name");
        // A name that no node has gives null, which is an ordinary answer and not an error.
        return net->findNodeNamed(nm);
    });
}

// Same lookup as GetNode_bn with the arguments the other way round, so a change to the checks of
// one belongs in both.
JOVIRA_API node_bn* GetNodeNamed_bn(const char* name, const net_bn* net) {
    return APIFrame_hv<node_bn*>("GetNodeNamed_bn", APILOCK_OBJECT, APINetMutex_hv(net), false, nullptr,
                                 [&]() -> node_bn* {
        const int level = APICheckLevel_hv();
        APIText_hv nm(name, -5182, NamePrefix);
        CheckNet(net, level);
        // A NULL name is the host's slip, not a name no node has.
        if (level >= 2 && !nm.get()) APIArgError_hv(-5114, "NULL passed for name");
        return net->findNodeNamed(nm);
    });
}

// ---- Reading and setting a node ------------------------------------------------------------

JOVIRA_API const char* GetNodeName_bn(const node_bn* node) {
    return APIFrame_hv<const char*>("GetNodeName_bn", APILOCK_OBJECT, APINodeMutex_hv(node), false, APIErrRetStr,
                                    [&]() -> const char* {
        APICheckNodeFrom2_hv(node, APICheckLevel_hv());
        return node->getName();
    });
}

JOVIRA_API int GetNodeKind_bn(const node_bn* node) {
    return APIFrame_hv<int>("GetNodeKind_bn", APILOCK_OBJECT, APINodeMutex_hv(node), false, 1, [&]() -> int {
        APICheckNodeFrom2_hv(node, APICheckLevel_hv());
        // The enum's values are the interface's own kind numbers, so renumbering NodeKindEN would
        // change what hosts see.
        return (int)node->kind;
    });
}

JOVIRA_API int GetNodeType_bn(const node_bn* node) {
    return APIFrame_hv<int>("GetNodeType_bn", APILOCK_OBJECT, APINodeMutex_hv(node), false, 2, [&]() -> int {
        APICheckNodeFrom2_hv(node, APICheckLevel_hv());
        // 2 stands for a discrete node and 1 for a continuous one.
        return node->var.isDiscrete() ? 2 : 1;
    });
}

JOVIRA_API net_bn* GetNodeNet_bn(const node_bn* node) {
    return APIFrame_hv<net_bn*>("GetNodeNet_bn", APILOCK_OBJECT, APINodeMutex_hv(node), false, nullptr,
                                [&]() -> net_bn* {
        APICheckNodeFrom2_hv(node, APICheckLevel_hv());
        return node->net;
    });
}

JOVIRA_API void SetNodeKind_bn(node_bn* node, int kind) {
    APIFrameVoid_hv("SetNodeKind_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        const int level = APICheckLevel_hv();
        APICheckNodeFrom2_hv(node, level);
        // The two special kinds are tested ahead of the range, so that each gets its own
        // explanation. Below level 2 the number goes to setKind as it is.
        if (level >= 2) {
            if (kind == DISCONNECTED_NODE)
                APIArgError_hv(-5505,
                               "argument 'kind' passed for >-Bnode '%s' is DISCONNECTED_NODE, but link disconnection "
                               "should be done with SwitchNodeParent_bn or CopyNodes_bn",
                               node->getName());
            if (kind == ADVERSARY_NODE)
                APIArgError_hv(-5505,
                               "argument 'kind' passed for >-Bnode '%s' is ADVERSARY_NODE, but that is not supported "
                               "yet",
                               node->getName());
            if (kind < 0 || kind > 4)
                APIArgError_hv(-5501,
                               "argument 'kind' passed for >-Bnode '%s' is %d, but it should be between 0 and %d "
                               "inclusive",
                               node->getName(), kind, 4);
        }
        // setKind can still refuse under REGULAR_CHECK. Its report is turned into an error here.
        ThrowIfError(node->setKind((NodeKindEN)kind, REGULAR_CHECK));
    });
}

JOVIRA_API void SetNodeName_bn(node_bn* node, const char* name) {
    APIFrameVoid_hv("SetNodeName_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        const int level = APICheckLevel_hv();
        APIText_hv nm(name, -5183, NamePrefix);
        APICheckNodeFrom2_hv(node, level);
        // The node is passed as self, so setting the name it already has is no clash. setName then
        // finds the names equal and changes nothing.
        CheckNewNodeName(nm, node->net, node, level);
        // The null test comes first because EndsWithStar reads the text. The star is replaced
        // here, so setName receives a finished name.
        if (nm.get() && EndsWithStar(nm) && node->net) {
            const std::string model(nm.get(), std::strlen(nm) - 1);
            // "Rain*" gives the model "Rain", while "*" alone leaves an empty model and falls back
            // to "N". The array returned belongs to this function.
            char* made = NewBnodeName(model.empty() ? "N" : model.c_str(), node->net, 2);
            rept_hv* r = nullptr;
            try {
                // setName copies the text it is given and does not take it over, so made has to be
                // deleted both when it returns and when it throws.
                r = node->setName(made, REGULAR_CHECK);
            } catch (...) {
                delete[] made;
                throw;
            }
            delete[] made;
            // Comes after the delete because it may throw, and the array would then leak.
            ThrowIfError(r);
            return;
        }
        // A null name reaches this line only below level 2. setName treats it as an empty one.
        ThrowIfError(node->setName(nm.get(), REGULAR_CHECK));
    });
}

JOVIRA_API const char* GetNodeTitle_bn(const node_bn* node) {
    return APIFrame_hv<const char*>("GetNodeTitle_bn", APILOCK_OBJECT, APINodeMutex_hv(node), false, APIErrRetStr,
                                    [&]() -> const char* {
        APICheckNodeFrom2_hv(node, APICheckLevel_hv());
        // The host gets the node's own text and not a copy. Setting another title deletes that
        // text or moves it to an undo record, so the pointer should not be kept across a change.
        return OrEmpty(node->docn.title);
    });
}

JOVIRA_API void SetNodeTitle_bn(node_bn* node, const char* title) {
    APIFrameVoid_hv("SetNodeTitle_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        APICheckNodeFrom2_hv(node, APICheckLevel_hv());
        // setTitle takes over the text it is handed, storing it or freeing it with delete[], so it
        // must get a copy and never the host's own pointer.
        ThrowIfError(node->setTitle(CopyHostFreeText(title)));
    });
}

JOVIRA_API const char* GetNodeComment_bn(const node_bn* node) {
    return APIFrame_hv<const char*>("GetNodeComment_bn", APILOCK_OBJECT, APINodeMutex_hv(node), false, APIErrRetStr,
                                    [&]() -> const char* {
        APICheckNodeFrom2_hv(node, APICheckLevel_hv());
        // As with the title, this is the node's own text, good until the comment changes.
        return OrEmpty(node->docn.comment);
    });
}

JOVIRA_API void SetNodeComment_bn(node_bn* node, const char* comment) {
    APIFrameVoid_hv("SetNodeComment_bn", APILOCK_OBJECT, APINodeMutex_hv(node), true, [&] {
        APICheckNodeFrom2_hv(node, APICheckLevel_hv());
        // Ownership passes as in SetNodeTitle_bn. Unlike a title, a comment is not part of the
        // displayed label, so setComment asks for no change of shape.
        ThrowIfError(node->setComment(CopyHostFreeText(comment)));
    });
}

JOVIRA_API int GetNodeFullTitle_bn(const node_bn* node, unsigned short* label, int max_chars, const char* options) {
    return APIFrame_hv<int>("GetNodeFullTitle_bn", APILOCK_OBJECT, APINodeMutex_hv(node), false, 0, [&]() -> int {
        const int level = APICheckLevel_hv();
        APIText_hv opts(options, -5182, OptionsPrefix);
        APICheckNodeFrom2_hv(node, level);
        CheckLabelArgs(label, max_chars, level, -5682, -5683);
        // Below level 2 a null label may come with a nonzero max_chars. Forcing 0 turns that into
        // a plain length query, where CopyLabel would otherwise write through null.
        if (!label) max_chars = 0;
        // A host can call with null and 0 to get the length L, then again with room for L + 1
        // characters.
        return CopyLabel(LabelUnits(NodeLabel(*node)), label, max_chars);
    });
}

JOVIRA_API int GetNodeStateFullTitle_bn(const node_bn* node, int state, unsigned short* label, int max_chars,
                                        const char* options) {
    return APIFrame_hv<int>("GetNodeStateFullTitle_bn", APILOCK_OBJECT, APINodeMutex_hv(node), false, 0,
                            [&]() -> int {
        const int level = APICheckLevel_hv();
        APIText_hv opts(options, -5182, OptionsPrefix);
        APICheckNodeFrom2_hv(node, level);
        // Tested at each level, since the state indexes the node's labels below. For a node with
        // no states every index is out of range. Below level 2 the answer is simply 0, with no
        // error.
        if (state < 0 || state >= node->getNumStates()) {
            if (level >= 2) APICheckStateIndex_hv(state, node);
            return 0;
        }
        CheckLabelArgs(label, max_chars, level, -5684, -5685);
        if (!label) max_chars = 0;
        // Room for a UTF-16 title cut to 128 characters: its marker, two
        // bytes a character and its zero unit.
        char buf[2 * 128 + 4] = {0};
        // LabelUnits copies the characters at once, so nothing refers to buf after this line.
        std::u16string shown = LabelUnits(node->var.getStateLabel3(state, 128, buf));
        const bool multi = opts.get() && std::strstr(opts, "multi_line");
        // Unless the options contain "multi_line", control characters become spaces one for one:
        // "a", line break, "b" turns into "a b". The length returned is the same either way.
        if (!multi)
            for (char16_t& c : shown)
                if (c < u' ' || c == 127) c = u' ';
        return CopyLabel(shown, label, max_chars);
    });
}

// ---- State lists -----------------------------------------------------------------------------

JOVIRA_API void MapStateList_bn(const int* src_states, const nodelist_bn* src_nodes, int* dest_states,
                                const nodelist_bn* dest_nodes) {
    APIFrameVoid_hv("MapStateList_bn", APILOCK_OBJECT, APINodeListMutex_hv(dest_nodes), false, [&] {
        const int level = APICheckLevel_hv();
        // No array lengths are passed to this function, so the host must supply at least one entry
        // per listed node in both arrays. MapStateList2_bn is the form that compares counts.
        CheckMapArgs(src_states, src_nodes, dest_states, dest_nodes, level);
        MapStates(src_states, src_nodes->nodes, dest_states, dest_nodes->nodes);
    });
}

JOVIRA_API void MapStateList2_bn(const int* src_states, int num_src_states, const nodelist_bn* src_nodes,
                                 int* dest_states, int num_dest_states, const nodelist_bn* dest_nodes) {
    APIFrameVoid_hv("MapStateList2_bn", APILOCK_OBJECT, APINodeListMutex_hv(dest_nodes), false, [&] {
        const int level = APICheckLevel_hv();
        // These run ahead of the counts so that a bad list is reported as such and not as a wrong
        // length. CheckMapArgs repeats them below.
        if (level >= 2) {
            CheckStateList(src_nodes, level, false);
            CheckStateList(dest_nodes, level, true);
            CheckSameNet(src_nodes, dest_nodes);
        }
        // The counts are the only guard of the host's arrays: checked always.
        if (!src_nodes || !dest_nodes || !IsLiveOfType_hv(src_nodes, BNODES_TYPE) || !IsLiveOfType_hv(dest_nodes, BNODES_TYPE))
            APIArgError_hv(-5110, "NULL passed for the >-Bnodes");
        // The count must match exactly: an array longer than the list is refused as well as a
        // shorter one.
        if (num_src_states != src_nodes->nodes.num())
            APIArgError_hv(-3945,
                           "the source state list passed has %d entries, but it must have one for each node of "
                           "src_nodes (i.e. %d entries)",
                           num_src_states, src_nodes->nodes.num());
        if (num_dest_states != dest_nodes->nodes.num())
            APIArgError_hv(-3946,
                           "the destination state list length is %d, but it must be the same as the number of "
                           "dest_nodes (i.e. %d)",
                           num_dest_states, dest_nodes->nodes.num());
        // Has to follow the count tests, because from level 3 it reads one state for each source
        // node.
        CheckMapArgs(src_states, src_nodes, dest_states, dest_nodes, level);
        MapStates(src_states, src_nodes->nodes, dest_states, dest_nodes->nodes);
    });
}
