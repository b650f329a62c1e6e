// The check-and-fix of fonts and colours held in the fields of nets and
// visual nets.
#include "core/errors.h"
#include "core/fonts.h"
#include "core/typed.h"
#include "editing/checks.h"
#include "foundation/strin.h"

// Checks a font or colour field and, when the checker asks for fixing, replaces a bad value. A
// sound field gives Okay_rept_hv, a bad one the report of the problem. CheckFont tests in a fixed
// order, missing, not a font object, style outside 0 to 6, since the style can be read only from a
// real font object.
rept_hv* CheckFont(const fontobjv** field, const fontobjv* dflt, int number, const char* fieldname,
                   Checker& checker) {
    const fontobjv* font = *field;
    rept_hv* rept = nullptr;
    if (!font) {
        rept = newerr_hv(number, "`%s` of %s '%s' is missing its font", fieldname, checker.kind, checker.name);
    } else if (!IsFontObj_fc(font)) {
        rept = newerr_hv(number, "`%s` of %s '%s' has damaged font (type = %d)", fieldname, checker.kind,
                         checker.name, (int)(font->tag & 0x7F));
    } else if (font->desc.style < 0 || font->desc.style > 6) {
        strin_hv stylefield(fieldname ? fieldname : "");
        stylefield.add(".style");
        // A font with the permanent bit must not be written to, so its bad style is only reported;
        // fixing is turned off in a copy of the checker.
        fontobjv* fixable = (font->tag & PERMANENT_TAG_BIT_hv) != 0 ? nullptr : const_cast<fontobjv*>(font);
        int style = font->desc.style;
        Checker c2 = checker;
        if (!fixable) c2.fix = false;
        rept_hv* r = CheckEnum_hv(&style, 4, 0, 7, 0, number, stylefield.getCStr(), c2);
        // CheckEnum_hv worked on a local copy, so its result must be stored back.
        if (fixable && checker.fix) fixable->desc.style = style;
        return r;
    } else {
        return Okay_rept_hv;
    }
    if (checker.fix) {
        *field = DupFont_fc(dflt);
        if (rept) rept->fixed = ERR_PATCHED;
    }
    return rept;
}

rept_hv* CheckColor_hv(color4_hv& field, color4_hv dflt, int number, const char* fieldname, Checker& checker) {
    if (field.set != 0) return Okay_rept_hv;
    rept_hv* rept;
    // The set flag alone decides; the components only choose the wording.
    if (field.red || field.green || field.blue)
        rept = newerr_hv(number, "`%s` of %s '%s' has a disallowed color", fieldname, checker.kind, checker.name);
    else
        rept = newerr_hv(number, "`%s` of %s '%s' is missing its color", fieldname, checker.kind, checker.name);
    if (checker.fix) {
        field = dflt;
        if (rept) rept->fixed = ERR_PATCHED;
    }
    // Thrown after the default is stored, so an abort leaves the field fixed.
    if (rept && rept->didUserAbort()) ThrowRept(rept);
    return rept;
}
