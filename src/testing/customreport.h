// Custom reports: a template text, written by a user, copied into a report
// with its "[[...]]" tags replaced by facts about a net (its documentation,
// tables of beliefs and findings, items of any node), with loops over the
// net's nodes and nodesets.
#pragma once
#include <cstdint>

#include "testing/reportsink.h"
#include "textio/FileStr.h"

class BndList_bn;
class SymbolTable_hv;
class Vnet_hv;
struct rept_hv;
struct Bnet_bn;
struct Bnode_bn;

// Fills `out` (HTML when its mode is 2 or 3) from `templat`.  Returns the
// report that stopped it (severity 5 or more), or null; a stuck template is
// thrown (-3526).  `sourceName` names the template in messages.
rept_hv* MakeCustomReport(const char* templat, FileStr& out, Bnet_bn& net, const BndList_bn* selected,
                          const Vnet_hv* vnet, const char* sourceName);
// Reads the template file, fills it and writes the output file (HTML when
// its extension is "htm" or "html" in any letter case).
rept_hv* MakeCustomReportFile(const char* outputPath, const char* templatePath, Bnet_bn& net);

// One item of a node into the report; the report that should stop the
// template, a warning, or null.
rept_hv* NodeCommand(const char* item, const SymbolTable_hv& args, FileStr& out, Bnode_bn& node,
                     const BndList_bn* selected, const Vnet_hv* vnet);
// Numeric arguments; complaints are written into the report.
inline constexpr int BAD_INT_ARG = INT32_MIN;
int GetIntArg(FileStr& out, const SymbolTable_hv& args, const char* name, int dflt);
extern const double BAD_DOUBLE_ARG;
double GetDoubleArg(FileStr& out, const SymbolTable_hv& args, const char* name, double dflt);

// Set when the library serves an interactive application: messages then
// speak of selecting nodes instead of arguments.
extern bool Running_As_Appl_hv;

// Limits on the work one template may ask for (settings
// "Custom_report_max_bytes" and "Custom_report_max_loop_runs").
inline constexpr int CUSTOM_REPORT_MAX_DEPTH = 16;
int64_t CustomReportMaxBytes();
int64_t CustomReportMaxLoopRuns();
// The eight-character version code of the Vers tag (setting
// "Report_version_code", cut or padded to eight characters).
void CustomReportVersionCode(char code[9]);

// The sink of one item of a custom report.  The item writes into text() —
// markup (the HTML tables, which escape the users' texts they hold) or plain
// text — and finish() appends it to the report: plain text goes through the
// report text's one escaping path when the report or the item is HTML, so
// no byte of a user's text reaches an HTML report unescaped.  While the sink
// lives, writers of lists stop adding entries once the item would carry the
// report past `maxBytes` (ReportItemFull), and the report's cap then stops it.
class ReportItemText {
public:
    ReportItemText(FileStr& report, bool markup, int64_t maxBytes);
    ReportItemText(const ReportItemText&) = delete;
    ReportItemText& operator=(const ReportItemText&) = delete;

    FileStr& text() { return piece_; }
    // Appends the item (escaped when `escape` and it is not markup), or,
    // when it wrote nothing, the `absent` text (escaped the same way).
    void finish(bool escape, const char* absent);

private:
    FileStr& report_;
    FileStr piece_;
    bool markup_;
    ReportItemRoom room_;
};
