// Reading and saving one case at the console.
#include "cases/casesconsole.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "cases/casefile.h"
#include "model/caserecord.h"
#include "cases/caseset.h"
#include "core/console.h"
#include "core/env.h"
#include "core/errors.h"
#include "core/questions.h"
#include "editing/undo.h"
#include "foundation/strin.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "model/netqueries.h"
#include "textio/FileStr.h"
#include "textio/fileutil.h"
#include "textio/Print.h"
#include "textio/inchannel.h"
#include "textio/stream.h"

// Enters one case of a case file as the findings of a net, and writes a net's findings out as a
// one-case file, asking at the console where needed. Both commands work through the net's casefile
// and caseIndex: a read leaves there the file and the case it took, the next read steps on from
// them, and a save leaves its new file there as case 0. An index of -2 means there is no file to
// walk through or to save to again. Reports thrown further down are caught at the end of each
// command and returned.
int Add_new_states_when_reading_in_a_case_from_gui_pref = QUERY_ADD_NEW;
int Expand_range_when_reading_in_a_case_from_gui_pref = QUERY_ADD_NEW;

namespace {

// The reading policies of ReadCaseAsk, kept for the life of the process.
AddCaseNewEN StatePolicy = QUERY_ADD_NEW;
AddCaseNewEN RangePolicy = QUERY_ADD_NEW;

// The net owns its caseset, so it is deleted here. The index goes to -2 with it, or a later
// in-turn read or unasked save would count on a file that is gone. Neither change is recorded for
// undo.
void DropCaseFile(Bnet_bn& net) {
    delete net.casefile;
    net.casefile = nullptr;
    net.caseIndex = -2;
}

// Closes the stream on the way out when it was not open before.
struct CloseAfter {
    // Null disarms the destructor, which lets a caller close the file itself and see the error.
    FileSpec_hv* file;
    bool wasOpen;
    ~CloseAfter() {
        if (!file || wasOpen) return;
        // A destructor must not let an exception out, since that would end the process, so a
        // failure to close is dropped here.
        try {
            file->close();
        } catch (rept_hv*) {
        }
    }
};

// The layout of the caseset's file, counted when not yet known (a caseset
// held only as a stream gets a text file for it first); null when the file
// can't be read.
CaseFileInfo_hv* CountedInfo(Caseset& cs, Bnet_bn* net) {
    // Callers read null as "not known to hold one case", so a caseset without a source ends up
    // there as well.
    if (cs.numSources() != 1) return nullptr;
    CaseFileInfo_hv* info = cs.getFileInfo(0);
    if (info && info->numCases >= 0) return info;
    try {
        if (!cs.textFiles[0]) {
            if (!cs.streams[0]) return nullptr;
            // The text file gets its own copy of the stream, because filling the layout needs a
            // text file in the slot.
            cs.textFiles[0].reset(new CaseTextFile(new FileSpec_hv(*cs.streams[0])));
        }
        FileSpec_hv* f = cs.textFiles[0]->file.get();
        // The open state is noted before the channel is opened, so a file the caller already had
        // open stays open.
        CloseAfter closer{f, f->isOpen()};
        InChannel_hv* chan = OpenCaseFileChan(*f, false);
        if (!chan) return nullptr;
        return cs.getFileInfo(0, *chan, net, nullptr);
    } catch (rept_hv*) {
        return nullptr;
    }
}

bool SamePickedFile(const Caseset& cs, const FileSpec_hv& picked) { return cs.isForFile(picked); }

}  // namespace

// Settles the file, then the case number, then reads that row into a local case, and only at the
// end turns it into findings. Leaving before that last step, by cancel or error, leaves the
// findings as they were, though the net's case file may already have been replaced.
rept_hv* ReadCaseAsk(Bnet_bn* net, const BndList_bn* nodes, bool inTurn, bool backwards) {
    if (!net) return NoReq_rept_hv;
    char ord[BUF_GetOrdinalStr], ord2[BUF_GetOrdinalStr];
    try {
        // 1. The file: the net's own when walking through it in turn.
        Caseset* cs = net->casefile;
        bool ask = true;
        if (cs && net->caseIndex != -2 && inTurn) {
            // This looks up only what is already known, without reading the file. An unknown or
            // uncounted layout is walked without a question, and so is a file of 5 cases; one
            // counted at 0 or 1 has nothing to step to, so the user is asked for a file.
            const CaseFileInfo_hv* info = cs->getFileInfo(0);
            ask = !(info == nullptr || info->numCases == -1 || info->numCases > 1);
        }
        if (ask) {
            FileSpec_hv* picked = AskOpenFile_fc_hv(nullptr, "Read case from file");
            if (!picked) {
                // No file means either that questions are forbidden, which is an error, or that
                // the user cancelled, which is an abort.
                if (!QuestionsAllowed_hv())
                    return newerr_hv(-5916,
                                     "can't ask for the case file to read a case from, because user input is not "
                                     "allowed");
                return Abort_rept_hv;
            }
            std::unique_ptr<FileSpec_hv> held(picked);
            // A freshly picked file also calls for the question of which case, even if the caller
            // wanted the next one in turn.
            inTurn = false;
            // The preferences are taken over only here, so in-turn reads keep the policies of the
            // last pick, whichever net it was for.
            StatePolicy = (AddCaseNewEN)Add_new_states_when_reading_in_a_case_from_gui_pref;
            RangePolicy = (AddCaseNewEN)Expand_range_when_reading_in_a_case_from_gui_pref;
            // 2, 3. The net's case file when it is this file, else a new one.
            if (!cs || !SamePickedFile(*cs, *picked)) {
                // Refusing comes before dropping, so a refused source leaves the net with its
                // present case file.
                RefuseDatabaseSource(*picked);
                DropCaseFile(*net);
                // The caseset is held locally until its source is in; if adding it throws, the net
                // is left with no case file instead of an empty one.
                std::unique_ptr<Caseset> made(new Caseset(nullptr));
                made->addCasesTextFile(held.release(), 1.0);
                net->casefile = made.release();
            }
            cs = net->casefile;
        }
        // 4. The file's layout.
        if (!cs->textFiles[0] && cs->streams[0]) cs->textFiles[0].reset(new CaseTextFile(new FileSpec_hv(*cs->streams[0])));
        FileSpec_hv* file = cs->getFileFavorText(0, nullptr);
        if (!file) return NoReq_rept_hv;
        const char* path = file->path ? file->path : "";
        CloseAfter closer{file, file->isOpen()};
        InChannel_hv* chan = OpenCaseFileChan(*file, false);
        ASSERT_hv(chan);
        char* unmatchedRaw = nullptr;
        CaseFileInfo_hv* info = cs->getFileInfo(0, *chan, net, &unmatchedRaw);
        std::unique_ptr<char[]> unmatched(unmatchedRaw);
        const int n = info->numCases;
        // 5. Which case.
        int a = 0;
        if (n <= 0) return newerr_hv(-2380, "file has no cases in it, or is in an unknown format");
        if (n == 1) a = 0;
        else if (net->caseIndex >= 0) {
            // With 5 cases, going forwards from index 4 gives 5, which wraps to 0; going backwards
            // from 0 gives -1, which wraps to 4. Without a previous case (a negative index) the
            // walk starts at 0 in both directions. When the user is to choose, the result is only
            // the default offered, so the wrap gives no warning.
            a = net->caseIndex + (backwards ? -1 : 1);
            if (a >= n || a < 0) {
                if (inTurn) {
                    if (!backwards)
                        newwarnbeep_hv(-2379, "already read last (%s) case from file '%s', so starting over with first",
                                       GetOrdinalStrNumeric_0_Based_hv(n, ord), path);
                    else
                        newwarnbeep_hv(-2379, "starting at the end of the list, reading the %s case, from file '%s'",
                                       GetOrdinalStrNumeric_0_Based_hv(n, ord), path);
                }
                a = backwards ? n - 1 : 0;
            }
        }
        // 6. The user's choice.
        if (n > 1 && !inTurn) {
            if (info->idnumCol < 0 || !info->idsDefined) {
                // The user counts from 1 and the code from 0: index 2 is offered as 3, and an
                // answer of 4 becomes index 3.
                int answer = a + 1;
                if (AskInteger_hv(answer, nullptr, 1, n, false, "Enter case index (1-%d):", n)) return Abort_rept_hv;
                a = answer - 1;
            } else {
                for (;;) {
                    // IDs are 64 bits wide but the question takes an int, so an ID outside 0 to
                    // 2147483647, such as the -1 of a case without one, is offered as 0.
                    const long long dflt = info->caseIDs[(size_t)a];
                    int answer = dflt >= 0 && dflt <= 2147483647 ? (int)dflt : 0;
                    if (AskInteger_hv(answer, nullptr, 0, 2147483647, false, "Enter ID number of case:"))
                        return Abort_rept_hv;
                    int found = -1;
                    // The first match wins, so of several cases with the same ID only the earliest
                    // can be picked this way.
                    for (int i = 0; i < n && found < 0; ++i)
                        if (info->caseIDs[(size_t)i] == answer) found = i;
                    if (found >= 0) {
                        a = found;
                        break;
                    }
                    // A wrong ID is reported and asked for again, unless no questions are allowed,
                    // when repeating could not bring another answer.
                    rept_hv* r = newerr_hv(-2381, "Case with ID number %d is not in file %s", answer, path);
                    if (!QuestionsAllowed_hv()) return r;
                }
            }
        }
        // 7. The columns of the nodes to fill.
        const BndList_bn& fill = nodes ? *nodes : net->nodes;
        // Marking the wanted nodes with a fresh label lets each column be tested by one comparison
        // instead of a search of the list.
        const int64_t label = net->newKlabel();
        for (Bnode_bn* nd : fill)
            if (nd) nd->klabel = label;
        // This is a copy, because the layout is kept for later reads that may want other nodes.
        // Unwanted columns become null instead of being removed, so the remaining entries still
        // line up with the file's columns.
        BndList_bn columns = info->columns;
        for (int c = 0; c < columns.num(); ++c)
            if (columns[c] && columns[c]->klabel != label) columns[c] = nullptr;
        // 8. The row.
        ASSERT_hv(info->posnsDefined && a < (int)info->casePosns.size());
        chan->gotoPosn(info->casePosns[(size_t)a]);
        icase_bn cs1(columns, false);
        strin_hv line;
        const int res = ReadCase(cs1, *chan, columns, nullptr, info->idnumCol, info->numcasesCol, nullptr, StatePolicy,
                                 RangePolicy, line);
        // As for the findings reader: a value it could not read is left out,
        // its error pending.
        if (res < -2) {
            // The okay report is null, so a missing error must become a failure or the caller
            // would take it for success.
            rept_hv* r = GetLatestError(ERROR_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -1);
            return r ? r : Fail_rept_hv;
        }
        // 9. Entered as one undoable step.
        bool any = false, changed = false;
        {
            UndoGroupScope group(&net->undoer, net, 260);
            // The index names no case while the findings are being exchanged. With undo on, going
            // from case 2 to 3 records 2 here and -1 below; undone latest first, these lead from 3
            // through -1 back to 2, in the same group as the findings.
            net->setCaseIndex(-1);
            cs1.applyToFindings(&fill, -1, true, &any, &changed);
            net->setCaseIndex(a);
        }
        // 10. Where the walk is.
        if (n > 1 && inTurn) {
            const char* prefix = res == -1 ? "Partial " : "";
            if (info->idnumCol >= 0)
                RawPrintf_hv("%sCase ID# %lld read (%d/%d) from file %s\n", prefix, cs1.IDnum, a + 1, n, path);
            else
                RawPrintf_hv("%s%s case read (out of %d) from file %s\n", prefix, GetOrdinalStrNumeric_0_Based_hv(a + 1, ord2), n, path);
        }
        // 11. Notices.
        const char* which = n > 1 ? GetOrdinalStrNumeric_0_Based_hv(a + 1, ord2) : "";
        if (!any) {
            newnotice_hv(-2310, "%s case of file '%s' contained no information for the%s >-node-s of this >-net", which,
                         path, nodes ? " selected" : "");
            // A case that gave nothing may belong to another net, so the names that matched no
            // node are listed as a hint.
            if (unmatched && unmatched[0]) {
                RawPrintf_hv("Case file '%s' referred to these >-node-s not in >-net '%s':\n", path, net->name);
                RawPrintf_hv("  %s\n", unmatched.get());
            }
        } else if (changed && nodes && !inTurn) {
            newnotice_hv(-2301, "case data entered for only the %d selected >-node-s", nodes->num());
        } else if (!changed) {
            newnotice_hv(-2283,
                         "%s case of file '%s' contained no new information for the%s >-node-s of this >-net (it has "
                         "already all been entered)",
                         which, path, nodes ? " selected" : "");
        }
        return Okay_rept_hv;
    } catch (rept_hv* r) {
        return r ? r : Fail_rept_hv;
    }
}

// Settles the nodes and the target file first, then writes heading and case, and last makes the
// net's case file match what was written.
rept_hv* SaveCaseAsk(Bnet_bn* net, const BndList_bn* nodes, bool saveAs) {
    if (!net) return NoReq_rept_hv;
    try {
        // 1. A file of more than one case (counted now when it never was) is
        // never overwritten.
        if (net->casefile) {
            CaseFileInfo_hv* info = CountedInfo(*net->casefile, net);
            // Only the net's hold on the file is dropped, not the file itself; with no case file
            // left, the code below has to ask for a name.
            if (!info || info->numCases != 1) DropCaseFile(*net);
        }
        // 4. The nodes with findings (before any question: with none there is
        // nothing to save).
        const BndList_bn& from = nodes ? *nodes : net->nodes;
        BndList_bn save;
        // The preference decides whether likelihood findings count; without it, nodes holding only
        // those get no column.
        if (Case_file_put_likelihoods_pref) AddNodesWithFindings(save, from);
        else AddNodesWithPosEvid(save, from);
        if (save.num() == 0)
            return newerr_hv(-2298, "there are no%s findings entered%s",
                             Case_file_put_likelihoods_pref ? "" : " (nonlikelihood)",
                             nodes ? " for the selected >-node-s" : "");
        std::unique_ptr<FileSpec_hv> target;
        if (!saveAs && net->casefile && net->caseIndex != -2) {
            // 2. The one-case file again, without a question.
            FileSpec_hv* f = net->casefile->getFileFavorText(0, nullptr);
            // A copy, since the target is deleted on leaving while the caseset keeps its own
            // stream.
            if (f) target.reset(new FileSpec_hv(*f));
        }
        if (!target) {
            // 3. Ask, offering the file's name or the user's directory.
            std::string dflt;
            const char* held = net->casefile ? net->casefile->getFileName(0) : nullptr;
            if (held) dflt = held;
            else {
                // A user directory of "work" gives "work/Untitled.cas", and an empty one gives
                // plain "Untitled.cas".
                dflt = net->env ? net->env->curDirUser : "";
                if (!dflt.empty() && dflt.back() != '/') dflt += '/';
                dflt += "Untitled.cas";
            }
            // The held name belongs to the caseset deleted here, which is why it was copied into a
            // string first. A cancel after this point leaves the net without a case file.
            DropCaseFile(*net);
            std::unique_ptr<char[]> name(new char[dflt.size() + 1]);
            std::memcpy(name.get(), dflt.c_str(), dflt.size() + 1);
            FileSpec_hv* offered = new FileSpec_hv(name.release(), net->env);
            FileSpec_hv* picked = AskSaveFile_fc_hv(offered, "Save case as");
            if (!picked) {
                if (!QuestionsAllowed_hv())
                    return newerr_hv(-5916,
                                     "can't ask for the file to save the case in, because user input is not allowed");
                return Abort_rept_hv;
            }
            target.reset(picked);
        }
        // 5, 6. The file, afresh, with the one case.
        bool wasOpen = false;
        StartCaseFile(*target, save, false, false, &wasOpen);
        CloseAfter closer{target.get(), wasOpen};
        if (!target->isOpen())
            return newerr_hv(-3882, "couldn't get open file '%s'", target->path ? target->path : "");
        FileStr text;
        SaveCase(save, text, -1, nullptr);
        target->write(text.data(), text.num());
        // Closed here, so that a failure to finish the file is reported.
        closer.file = nullptr;
        if (!wasOpen) target->close();
        // 7. The net's case file becomes this one-case file.
        if (!net->casefile) net->casefile = new Caseset(nullptr, new FileSpec_hv(*target), 1.0);
        // The layout is set from the saved nodes, as the columns may differ from those of the
        // earlier file. The single case then counts as the current one, so the next save can
        // rewrite the file without asking.
        net->casefile->setToSingleCase(save.num(), save);
        net->caseIndex = 0;
        // 8.
        if (nodes) newnotice_hv(-2299, "case data saved for only the %d selected >-node-s", nodes->num());
        return Okay_rept_hv;
    } catch (rept_hv* r) {
        return r ? r : Fail_rept_hv;
    }
}
