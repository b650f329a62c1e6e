// Reports of a target node's sensitivity to findings: a fixed-width text
// table, an HTML table with the columns the caller names, the full console
// report of one target, and the ratio matrix of one node printed beneath it.
#pragma once

struct rept_hv;
class strin_hv;
class FileStr;
class BndList_bn;
class Vnet_hv;
struct Bnode_bn;
struct Sensv1_bn;

// Read by CalcAndPrintSensv only.
extern "C" bool Find_mutual_info_even_for_continuous_vars_when_do_sensitivity_to_findings_pref;
extern "C" bool Print_sensitivity_matrix_with_regular_report_pref;
extern "C" bool Always_make_senstivity_reports_verbose_pref;

// Appends a table of the measures of `sensv` for each node of `nodes`: the
// variance reduction, mutual information and belief variance columns as
// the three flags choose; rows whose chosen measures are all 0 only with
// `showAll`.  The queries' reports pass through (the text is then left
// partly written).
void ReportSensitivityTable(strin_hv& out, const Bnode_bn* target, const BndList_bn& nodes, Sensv1_bn& sensv,
                            bool varReduc, bool mutInfo, bool belVar, bool showAll, bool spareFlag,
                            const Vnet_hv* vnet);
// Appends an HTML table with the columns named in `columns` (a comma list:
// Node, Variable, VarianceReduction%, VarianceReduction, MutualInfo%,
// MutualInfo, BeliefVarianceReduction%, BeliefVarianceReduction); nodes
// independent of the target are left out unless `includeIndep`.
FileStr& ReportSensitivityTableHtml(FileStr& out, const char* cssClass, const Bnode_bn* target,
                                    const BndList_bn& nodes, Sensv1_bn& sensv, const char* columns,
                                    bool includeIndep, bool spareFlag, int labeling, const Vnet_hv* vnet);
// The columns `columns` names for an object of these measure flags, as a
// text in their own names ("Node,MutualInfo%,..."), each recognised item
// once per mention and in order; reading the result again gives it back.
void SensvColumnsText(const char* columns, int flags, strin_hv& out);
// Computes and prints the full sensitivity report of `target` to findings
// at `nodes` on the console; Okay, or the report that stopped it.
rept_hv* CalcAndPrintSensv(Bnode_bn* target, const BndList_bn& nodes, bool verbose, const Vnet_hv* vnet);
// Prints the ratio matrix of a wiggle node (as SRatioMatrix gives it).
void PrintSensitivityMatrix(const double* matrix, const Bnode_bn* target, const Bnode_bn* wiggle);
