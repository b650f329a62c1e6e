// The entry that reads another program's net file: the whole file into
// memory, a new net with one visual net, the reader of the kind, and the
// decision whether what the reader made is kept.  Also the position
// normaliser that the XML, DSC and Hugin readers finish with.
#include "formats/foreign.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/env.h"
#include "core/errors.h"
#include "core/memory.h"
#include "editing/statelists.h"
#include "foundation/names.h"
#include "foundation/strin.h"
#include "foundation/unicode.h"
#include "foundation/utils.h"
#include "model/bnet.h"
#include "model/naming.h"
#include "textio/filenames.h"
#include "textio/fileutil.h"
#include "textio/inchannel.h"
#include "visual/vnet.h"

namespace {

bool IsFailure(const rept_hv* r) { return r && r != NoReq_rept_hv && r->severity >= ERROR_ERR; }

// floor(v + 0.5), held to the int range (a hostile file's positions may lie
// anywhere; they are clamped rather than overflowed).
int RoundToInt(double v) {
    double r = std::floor(v + 0.5);
    if (!(r == r)) return 0;
    if (r > (double)INT_MAX) return INT_MAX;
    if (r < (double)INT_MIN) return INT_MIN;
    return (int)r;
}

// The net's name: the file name without its last extension, made legal.
void NetNameFromPath(const char* path, strin_hv& name) {
    name.clear();
    name.add(path ? GetFileName_hv(path) : "");
    RemoveLastFileExtension(name);
    ToLegalName_hv(name);
}

// Runs the reader of the kind; a kind without a reader is refused.
rept_hv* RunReader(int kind, InChannel_CString_hv& channel, Bnet_bn& net, Vnet_hv& vnet) {
    switch (kind) {
    case XML_BNET_FILETYPE: return ParseXMLFile(channel, net, vnet);
    case HUGIN_FILETYPE: return ParseHuginFile(channel, net, vnet);
    case DSC_FILETYPE: return ParseDscFile(channel, net, vnet);
    case DXPRESS_FILETYPE: return ParseDXPressFile(channel, net, vnet);
    case ERGO_FILETYPE: return ParseErgoFile(channel, net);
    default: return nullptr;
    }
}

bool BeginsBigEndianUtf16(const char* text, int64_t length) {
    return length >= 2 && (unsigned char)text[0] == 0xFE && (unsigned char)text[1] == 0xFF;
}

// A text saved as UTF-16 with the big-endian mark FE FF, as UTF-8 (ended by
// four NUL bytes, as every text the readers get).  A text that is no whole
// UTF-16 (an odd number of bytes, a surrogate without its partner) is
// refused with -4136 naming where; false then.  A zero unit becomes a NUL
// byte, which the channel refuses as it refuses one in an 8-bit text.
bool BigEndianUtf16ToUtf8(const char* text, int64_t length, std::string& out) {
    const int64_t bytes = length - 2;
    if (bytes % 2 != 0) {
        newerr_hv(-4136, "unacceptable 16-bit text: after its byte-order mark FE FF it holds an odd number of bytes "
                         "(%lld), so it is no whole UTF-16 text", (long long)bytes);
        return false;
    }
    const unsigned char* u = reinterpret_cast<const unsigned char*>(text) + 2;
    const int64_t units = bytes / 2;
    out.clear();
    out.reserve((size_t)units + 4);
    for (int64_t i = 0; i < units; ++i) {
        char32_t cp = (char32_t)(u[2 * i] << 8 | u[2 * i + 1]);
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            const char32_t lo = i + 1 < units ? (char32_t)(u[2 * i + 2] << 8 | u[2 * i + 3]) : 0;
            if (cp > 0xDBFF || lo < 0xDC00 || lo > 0xDFFF) {
                newerr_hv(-4136, "unacceptable 16-bit text: a lone surrogate U+%04X at character %lld",
                          (unsigned)cp, (long long)i);
                return false;
            }
            cp = 0x10000 + (cp - 0xD800) * 1024 + (lo - 0xDC00);
            ++i;
        }
        char buf[4];
        char* end = buf;
        PutNextChar_hv(end, cp);
        out.append(buf, (size_t)(end - buf));
    }
    out.append(4, '\0');
    return true;
}

// Steps 2 to 8 over a NUL-ended text of `length` bytes; `path` names the
// channel and the net (null: no name).
Bnet_bn* ReadForeignText(const char* text, int64_t length, const char* path, int kind) {
    if (kind < XML_BNET_FILETYPE || kind > ERGO_FILETYPE) {
        newerr_hv(-5731, "unknown kind %d of foreign net file (must be 11 to 15)", kind);
        return nullptr;
    }
    // A text saved as UTF-16 in the big-endian byte order is read as the
    // same text in UTF-8.
    std::string converted;
    if (BeginsBigEndianUtf16(text, length)) {
        try {
            if (!BigEndianUtf16ToUtf8(text, length, converted)) return nullptr;
        } catch (std::bad_alloc&) {
            newerr_mem_hv(-5732, (double)length * 2, "while reading a foreign net file");
            return nullptr;
        }
        text = converted.data();
        length = (int64_t)converted.size() - 4;
    }
    Bnet_bn* net = nullptr;
    try {
        // Refuses a UTF-16 text (-4136) and one with a NUL byte inside it,
        // before anything is made.
        InChannel_CString_hv channel(text, length, path ? path : "");
        strin_hv name;
        NetNameFromPath(path, name);
        net = NewVBNet(name.getCStr(), false, false);
        if (path) {
            strin_hv file(path);
            RemoveLastFileExtension(file);   // without one, the extension is appended
            file.add(".jova");
            delete[] net->filename;
            net->filename = NewStrCopy_hv(file.getCStr());
        }
        net->savedTick = MinTik;
        Vnet_hv* vnet = net->vnets.num() > 0 ? net->vnets[0] : nullptr;
        ASSERT_hv(vnet);
        vnet->bounds.right = MaxDrawCoord_hv;
        vnet->bounds.bottom = MaxDrawCoord_hv;
        // The reader places the nodes it adds itself.
        vnet->readerPlaces = true;
        rept_hv* r = RunReader(kind, channel, *net, *vnet);
        vnet->readerPlaces = false;
        if (IsFailure(r) && net->nodes.num() == 0) {
            delete net;
            return nullptr;
        }
        vnet->adjustDrawingSizeToFit(coord_hv(2 * vnet->pageSize.x, vnet->pageSize.y));
        net->exposeToApi();
        return net;
    } catch (rept_hv*) {
    } catch (std::bad_alloc&) {
        newerr_mem_hv(-5732, 0, "while reading a foreign net file");
    }
    delete net;
    return nullptr;
}

}   // namespace

Bnet_bn* ReadForeignNetFile_hv(const char* path, int kind, bool /*flag*/) {
    // Read within the memory limit: a larger file fails before any net is
    // made.  Read as a text, only as far as a NUL byte (which the channel
    // refuses), so a sparse file is never read whole.
    int64_t limit = 0;
    if (MaxMemoryLimit > 0 && MaxMemoryLimit < 9e18) limit = (int64_t)MaxMemoryLimit;
    int64_t size = 0;
    char* text = path && *path ? FileToString_hv(path, false, &size, limit, 0, true) : nullptr;
    if (text && BeginsBigEndianUtf16(text, size)) {
        // UTF-16 holds NUL bytes: read whole, to be converted before a reader sees it.
        xfree_hv(text);
        text = FileToString_hv(path, false, &size, limit, 0, false);
    }
    if (!text) {
        newerr_hv(-3468, "couldn't read file '%s' into memory", path ? path : "");
        return nullptr;
    }
    Bnet_bn* net = ReadForeignText(text, size, path, kind);
    xfree_hv(text);
    return net;
}

Bnet_bn* ReadForeignNetText_hv(const char* text, int64_t length, const char* name, int kind) {
    if (!text || length < 0) length = 0;
    // An own copy ended by four NUL bytes, so that no reader looks past the
    // caller's bytes whatever they end with.
    std::unique_ptr<char[]> copy(new char[(size_t)length + 4]);
    if (length > 0) std::memcpy(copy.get(), text, (size_t)length);
    std::memset(copy.get() + length, 0, 4);
    return ReadForeignText(copy.get(), length, name, kind);
}

void FixNodePositions(Vnet_hv& vnet, double scale, bool flip) {
    rect_hv extent;
    vnet.findExtent(extent);
    for (Vnode_hv* vn : vnet.vnodes) {
        const int x = vn->centre.x, y = vn->centre.y;
        const int nx = RoundToInt(((double)x - extent.left) * scale);
        const int ny = flip ? RoundToInt(((double)extent.bottom - y) * scale) : RoundToInt(((double)y - extent.top) * scale);
        const double dx = (double)nx + 40 - x, dy = (double)ny + 40 - y;
        vn->moveBy(coord_hv(RoundToInt(dx), RoundToInt(dy)), 1);
    }
}

// ---- Labels ------------------------------------------------------------------
// The readers name nets, nodes and states through the label edits of
// editing/statelists.h.  A label read from a file is 8-bit text the reader
// keeps; the edits are handed a copy ended by three zero bytes, so that a
// label that happens to begin FF FE still ends in a whole zero unit when
// read as UTF-16.

namespace {

// A label of a file is 8-bit text; one that begins with the bytes FE FF is
// read by a net file's reader as UTF-16 in that order and turned into FF FE
// order, so the net would not read back as it was read.  Those leading
// pairs are left out of the label the net keeps.
const char* WithoutLeadingFEFF(const char* label) {
    while ((unsigned char)label[0] == 0xFE && (unsigned char)label[1] == 0xFF) label += 2;
    return label;
}

char* CopyLabel(const char* label) {
    label = WithoutLeadingFEFF(label);
    const size_t n = std::strlen(label);
    char* copy = new char[n + 3];
    std::memcpy(copy, label, n);
    copy[n] = copy[n + 1] = copy[n + 2] = 0;
    return copy;
}

}   // namespace

rept_hv* LatestForeignError() { return GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -1); }

void ForeignNetLabel(Bnet_bn& net, const char* label) {
    if (!label) return;
    std::unique_ptr<char[]> copy(CopyLabel(label));
    SetNetLabel(net, copy.get());
}

bool ForeignNodeLabel(Bnode_bn& node, const char* label) {
    if (!label) return false;
    std::unique_ptr<char[]> copy(CopyLabel(label));
    rept_hv* r = SetNodeLabel(node, copy.get());
    // The label is the name unless it could not be, and then it is the title.
    return !IsFailure(r) && std::strcmp(node.getName(), copy.get()) != 0;
}

rept_hv* ForeignStatesToLabels(Bnode_bn& node, char** texts, int n, bool makeNames) {
    if (n <= 0) return node.setStates(0, nullptr, nullptr, nullptr, nullptr, false, REGULAR_CHECK);
    // The edit takes its labels over; the reader's texts stay the reader's.
    char** labels = new char*[(size_t)n];
    for (int i = 0; i < n; ++i) labels[i] = CopyLabel(texts && texts[i] ? texts[i] : "");
    return SetStatesToLabels(node, labels, n, makeNames);
}
