// The check of visual nets and visual nodes, run with the check of their
// model net: every field against its limits and against the model, each
// problem reported, and with fixing repaired.  With completion what is
// missing (visual nodes, sizes, links, colours, positions) is supplied
// silently: this is how a visual net read from a file or newly made gets
// what it lacks.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/ApiCheck.h"
#include "core/env.h"
#include "core/errors.h"
#include "editing/checks.h"
#include "foundation/stredit.h"
#include "foundation/strin.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "visual/vnet.h"
#include "visual/vnlayout.h"

namespace {

constexpr int MAX_COORD = 16383;
// The first point of a path not laid yet.
constexpr coord_hv UNDEFINED_POINT{-1, -1};
// The smallest drawing the check accepts on each axis.
constexpr int MIN_DRAWING = 100;
const char* const VNET_KIND = "VISUAL net";
const char* const VNODE_KIND = "VISUAL node";

void Fixed(rept_hv* r, int status) {
    if (r && !r->isGeneric()) r->fixed = status;
}

// A serious report the user halted ends the check.
void ThrowIfHalted(rept_hv* r) {
    if (r && r->severity >= ERROR_ERR && r->didUserAbort()) ThrowRept(r);
}

// "net:visual" with each part cut to 15 characters.
struct ContextName {
    char text[64];
    ContextName(const char* first, const char* second) {
        char a[24], b[24];
        CopyStrTruncDDD_hv(a, first ? first : "", 15);
        if (!second) {
            Snprintf8_hv(text, sizeof text, "%s", a);
            return;
        }
        CopyStrTruncDDD_hv(b, second, 15);
        Snprintf8_hv(text, sizeof text, "%s:%s", a, b);
    }
};

// The model node behind a visual node, when it is one (told by its tag).
Bnode_bn* RealOf(const Vnode_hv& vn) { return IsOfType(vn.node, BNODE_TYPE) ? vn.node : nullptr; }

const char* NodeName(const Vnode_hv& vn) {
    const Bnode_bn* node = RealOf(vn);
    return node ? node->getName() : "*";
}

bool Holds(const vec_hv<Vnode_hv*>& list, const Vnode_hv* vn) {
    for (const Vnode_hv* v : list)
        if (v == vn) return true;
    return false;
}

bool Placed(const Vnode_hv& vn) { return vn.centre.x != -1 && vn.centre.y != -1; }

// The link's end point at `end` lies within t of the node `at`: its
// distance from the centre less the node's size, on each axis.
bool Near(coord_hv end, const Vnode_hv& at, int t) {
    const coord_hv s(std::max(at.size.x, 0), std::max(at.size.y, 0));
    return std::abs(end.x - at.centre.x) - s.x <= t && std::abs(end.y - at.centre.y) - s.y <= t;
}

bool CheckLinks(Vnode_hv& vn, int disp, bool fix, bool complete, bool& needsLayout) {
    (void)disp;
    Vnet_hv* net = vn.vnet;
    const int n = vn.getNumPreds();
    for (int i = 0; i < n; ++i) {
        Vnode_hv* p = vn.getNthPred(i);
        if (!vn.isDisconn(i) && p && !Placed(*p)) {
            needsLayout = true;
            return true;
        }
    }
    if (n > 0 && vn.links.num() < n) {
        rept_hv* r = nullptr;
        if (!complete)
            r = newerr_hv(-3181, "%s '%s' has no `%s`", VNODE_KIND, ContextName(net->name, NodeName(vn)).text,
                          "links");
        if (fix || complete) {
            while (vn.links.num() < n) vn.links.add(VnLink_hv{});
            Fixed(r, ERR_PATCHED);
        }
        ThrowIfHalted(r);
    }
    const int tol = (int)(std::max(net->gridH, net->gridV) / 2 + 11);
    // Links from connected parents first, then those from disconnected ones.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < std::min(n, vn.links.num()); ++i) {
            if (vn.isDisconn(i) != (round == 1)) continue;
            Vnode_hv* p = vn.getNthPred(i);
            // A node that is its own parent is drawn with a loop: a straight
            // path of two points is no drawing of it and is laid anew.
            if (p == &vn && vn.links[i].path.num() == 2 && (fix || complete)) vn.links[i].path.clear();
            if (!vn.links[i].exists()) {
                if (!p && round == 0) continue;   // the parent is not drawn in this visual net
                rept_hv* r = nullptr;
                if (!complete)
                    r = newerr_hv(-3182, "Link %d, from VISUAL >-node '%s' to VISUAL >-node '%s', is missing", i + 1,
                                  p ? NodeName(*p) : "*", NodeName(vn));
                if (fix || complete) {
                    vn.createLinkIfMissing(i);
                    Fixed(r, ERR_PATCHED);
                }
                ThrowIfHalted(r);
                if (!vn.links[i].exists()) continue;
            }
            VnLink_hv& link = vn.links[i];
            if (complete && link.path[0] == UNDEFINED_POINT) {
                // A path whose first point is undefined is laid afresh.
                if (link.path.num() != 2)
                    newerr_hv(-3185,
                              "link %d, from VISUAL >-node '%s' to VISUAL >-node '%s', has undefined path, but its "
                              "number of segments is defined to be %d",
                              i + 1, p ? NodeName(*p) : "*", NodeName(vn), link.path.num() - 1);
                link.path.clear();
                link.path.add(UNDEFINED_POINT);
                link.path.add(UNDEFINED_POINT);
                if (round == 0 && p) {
                    vn.posnEnds(i, true, true);
                    vn.updateLink(i);
                } else {
                    vn.fitNewLink(i, true);
                }
                if (!vn.links[i].exists()) continue;
            }
            if (link.linewidth < 0 || link.linewidth > MAX_COORD) {
                rept_hv* r = newerr_hv(-3183,
                                       "Field LINEWIDTH of link %d, from VISUAL >-node '%s' to VISUAL >-node '%s', "
                                       "is out of bounds (=%d)",
                                       i + 1, p ? NodeName(*p) : "*", NodeName(vn), link.linewidth);
                if (fix) {
                    link.linewidth = 1;
                    Fixed(r, ERR_FIXED);
                }
                ThrowIfHalted(r);
            }
            if (round == 0 && p && p != &vn) {
                const int last = link.path.num() - 1;
                if (!Near(link.path[0], *p, tol)) {
                    rept_hv* r = newnotice_hv(-3186,
                                              "Link %d, from VISUAL >-node '%s' to VISUAL >-node '%s', starts too far "
                                              "from its parent (starts (%d,%d), but parent center is (%d,%d))",
                                              i + 1, NodeName(*p), NodeName(vn), link.path[0].x, link.path[0].y,
                                              p->centre.x, p->centre.y);
                    if (fix) {
                        link.path[0] = p->calcEdgePointInDirec(link.path[1]);
                        Fixed(r, ERR_PATCHED);
                    }
                }
                if (!Near(link.path[last], vn, tol)) {
                    rept_hv* r = newnotice_hv(-3187,
                                              "Link %d, from VISUAL >-node '%s' to VISUAL >-node '%s', ends too far "
                                              "from the child (ends %d,%d, but child center is %d,%d)",
                                              i + 1, NodeName(*p), NodeName(vn), link.path[last].x,
                                              link.path[last].y, vn.centre.x, vn.centre.y);
                    if (fix) {
                        link.path[last] = vn.calcEdgePointInDirec(link.path[last - 1]);
                        Fixed(r, ERR_PATCHED);
                    }
                }
            }
            const coord_hv size = net->drawSize();
            for (int k = 0; k < link.path.num(); ++k) {
                coord_hv& q = link.path[k];
                if (q.x >= 0 && q.y >= 0 && q.x <= size.x && q.y <= size.y) continue;
                // Completing, a joint outside is brought in without a report:
                // the links a reader has just laid may stand outside after
                // the nodes were moved into the drawing.
                rept_hv* r = nullptr;
                if (!complete)
                    r = newerr_hv(-3188,
                                  "Joint #%d of link %d, from VISUAL >-node '%s' to VISUAL >-node '%s', is out of "
                                  "drawing bounds (=%d,%d)",
                                  k + 1, i + 1, p ? NodeName(*p) : "*", NodeName(vn), q.x, q.y);
                if (fix || complete) {
                    q = coord_hv(std::clamp(q.x, 0, size.x), std::clamp(q.y, 0, size.y));
                    Fixed(r, ERR_FIXED);
                }
                ThrowIfHalted(r);
            }
            // The bounds always follow the path; bounds that did not are told.
            const rect_hv had = link.bounds;
            vn.updateLinkBounds(i);
            if (!complete && !(had == link.bounds)) {
                const rect_hv& b = link.bounds;
                rept_hv* r = newerr_hv(-3189,
                                       "Link %d, from VISUAL >-node '%s' to VISUAL >-node '%s', has the wrong BOUNDS "
                                       "(=%d,%d,%d,%d instead of %d,%d,%d,%d)",
                                       i + 1, p ? NodeName(*p) : "*", NodeName(vn), had.left, had.top, had.right,
                                       had.bottom, b.left, b.top, b.right, b.bottom);
                Fixed(r, ERR_PATCHED);
                ThrowIfHalted(r);
            }
        }
    return true;
}

}  // namespace

bool CheckVnode(Vnode_hv* vnode, int pass, int disp, bool fix, bool complete, bool& needsLayout) {
    (void)disp;
    if (!vnode) ThrowRept(newerr_hv(-3163, "%s is NULL", VNODE_KIND));
    Vnode_hv& vn = *vnode;
    if (vn.tag != VNODE_TAG_hv) {
        ThrowRept(newerr_hv(-3164, "%s has bad type field (%d)", VNODE_KIND, vn.tag & 0x7F));
    }
    Vnet_hv* net = vn.vnet && vn.vnet->tag == VNET_TAG_hv ? vn.vnet : nullptr;
    const ContextName cname(net ? net->name : "-", net ? NodeName(vn) : nullptr);
    const rept_hv* before = GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -1);
    auto clean = [&] { return GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -1) == before; };
    Checker checker;
    checker.fix = fix;
    checker.kind = VNODE_KIND;
    checker.name = cname.text;
    if (pass == 1) {
        if (!net) newerr_hv(-3166, "%s '%s' has unknown type of `%s`", VNODE_KIND, cname.text, "net");
        if (!vn.node) {
            newerr_hv(-3167, "%s '%s' has no `%s`", VNODE_KIND, cname.text, "real");
            return clean();
        }
        if (!RealOf(vn)) {
            // Something other than a model node: it counts as none, and
            // nothing of it is read.
            newerr_hv(-3168, "%s '%s' has unknown type of `%s`", VNODE_KIND, cname.text, "real");
            return clean();
        }
        if (vn.dispForm != -1)
            ThrowIfHalted(CheckEnum_hv(&vn.dispForm, 4, 0, 10, 0, -3169, "dispform", checker));
        if (vn.font.size < 0 || vn.font.size > 10000) {
            rept_hv* r = newerr_hv(-2403, "`%s` of %s '%s' is damaged", "font", VNODE_KIND, cname.text);
            if (fix) {
                vn.font.size = 0;   // no font of its own
                Fixed(r, ERR_FIXED);
            }
            ThrowIfHalted(r);
        }
        if (!Holds(vn.node->vns, &vn))
            newerr_hv(-3171, "%s '%s' is not included in the >-node list of its `%s` >-node", VNODE_KIND, cname.text,
                      "real");
        if (!net) {
            // A node drawn in no visual net still has a size to keep within
            // the largest drawing.
            ThrowIfHalted(CheckCoord_hv(vn.size, coord_hv(0, 0), coord_hv(MAX_COORD, MAX_COORD), coord_hv(50, 20),
                                        -3176, "size", checker));
            return clean();
        }
        if (!Holds(net->vnodes, &vn))
            newerr_hv(-3172, "%s '%s' is not included in the >-node list of its `%s`", VNODE_KIND, cname.text,
                      "net");
        if (vn.height < 1) ThrowIfHalted(CheckInt_hv(vn.height, 1, 2147483647, 1, -3173, "height", checker));
        if (!vn.size_fixed && (vn.size.x < 0 || vn.size.y < 0)) {
            rept_hv* r = nullptr;
            if (!complete) r = newerr_hv(-3174, "`%s` of %s '%s' is uninitialized", "size", VNODE_KIND, cname.text);
            if (fix || complete) {
                vn.calcSize();
                Fixed(r, ERR_FIXED);
            }
            ThrowIfHalted(r);
        }
        const coord_hv was = vn.size;
        // A size the node keeps (read from a file) is checked even when
        // both numbers are negative; an unmeasured one was measured above.
        if (vn.size_fixed || vn.size.x >= 0 || vn.size.y >= 0)
            ThrowIfHalted(CheckCoord_hv(vn.size, coord_hv(0, 0), net->drawSize(),
                                        coord_hv(std::min(net->drawSize().x, 50), std::min(net->drawSize().y, 20)),
                                        -3175, "size", checker));
        if (!(vn.size == was)) {
            needsLayout = true;
            return clean();
        }
        if (Placed(vn)) {
            const coord_hv size = net->drawSize();
            if (vn.centre.x < 0 || vn.centre.y < 0 || vn.centre.x > size.x || vn.centre.y > size.y) {
                rept_hv* r = newerr_hv(-3178, "`%s` of %s '%s' is out of the drawing (= %d, %d)", "center",
                                       VNODE_KIND, cname.text, vn.centre.x, vn.centre.y);
                if (fix) {
                    vn.updateBounds_();
                    Fixed(r, ERR_FIXED);
                }
                ThrowIfHalted(r);
            }
        } else {
            if (!complete)
                newerr_hv(-3177, "`%s` of %s '%s' is uninitialized", "center", VNODE_KIND, cname.text);
            if (fix || complete) needsLayout = true;
            return clean();
        }
        if (needsLayout) return clean();
    }
    if (!net || !RealOf(vn) || !Placed(vn)) return clean();
    // The bounds follow the centre and size.
    rect_hv fresh;
    fresh.setFromCenterSize(vn.centre, coord_hv(std::max(vn.size.x, 0), std::max(vn.size.y, 0)));
    if (!(fresh == vn.bounds)) {
        if (complete) {
            vn.bounds = fresh;
        } else {
            // Each corner must be the one the centre and size give: the
            // upper-left, then the lower-right.
            coord_hv ul(vn.bounds.left, vn.bounds.top), lr(vn.bounds.right, vn.bounds.bottom);
            const coord_hv wantUl(fresh.left, fresh.top), wantLr(fresh.right, fresh.bottom);
            ThrowIfHalted(CheckCoord_hv(ul, wantUl, wantUl, wantUl, -3179, "bounds", checker));
            ThrowIfHalted(CheckCoord_hv(lr, wantLr, wantLr, wantLr, -3180, "bounds", checker));
            vn.bounds = rect_hv(ul.x, ul.y, lr.x, lr.y);
        }
    }
    CheckLinks(vn, disp, fix, complete, needsLayout);
    return clean();
}

bool CheckVnode(Vnode_hv& vn, int pass, int disp, bool fix, bool complete, bool& needsLayout) {
    return CheckVnode(&vn, pass, disp, fix, complete, needsLayout);
}

bool CheckVnet(Vnet_hv* vnet, int disp, bool fix, bool complete, bool checkNodes) {
    if (!vnet) ThrowRept(newerr_hv(-3119, "%s is NULL", VNET_KIND));
    Vnet_hv& vn = *vnet;
    if (vn.tag != VNET_TAG_hv) ThrowRept(newerr_hv(-3120, "%s has bad `type` field (%d)", VNET_KIND, vn.tag & 0x7F));
    const rept_hv* before = GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -1);
    Bnet_bn* net = vn.bnet;
    if (!vn.name || !vn.name[0]) {
        rept_hv* r = newerr_hv(-3121, "%s has no name", VNET_KIND);
        if (fix) {
            if (!vn.name) vn.name = NewStrCopy_hv("");
            vn.setUniqueName("Fix");
            Fixed(r, ERR_PATCHED);
        }
        ThrowIfHalted(r);
    }
    // A model net that is not a net counts as none: nothing of it is read.
    // A net still being built (a copy completing its drawing) carries the
    // tag of an object under construction.
    const bool netOk = IsOfType(net, BNET_TYPE) || (net && ObjectTag_hv(net) == UNINIT_TAG_hv);
    const ContextName cname(netOk ? net->name : vn.name, netOk ? vn.name : nullptr);
    if (!net) {
        newerr_hv(-3122, "%s '%s' has no `%s`", VNET_KIND, cname.text, "realnet");
        return false;
    }
    if (!netOk) {
        newerr_hv(-3123, "%s '%s' has unknown type of `%s`", VNET_KIND, cname.text, "realnet");
        return false;
    }
    Checker checker;
    checker.fix = fix;
    checker.kind = VNET_KIND;
    checker.name = cname.text;
    ThrowIfHalted(CheckEnum_hv(&vn.forcedForm, 4, 0, 10, 0, -3124, "dispform", checker));
    ThrowIfHalted(CheckEnum_hv(&vn.dispForm, 4, 0, 10, LABELBOX_NODEDISP, -3125, "defdispform", checker));
    ThrowIfHalted(CheckEnum_hv(&vn.labeling, 4, 0, 5, LABEL_TITLE, -3126, "nodelabeling", checker));
    ThrowIfHalted(CheckInt_hv(vn.showLinkStrengths, 0, 1, 0, -3666, "ShowLinkStrengths", checker));
    ThrowIfHalted(CheckEnum_hv(&vn.linkjoin, 4, 0, 3, 0, -3130, "linkjoin", checker));
    for (FontSpec_hv* f : {&vn.nodeFont, &vn.linkFont}) {
        if (f->name[0] && f->size > 0 && f->size <= 10000) continue;
        const bool node = f == &vn.nodeFont;
        rept_hv* r = newerr_hv(node ? -3128 : -3129, "`%s` of %s '%s' is missing or damaged",
                               node ? "nodefont" : "linkfont", VNET_KIND, cname.text);
        if (fix) {
            *f = FontSpec_hv();
            f->size = node ? Starting_default_node_size_as_text_points_pref : 9;
            Fixed(r, ERR_FIXED);
        }
        ThrowIfHalted(r);
    }
    if (vn.nodesetStyles.num() == 0) {
        rept_hv* r = nullptr;
        if (!complete) r = newerr_hv(-3131, ">-node colors of %s '%s' is missing", VNET_KIND, cname.text);
        if (fix || complete) {
            vn.completeNodeColors();
            Fixed(r, ERR_FIXED);
        }
        ThrowIfHalted(r);
    }
    if (vn.linkcolors.num() < 2) {
        rept_hv* r = nullptr;
        if (!complete)
            r = newerr_hv(-3132, "link colors of %s '%s' is incomplete (%d colors)", VNET_KIND, cname.text,
                          vn.linkcolors.num());
        if (fix || complete) {
            vn.completeLinkColors();
            Fixed(r, ERR_FIXED);
        }
        ThrowIfHalted(r);
    }
    for (color4_hv& c : vn.linkcolors) ThrowIfHalted(CheckColor_hv(c, color4_hv(0, 0, 0, 255), -3133, "", checker));
    ThrowIfHalted(CheckColor_hv(vn.backcolor, color4_hv(255, 255, 255, 255), -3134, "backcolor", checker));
    ThrowIfHalted(
        CheckColor_hv(vn.pagebreakcolor, color4_hv(166, 202, 240, 255), -3135, "pagebreakcolor", checker));
    if (vn.windowposn.left != -1) {
        coord_hv ul(vn.windowposn.left, vn.windowposn.top);
        ThrowIfHalted(CheckCoord_hv(ul, coord_hv(-MAX_COORD, -MAX_COORD), coord_hv(MAX_COORD, MAX_COORD),
                                    coord_hv(50, 50), -3136, "windowposn", checker));
        coord_hv lr(vn.windowposn.right, vn.windowposn.bottom);
        ThrowIfHalted(CheckCoord_hv(lr, ul, coord_hv(MAX_COORD, MAX_COORD),
                                    coord_hv(std::min(ul.x + 400, MAX_COORD), std::min(ul.y + 400, MAX_COORD)), -3137,
                                    "windowposn", checker));
        vn.windowposn = rect_hv(ul.x, ul.y, lr.x, lr.y);
    }
    ThrowIfHalted(CheckDouble_hv(vn.resolution, 60, 600, 72, -3138, "resolution", checker));
    ThrowIfHalted(CheckDouble_hv(vn.magnification, 0.01, 4, 1, -3139, "magnification", checker));
    ASSERT_hv(vn.bounds.left == 0 && vn.bounds.top == 0);
    coord_hv size = vn.drawSize();
    // A drawing smaller than a node could stand on holds nothing: it is
    // refused like one past the largest, and repaired to a usable size.
    ThrowIfHalted(CheckCoord_hv(size, coord_hv(MIN_DRAWING, MIN_DRAWING), coord_hv(MAX_COORD, MAX_COORD),
                                coord_hv(2000, 1000), -3140, "drawingbounds", checker));
    vn.bounds.right = size.x;
    vn.bounds.bottom = size.y;
    ThrowIfHalted(CheckCoord_hv(vn.scrollposn, coord_hv(0, 0), size, coord_hv(0, 0), -3141, "scrollposn", checker));
    ThrowIfHalted(CheckCoord_hv(vn.pageSize, coord_hv(1, 1), coord_hv(MAX_COORD, MAX_COORD),
                                coord_hv((int)(7.5 * vn.resolution), (int)(10 * vn.resolution)), -3142, "page_size",
                                checker));
    // A repaired spacing must pass the check itself: on a drawing less than
    // 12 units across, half its size rather than 6.
    const double maxH = std::max(0.01, size.x / 2.0), maxV = std::max(0.01, size.y / 2.0);
    ThrowIfHalted(CheckDouble_hv(vn.gridH, 0.01, maxH, std::min(6.0, maxH), -3145, "gridspace", checker));
    ThrowIfHalted(CheckDouble_hv(vn.gridV, 0.01, maxV, std::min(6.0, maxV), -3146, "gridspace", checker));
    ThrowIfHalted(CheckEnum_hv(&vn.hilited, 4, 0, 3, 0, -3147, "hilited", checker));
    ThrowIfHalted(CheckEnum_hv(&vn.editmode, 4, 0, 14, 0, -3148, "editmode", checker));
    // The prototypes of new nodes: each a model node (the library's own are
    // trusted; another that fails its check is replaced with fixing), and
    // completing fills the empty ones.
    for (int k = 0; k < NUM_VNODE_KINDS; ++k) {
        Bnode_bn*& proto = vn.newnodemodel[k];
        if (!proto) {
            if (complete) proto = DefaultNewBVNode_hv(k);
            continue;
        }
        if (proto->tag != BNODE_TAG_bn) {
            rept_hv* r = newerr_hv(-3150, "`%s` #%d of %s '%s' is not a Bnode", "newnodemodel", k, VNET_KIND,
                                   cname.text);
            if (fix) {
                proto = DefaultNewBVNode_hv(k);
                Fixed(r, ERR_PATCHED);
            }
            ThrowIfHalted(r);
            continue;
        }
        if (proto == DefaultNewBVNode_hv(k)) continue;
        rept_hv* r = CheckBnode(proto, disp, false, false);
        if (fix && r && r->severity >= ERROR_ERR) proto = DefaultNewBVNode_hv(k);
    }

    // The visual nodes against the model nodes.
    for (Bnode_bn* node : net->nodes) {
        if (!node) continue;
        if (node->isStub()) {
            for (Vnode_hv* v : node->vns) {
                if (!v || v->vnet != &vn || v->dispForm == ABSENT_NODEDISP) continue;
                rept_hv* r = newerr_hv(-3551,
                                       ">-Bnode '%s' of >-Bnet '%s' has a visual part, but shouldn't because its an "
                                       "input node",
                                       node->getName(), net->name);
                if (fix) {
                    // Shown as absent: every list keeps it, so nothing dangles.
                    v->dispForm = ABSENT_NODEDISP;
                    Fixed(r, ERR_PATCHED);
                }
                ThrowIfHalted(r);
            }
            continue;
        }
        Vnode_hv* first = nullptr;
        for (int k = 0; k < node->vns.num(); ++k) {
            Vnode_hv* v = node->vns[k];
            if (!v || v->vnet != &vn) continue;
            if (!first) {
                first = v;
                continue;
            }
            rept_hv* r = newerr_hv(-3152,
                                   ">-Bnode '%s' of >-Bnet '%s' has more than 1 visual part with the same name",
                                   node->getName(), net->name);
            if (fix) {
                // The later one goes from every list, then is freed.
                vn.vnodes.removeOne(v);
                vn.selectnodes.removeOne(v);
                node->vns.removeAt(k--);
                v->node = nullptr;
                delete v;
                Fixed(r, ERR_PATCHED);
            }
            ThrowIfHalted(r);
        }
        if (!first) {
            rept_hv* r = nullptr;
            if (!complete)
                r = newerr_hv(-3153, ">-Bnode '%s' of >-Bnet '%s' has no visual part", node->getName(), net->name);
            if (fix || complete) {
                Vnode_hv* v = new Vnode_hv(&vn, node);
                v->linkWithNetAndReal();
                Fixed(r, ERR_PATCHED);
            }
            ThrowIfHalted(r);
        }
    }
    // A node standing twice in the list: the later entry goes.
    for (int i = 0; i < vn.vnodes.num(); ++i)
        for (int j = i + 1; j < vn.vnodes.num(); ++j) {
            if (vn.vnodes[j] != vn.vnodes[i]) continue;
            rept_hv* r = newerr_hv(-3157,
                                   "`%s` of %s '%s' contains duplicate >-node-s (eg, >-node '%s' is duplicated)",
                                   "nodes", VNET_KIND, cname.text, NodeName(*vn.vnodes[i]));
            if (fix) {
                vn.vnodes.removeAt(j--);
                Fixed(r, ERR_FIXED);
            }
            ThrowIfHalted(r);
        }
    for (int i = 0; i < vn.selectnodes.num(); ++i) {
        if (Holds(vn.vnodes, vn.selectnodes[i])) continue;
        rept_hv* r = newerr_hv(-3158, "`%s` of %s '%s' contains a >-node(s) not in this >-net (>-node '%s')",
                               "getSelectedNodes()", VNET_KIND, cname.text,
                               vn.selectnodes[i] ? NodeName(*vn.selectnodes[i]) : "");
        if (fix) {
            vn.selectnodes.removeAt(i--);
            Fixed(r, ERR_PATCHED);
        }
        ThrowIfHalted(r);
    }
    if (vn.selectnodes.num() > 0 && vn.selectlinks.num() > 0) {
        rept_hv* r = newerr_hv(-3932, "`%s` of %s '%s' contains selected links when there are also selected nodes",
                               "getSelectedLinks()", VNET_KIND, cname.text);
        if (fix) {
            vn.selectlinks.clear();
            Fixed(r, ERR_FIXED);
        }
        ThrowIfHalted(r);
    }
    // Completing, the heights are renumbered 1..n in their order whether or
    // not they were in order, so that a net read twice stacks the same.
    if (complete) vn.resolveNodeZOrders();
    for (int i = 0; i < vn.vnodes.num(); ++i) {
        const int prev = i > 0 ? vn.vnodes[i - 1]->height : 0;
        if (vn.vnodes[i]->height >= prev) continue;
        rept_hv* r = nullptr;
        if (!complete)
            r = newerr_hv(-3155,
                          "`%s` of %s '%s' are not in order by their height (height of >-node '%s' is %d < %d)",
                          "nodes", VNET_KIND, cname.text, NodeName(*vn.vnodes[i]), vn.vnodes[i]->height, prev);
        if (fix || complete) {
            vn.resolveNodeZOrders();
            Fixed(r, ERR_FIXED);
        }
        ThrowIfHalted(r);
        break;
    }
    if (checkNodes) {
        bool needsLayout = false;
        for (Vnode_hv* v : vn.vnodes) {
            if (v->vnet != &vn) {
                rept_hv* r = newerr_hv(-3154, "`%s` of %s '%s' contains >-node '%s', whose NET field is not this %s",
                                       "nodes", VNET_KIND, cname.text, NodeName(*v), VNET_KIND);
                if (fix) {
                    v->vnet = &vn;
                    Fixed(r, ERR_PATCHED);
                }
                ThrowIfHalted(r);
            }
            bool stop = false;
            CheckVnode(*v, 1, disp, fix, complete, stop);
            needsLayout = needsLayout || stop;
        }
        if (needsLayout && (fix || complete)) {
            // The nodes without a place are laid out in a region that grows
            // with the number of nodes, then the bounds and links of all are
            // checked again.  While an exported function runs the grid
            // search is left out: it may take seconds, and where its time
            // limit ends it the result would hang on the machine's speed.
            // More than 25 nodes that the grid search does not place go in
            // rows rather than on a circle, whose nodes would stand closer
            // than they are wide.
            const int n = vn.vnodes.num();
            int unplaced = 0;
            for (const Vnode_hv* v : vn.vnodes)
                if (!Placed(*v)) ++unplaced;
            const bool noGridSearch = CurrentAPIFuncName != nullptr;
            if (unplaced > 25 && (noGridSearch || unplaced < n)) {
                LayoutUnplacedOnGrid(vn.vnodes);
            } else {
                const double root = std::sqrt((double)n);
                const rect_hv area(30, 10, 30 + LayoutRounded(200 * root), 10 + LayoutRounded(100 * root));
                Layout(vn.vnodes, area, false, true, noGridSearch, 4);
            }
            for (Vnode_hv* v : vn.vnodes) {
                bool again = false;
                CheckVnode(*v, 2, disp, fix, complete, again);
            }
        }
        if (complete) {
            // With every size and place settled, the ends of each link are
            // laid on its nodes' edges (the joints between stay): what a
            // drawing shows does not depend on the order its nodes were
            // measured in.
            for (Vnode_hv* v : vn.vnodes)
                if (Placed(*v)) v->recalcLinksAfterNodesMoved();
        }
    }
    return GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -1) == before;
}

bool CheckVnet(Vnet_hv& vn, int disp, bool fix, bool complete, bool checkNodes) {
    return CheckVnet(&vn, disp, fix, complete, checkNodes);
}
