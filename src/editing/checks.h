// Consistency checks of nets and nodes, the shared value checkers, and the
// model nodes used for new nodes.
#pragma once

#include <cstdint>

#include "core/fonts.h"
#include "foundation/geometry.h"

struct rept_hv;
struct Bnet_bn;
struct Bnode_bn;

// The context of the value checks of one object.
struct Checker {
    bool fix = false;             // replace a bad value by the default
    const char* kind = "";        // the kind of object, as shown in messages ("node")
    const char* name = "";        // the object's name, as shown in messages
};

// ---- Check-and-fix (editing/checkfix.cpp) ----
//
// Every stored field of a node or a net is tested against the rest of the
// object, its links and its net; with `fix` what is found is repaired in
// place (not recorded for undo), with `fix_small` also small numeric errors
// of probability vectors.  Problems become reports in the calling thread's
// list; a null or damaged object, or a report the user halted, ends the
// check.  The thread's display mode is 2 during the check when `disp` is not
// 0, else 0.  The results say whether no new report of severity error or
// worse appeared.  A node's discreteness above 2 and measurement level above
// 5 are repaired even without fix.

// One node, testing the fields whose status in `fields` (40 entries) is 3
// or more.  `check_values`: the beliefs too; `check_visual`: each visual
// node in depth.
bool BnodeCheckFix(Bnode_bn* node, int disp, bool fix, bool fix_small, const int32_t* fields, bool check_values,
                   bool check_visual);
// The same with the node's own field list when it is a defining node
// (-3216 and false when it has none), else every field.
bool CheckBNodeFix(Bnode_bn* node, int disp, bool fix, bool fix_small, bool check_values, bool check_visual);
// A whole net: its name, name index, lists, elimination order, and with
// `check_nodes` each node's membership, links and own check (with
// `node_values` as its check_values); with `visual` its visual nets.
// `reserved` is not examined.
bool CheckBNetFix(Bnet_bn* net, int disp, bool fix, bool fix_small, bool check_nodes, bool reserved,
                  bool node_values, bool visual);
// Checks without repairing: null when consistent, else the first report of
// severity warning or worse the check made.
rept_hv* CheckBnode(const Bnode_bn* node, int disp, bool check_values, bool check_visual);
rept_hv* CheckBnet(const Bnet_bn* net, int disp, bool check_nodes, bool reserved, bool node_values, bool visual);
// The argument checks of the deepest checking level: nodes with their
// values and visual nodes; nets with their nodes, values and visual nets.
rept_hv* CheckBnet(const Bnet_bn* net, int display);
rept_hv* CheckBnode(const Bnode_bn* node, int display);

// ---- Value checkers ----
//
// Each tests one stored number against a range.  A value inside gives null;
// otherwise error `number` (severity error) naming the field, the kind and
// the object, or made from the caller's format; with fixing, the default is
// stored and the report marked patched.  A report the user halted is thrown.
// Texts: "`%s` of %s '%s' is too large (= %d, but maximum is %d)", "... is
// too small (= %d, but minimum is %d)", and "... is %d, but it should be %d"
// for a range of one value (doubles with %.30g).  A double that is not a
// number counts as too large.

rept_hv* CheckInt_hv(int& value, int min, int max, int dflt, int number, const char* fieldname,
                     const Checker& checker);
rept_hv* CheckInt_hv(int& value, int min, int max, int dflt, int number, bool fix, const char* format, ...)
    __attribute__((format(printf, 7, 8)));

rept_hv* CheckDouble_hv(double& value, double min, double max, double dflt, int number, const char* fieldname,
                        const Checker& checker);
// A null format makes no report: only the default is stored (with fix).
rept_hv* CheckDouble_hv(double& value, double min, double max, double dflt, int number, bool fix,
                        const char* format, ...) __attribute__((format(printf, 7, 8)));

// An enumeration stored in `nbytes` (1 unsigned, 2 signed, 4 int), valid
// from min to count - 1; the default is stored in the same width.
rept_hv* CheckEnum_hv(void* value, int nbytes, int min, int count, int dflt, int number,
                      const char* fieldname, const Checker& checker);
rept_hv* CheckEnum_hv(void* value, int nbytes, int min, int count, int dflt, int number, bool fix,
                      const char* format, ...) __attribute__((format(printf, 8, 9)));

// Each component between the same components of min and max; a bad
// component is replaced by that of the default.  The checker form reports
// x and y separately ("X component of `%s` in %s '%s' ...") and returns the
// x report when there is one; the format form makes one report.
rept_hv* CheckCoord_hv(coord_hv& value, coord_hv min, coord_hv max, coord_hv dflt, int number,
                       const char* fieldname, const Checker& checker);
rept_hv* CheckCoord_hv(coord_hv& value, coord_hv min, coord_hv max, coord_hv dflt, int number, bool fix,
                       const char* format, ...) __attribute__((format(printf, 7, 8)));

// Every value is valid.
rept_hv* CheckBool_hv(bool& value, bool dflt, int number, const char* fieldname, const Checker& checker);
rept_hv* CheckBool_hv(bool& value, bool dflt, int number, bool fix, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// Start-up hook: makes (true) or destroys (false) the model nodes "NewNode"
// and "CasesNodeModel".
void InitBNOps2_hv(bool start);
extern Bnode_bn* NewNodeModel_bn;
extern Bnode_bn* CasesNodeModel_bn;

// A font field: missing or damaged fonts are reported and, with fix, replaced
// by a copy of `dflt`; a style out of range is checked as an enumeration.
rept_hv* CheckFont(const fontobjv** field, const fontobjv* dflt, int number, const char* fieldname,
                   Checker& checker);
// A colour field that is not set is reported and, with fix, given `dflt`.
rept_hv* CheckColor_hv(color4_hv& field, color4_hv dflt, int number, const char* fieldname, Checker& checker);

// Registers the level-4 checks of nets and nodes with the frame (called when
// the environment is made).
void RegisterEditingChecks_hv();
