// Adding nodes to a net from the columns of case files.
#include "learning/nodesfromcases.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <unordered_set>
#include <vector>

#include "cases/casefile.h"
#include "model/caserecord.h"
#include "cases/caseset.h"
#include "cases/dbmgr.h"
#include "cases/kbcfile.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/console.h"
#include "editing/undo.h"
#include "foundation/geometry.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"
#include "learning/discretize.h"
#include "model/discretizer.h"
#include "learning/learncontrol.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "tables/value.h"
#include "textio/inchannel.h"
#include "textio/stream.h"

namespace {

// Turns the contents of case files into nodes of a net. AddNodesFromCaseFileAsk obtains the file
// and picks a reader by the kind of data source; the readers hand back a report instead of
// throwing, and it throws that report on when severe. The case-file and knowledge-base readers
// work alike: inside one undo group they read with new states added quietly, feed continuous
// values to discretizers, and run the discretization last, once the values are gathered. An inner
// catch keeps the group open after a failed read, so the steps that follow still belong to it.
constexpr int ADD_NODES_FROM_CASES_UNDO = 630;

// A null path becomes an empty string, because the result is passed to a %s format.
const char* FileName(const FileSpec_hv& stream) { return stream.path ? stream.path : ""; }

// One case object serves all rows of a file, so the values, ID, row index and frequency of the
// previous row must be wiped before the next is read. Without this, a row that leaves a value
// unset would inherit the old one.
void ClearCaseValues(icase_bn& cs) {
    for (int i = 0; i < cs.numVars(); ++i) {
        Valu2_bn& v = cs.getValue(i);
        v.deleteLikeli_();
        v.state = UNDEF_STATE;
        v.real = UndefDbl_hv;
    }
    cs.IDnum = -1;
    cs.rowIndex = -1;
    cs.freq = 1.0;
}

// The first and last columns that name nodes.
void NoteTargetColumn(const BndList_bn& columns, LearnWork* work) {
    if (!work) return;
    const std::string& choice = work->control.targetNodesChoice;
    const bool first = choice == "[first_var]", last = choice == "[last_var]";
    if (!first && !last) return;
    Bnode_bn* chosen = nullptr;
    for (int i = 0; i < columns.num(); ++i) {
        // Walks inward from the chosen end until an entry is not null. With four columns and
        // "[last_var]" it tries index 3, then 2, and so on.
        Bnode_bn* nd = columns[first ? i : columns.num() - 1 - i];
        if (nd) {
            chosen = nd;
            break;
        }
    }
    if (!chosen) return;
    // Replaces whatever targets were set before, and happens only once a node has been found.
    work->targetVars.clear();
    work->targetVars.add(&chosen->var);
    work->targetText = choice;
}

Varbls VarsOf(const BndList_bn& nodes) {
    Varbls vars;
    for (Bnode_bn* nd : nodes)
        if (nd) vars.add(&nd->var);
    return vars;
}

// Null and NoReq_rept_hv count as no failure; a report exactly at ERROR_ERR is already severe.
bool Severe(rept_hv* r) { return r && r != NoReq_rept_hv && r->severity >= ERROR_ERR; }

}  // namespace

rept_hv* AddNodesFromCaseFile_bn(Bnet_bn& net, FileSpec_hv& stream, long long maxCases, int discretize,
                                 bool guessHeading, LearnWork* work) {
    rept_hv* result = Okay_rept_hv;
    long long rows = 0;
    double fraction = 0;
    BndList_bn columns;
    try {
        // isOpen is sampled before the file is opened below, so that a stream the caller already
        // had open can be told from one opened here.
        CloseUnlessWasOpen_hv closer{stream, stream.isOpen()};
        const coord_hv first((int)Added_nodes_posn_of_first_pref[0], (int)Added_nodes_posn_of_first_pref[1]);
        {
            UndoGroupScope group(&net.undoer, &net, ADD_NODES_FROM_CASES_UNDO);
            try {
                InChannel_hv* chan = OpenCaseFileChan(stream, false);
                ASSERT_hv(chan);
                int idnumCol = -1, numcasesCol = -1;
                const bool3 heading = guessHeading ? (bool3)-1 : DoesCaseFileHaveHeading(stream);
                ReadCaseFileHeading(*chan, heading, &net, columns, &idnumCol, &numcasesCol, QUIETLY_ADD_NEW,
                                    nullptr, &first);
                if (maxCases > 0 || maxCases == -1) {
                    icase_bn cs(columns, false);
                    strin_hv line;
                    // Estimates 30 characters per column, capped at 1 MiB: 100 columns reserve
                    // 3000, while 34953 or more hit the cap. The product is long long so that a
                    // very wide file cannot overflow it.
                    const long long room = 30LL * columns.num();
                    line.reserveMore(room > (1 << 20) ? (1 << 20) : (int)room);
                    while (maxCases == -1 || rows < maxCases) {
                        // Tested before each row, so that running short of memory ends the reading
                        // with a report that the inner catch keeps.
                        if (!SpareReserveExists_hv())
                            ThrowRept(newerr_mem_hv(-3884, 0, "to create >-node-s from case file '%s'",
                                                    FileName(stream)));
                        AddCaseNewEN statePolicy = QUIETLY_ADD_NEW, rangePolicy = QUIETLY_ADD_NEW;
                        ClearCaseValues(cs);
                        const int got = ReadCase(cs, *chan, columns, nullptr, idnumCol, numcasesCol, nullptr,
                                                 statePolicy, rangePolicy, line);
                        // This code ends the loop normally, without counting a row; the negative
                        // codes tested next leave it by throwing.
                        if (got == -13) break;
                        if (got == -4) ThrowRept(Abort_rept_hv);
                        if (got == -3 || got == -2) ThrowLastError();
                        ++rows;
                        // Rows with another nonzero result still count towards maxCases, but their
                        // values stay out of the discretization.
                        if (got == 0 && discretize != 0) EnterCaseForDiscretization(cs);
                        UpdateProgressBar(nullptr, stream, -1, (int)std::min<long long>(rows, INT_MAX), &fraction);
                    }
                }
                // Reached only when reading ended without a throw, so a halted or failed read
                // leaves the run's targets as they were.
                if (columns.num() > 0) NoteTargetColumn(columns, work);
            } catch (rept_hv* r) {
                result = r;
            }
            // The discretization belongs to the same group: one undo takes
            // back the nodes, their states and their thresholds together.
            const Varbls vars = VarsOf(columns);
            // A halted read still discretizes from the rows it got, unless its report is severe,
            // and then returns Abort_rept_hv in place of the original report. The percentage is
            // rounded down, so a fraction of 0.427 prints as 42%.
            if (IsInCategory_hv(result, 0x20)) {
                if (discretize != 0 && !Severe(result)) DoDiscretization(vars, discretize == 2, work);
                Printf_hv("Only %d cases were processed before action was halted (%2.0f%%).\n", (int)rows,
                          std::floor(100 * fraction));
                result = Abort_rept_hv;
            } else if (discretize != 0 && !Severe(result)) {
                DoDiscretization(vars, discretize == 2, work);
            }
        }
    } catch (rept_hv* r) {
        // Catches what the inner handler does not cover, such as an error thrown by the
        // discretization, which then replaces the reading's own result.
        result = r;
    }
    return result;
}

rept_hv* AddNodesFromKnowBase(Bnet_bn& net, FileSpec_hv& stream, LearnWork* work) {
    rept_hv* result = Okay_rept_hv;
    try {
        CloseUnlessWasOpen_hv closer{stream, stream.isOpen()};
        std::vector<KbcCase> cases;
        UndoGroupScope group(&net.undoer, &net, ADD_NODES_FROM_CASES_UNDO);
        try {
            InChannel_hv* chan = OpenCaseFileChan(stream, false);
            ASSERT_hv(chan);
            ReadKnowBaseCases(*chan, &net, QUIETLY_ADD_NEW, cases);
        } catch (rept_hv* r) {
            result = r;
        }
        // Each value of a continuous node goes to its discretizer, and the
        // nodes read are discretized (as for a case data file).
        BndList_bn seen;
        std::unordered_set<Bnode_bn*> known;
        for (const KbcCase& cs : cases) {
            for (size_t i = 0; i < cs.nodes.size(); ++i) {
                Bnode_bn* nd = cs.nodes[i];
                if (!nd) continue;
                // The set keeps a node found in several cases from being listed twice, while the
                // list keeps first-seen order: cases with A, B and then B, C give A, B, C.
                if (known.insert(nd).second) seen.add(nd);
                // reals runs parallel to nodes. An undefined value is skipped because it would
                // otherwise be entered as if it were data.
                if (nd->var.discrete != CONTINUOUS_VAR || cs.reals[i] == UndefDbl_hv) continue;
                // Created at the node's first defined value; later cases add to the same
                // discretizer.
                if (!nd->discretizer) nd->discretizer = new Discretizer(nd->var);
                nd->discretizer->addEntry(cs.reals[i]);
            }
        }
        if (!Severe(result)) DoDiscretization(VarsOf(seen), false, work);
    } catch (rept_hv* r) {
        result = r;
    }
    return result;
}

rept_hv* AddNodesFromDatabaseFile(Bnet_bn&, FileSpec_hv& stream, LearnWork*) {
    try {
        RefuseDatabaseSource(stream);
        DBmgr_hv* mgr = nullptr;
        ConnectToDatabase(stream, mgr, "to add nodes", nullptr);
    } catch (rept_hv* r) {
        return r;
    }
}

void AddNodesFromCaseFileAsk(Bnet_bn& net, LearnWork* work) {
    std::unique_ptr<FileSpec_hv> file;
    if (work) {
        file.reset(GetStepCaseFile(work->control, work, ADD_NODES_STEP, net.env));
    } else {
        LearnControl defaults;
        // Without a work record the file is always asked for.
        defaults.addNodesFileChoice = "[ask]";
        file.reset(GetStepCaseFile(defaults, nullptr, ADD_NODES_STEP, net.env));
    }
    rept_hv* r;
    switch (GetDataSourceOfFile(*file)) {
        case 2: r = AddNodesFromKnowBase(net, *file, work); break;
        case 3:
        case 4: r = AddNodesFromDatabaseFile(net, *file, work); break;
        // Any other source is read as a plain case file: all rows, discretization mode 1, and the
        // heading settled by DoesCaseFileHaveHeading.
        default: r = AddNodesFromCaseFile_bn(net, *file, -1, 1, false, work); break;
    }
    // A report below ERROR_ERR does not stop the step, which is then marked as done; a severe one
    // is thrown before nodesAdded is set.
    if (Severe(r)) ThrowRept(r);
    if (work) work->nodesAdded = true;
}
