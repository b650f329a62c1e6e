// The findings-file functions: the two characters that shape written case
// files, reading a case of a file into findings and appending findings to
// a file, with the exported functions around them.
#include "cases/findingsfile.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>
#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include "jovira.h"
#include "cases/casefile.h"
#include "cases/caseset.h"
#include "core/ApiCheck.h"
#include "core/env.h"
#include "core/errors.h"
#include "editing/undo.h"
#include "foundation/stredit.h"
#include "foundation/strsearch.h"
#include "model/bnet.h"
#include "model/bnodes.h"
#include "tables/value.h"
#include "textio/FileStr.h"
#include "textio/Print.h"
#include "textio/fileutil.h"
#include "textio/inchannel.h"
#include "textio/stream.h"

namespace {

Bnet_bn* NetOf(const BndList_bn& nodes) {
    for (Bnode_bn* nd : nodes)
        if (nd && nd->net) return nd->net;
    return nullptr;
}

// Closes the stream on the way out when it was not open before.
struct CloseIfWasClosed {
    FileSpec_hv& file;
    bool wasOpen;
    bool done = false;
    void now() {
        if (done || wasOpen) return;
        done = true;
        file.close();
    }
    ~CloseIfWasClosed() {
        if (done || wasOpen) return;
        try {
            file.close();
        } catch (rept_hv*) {
            // Already in the thread's list.
        }
    }
};

// The net's caseset becomes one over a copy of the stream, unless it is
// already over that file (the same kind of stream with the same path).  A
// memory stream's copy carries its name only: the text is the host's and
// grows with every row appended, so copying it at each switch between two
// streams would cost the whole text per row.
void MakeNetCaseset(Bnet_bn& net, const FileSpec_hv& file) {
    Caseset* cs = net.casefile;
    if (cs && cs->numSources() == 1) {
        const FileSpec_hv* held = cs->getFileFavorDB(0, nullptr);
        if (held && held->inMemory == file.inMemory && (held->fd >= 0) == (file.fd >= 0) && held->path && file.path &&
            EqlStr_hv(held->path, file.path))
            return;
    }
    // A descriptor stream's copy would hold a duplicate of the host's
    // descriptor (a pipe would then never end): it too carries the name only.
    FileSpec_hv* copy = file.inMemory || file.fd >= 0
                            ? new FileSpec_hv(MemoryStreamTag_hv{}, file.path && *file.path ? NewStrCopy_hv(file.path) : nullptr,
                                              file.env, nullptr)
                            : new FileSpec_hv(file);
    std::unique_ptr<Caseset> made(new Caseset(nullptr, copy, 1.0));
    delete net.casefile;
    net.casefile = made.release();
}

// An error stays pending for every failed reading, so a host loop that
// stops at NO_MORE_CASES can tell a bad row from the end of the file.
void EnsureErrorPending(rept_hv* r, const FileSpec_hv& file) {
    if (r && r->severity >= ERROR_ERR && r != Abort_rept_hv && r != Fail_rept_hv && r != NoReq_rept_hv) return;
    newerr_hv(-5990, "reading a case of file '%s' stopped before its end%s", file.path ? file.path : "",
              r == Abort_rept_hv ? " (halted)" : "");
}

// Whether a descriptor stream's file already holds text (a regular file
// that is not empty); a pipe or terminal never does.
bool DescriptorHoldsText(const FileSpec_hv& file) {
    struct stat st;
    return fstat(file.fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// Whether the heading kept with the stream stands for its file: always for
// a descriptor stream's; for a named file's while the file is the one
// appended to last, at the length it was left.
bool KeptHeadingHolds(const FileSpec_hv& file) {
    if (file.caseHeading.empty() || file.inMemory) return false;
    if (file.fd >= 0) return true;
    struct stat st;
    return file.headingFileLen >= 0 && file.path && stat(file.path, &st) == 0 &&
           (uint64_t)st.st_dev == file.headingFileDev && (uint64_t)st.st_ino == file.headingFileIno &&
           (int64_t)st.st_size == file.headingFileLen;
}

// Keeps `heading` with a stream not in memory; for a named file with the
// file as it now stands.
// Null `heading` keeps the one the stream holds.
void KeepHeading(FileSpec_hv& file, const char* heading, int n) {
    file.headingFileLen = -1;
    if (heading || file.inMemory) file.caseHeading.clear();
    if (file.inMemory || (heading && n <= 0)) return;
    if (heading) file.caseHeading.add(heading, n);
    if (file.fd >= 0) return;
    struct stat st;
    if (!file.path || stat(file.path, &st) != 0) return;
    file.headingFileDev = (uint64_t)st.st_dev;
    file.headingFileIno = (uint64_t)st.st_ino;
    file.headingFileLen = (int64_t)st.st_size;
}

// The text of a named file's heading, as far as its channel has read it (at
// most a megabyte: a longer heading is read again at each append).
void HeadingText(InChannel_hv& chan, strin_hv& out) {
    out.clear();
    const int64_t end = chan.getCurPosn();
    if (end <= 0 || end > (1 << 20)) return;
    out.reserveMore((int)end + 2);
    chan.gotoPosn(0);
    const int64_t got = chan.readNChars(out.endText, end);
    if (got == end) out.endText += got;
    else out.clear();
}

// Keeps the heading of a descriptor stream's file with the stream: the file
// is read from its start (without moving the descriptor's offset), a block
// at a time, as far as the end of the heading line.
void ReadDescriptorHeading(FileSpec_hv& file) {
    const char* path = file.path ? file.path : "";
    strin_hv text;
    const int block = 1 << 16;
    int64_t end = 0;
    for (;;) {
        text.reserveMore(block + 2);
        const ssize_t got = pread(file.fd, text.endText, block, (off_t)text.num());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0)
            ThrowRept(newerr_hv(-2485, "operating system error trying to read from file '%s' (%s)", path,
                                strerror(errno)));
        text.endText += got;
        text.endText[0] = text.endText[1] = 0;
        InChannel_CString_hv chan(text.start, text.num(), path, true);
        BndList_bn columns;
        int idCol = -1, freqCol = -1;
        ReadCaseFileHeading(chan, DoesCaseFileHaveHeading(file), nullptr, columns, &idCol, &freqCol, DONT_ADD_NEW,
                            nullptr, nullptr);
        end = chan.getCurPosn();
        // Done at the end of the file, or once the heading's line has ended.
        const bool lineEnded = end > 0 && (text.start[end - 1] == '\n' || text.start[end - 1] == '\r');
        if (got == 0 || lineEnded) break;
        if (text.num() > INT_MAX - 2 * block) ThrowRept(VecOver_rept_hv);
    }
    file.caseHeading.clear();
    if (end > 0) file.caseHeading.add(text.start, (int)end);
}

// The last byte of the `end` bytes of the file a stream appends to, or -1
// when there is none or it cannot be read back (a pipe, a descriptor open
// for writing only).
int LastByteOf(FileSpec_hv& file, int64_t end) {
    if (end <= 0) return -1;
    unsigned char c = 0;
    if (file.inMemory) {
        int64_t n = 0;
        const char* text = file.getString(&n);
        return n >= end ? (unsigned char)text[end - 1] : -1;
    }
    const int have = file.file ? fileno(file.file) : file.fd;
    if (have >= 0 && pread(have, &c, 1, (off_t)(end - 1)) == 1) return c;
    // A named file is appended to through a descriptor that cannot read.
    if (file.fd < 0 && file.path) {
        const int rd = ::open(file.path, O_RDONLY | O_CLOEXEC);
        if (rd < 0) return -1;
        const bool got = pread(rd, &c, 1, (off_t)(end - 1)) == 1;
        ::close(rd);
        return got ? c : -1;
    }
    return -1;
}

// The text between the line numbers kept for a case file: a message about a
// row at a kept position reads at most this much to count its line.
constexpr int64_t CASE_LINE_MARK_SPACING = 1 << 14;

// Follows a case text as the row reader takes it, to tell whether the text
// ends inside a "/*" comment that no "*/" closes.  Such a comment, opened on
// a line without case data, goes on over the lines after it: a row appended
// there would be read as part of it.  Each data line ends what came before
// it (a comment opened on a data line ends with that line, or fails its row).
class OpenCommentScan {
public:
    void feed(const char* p, int64_t n) {
        for (int64_t i = 0; i < n; ++i) step(p[i]);
    }
    bool insideComment() const { return inComment_; }

private:
    void step(char c) {
        if (c == '\n' || c == '\r') {
            pending_ = 0;
            restOfLine_ = false;
            return;
        }
        if (restOfLine_) return;
        if (inComment_) {
            if (pending_ == '*' && c == '/') {
                inComment_ = false;
                pending_ = 0;
            } else {
                pending_ = c == '*' ? '*' : 0;
            }
            return;
        }
        if (pending_ == '/') {
            pending_ = 0;
            if (c == '*') inComment_ = true;
            else restOfLine_ = true;   // "//" or a data line starting with '/'
            return;
        }
        if (c == ' ') return;
        if (c == '/') pending_ = '/';
        else restOfLine_ = true;   // '|' starts a comment line; anything else is data
    }
    bool inComment_ = false, restOfLine_ = false;
    char pending_ = 0;
};

// Whether the first `end` bytes of the text a stream appends to end inside
// an unclosed "/*" comment.  False when the text cannot be read back (a pipe,
// a descriptor open for writing only): nothing is known against the row.
bool EndsInsideComment(FileSpec_hv& file, int64_t end) {
    if (end <= 0) return false;
    OpenCommentScan scan;
    auto feed = [&](const char* text, int64_t n, int64_t at) {
        // A UTF-8 mark before the first line is no text of it.
        if (at == 0 && n >= 3 && (unsigned char)text[0] == 0xEF && (unsigned char)text[1] == 0xBB &&
            (unsigned char)text[2] == 0xBF) {
            text += 3;
            n -= 3;
        }
        scan.feed(text, n);
    };
    if (file.inMemory) {
        int64_t n = 0;
        const char* text = file.getString(&n);
        if (n < end) return false;
        feed(text, end, 0);
        return scan.insideComment();
    }
    int rd = file.file ? fileno(file.file) : file.fd;
    int own = -1;
    char probe;
    if (rd < 0 || pread(rd, &probe, 1, 0) != 1) {
        if (file.fd >= 0 || !file.path) return false;
        own = ::open(file.path, O_RDONLY | O_CLOEXEC);
        if (own < 0) return false;
        rd = own;
    }
    std::vector<char> block((size_t)1 << 16);
    bool whole = true;
    for (int64_t at = 0; at < end;) {
        const size_t want = (size_t)std::min<int64_t>((int64_t)block.size(), end - at);
        const ssize_t got = pread(rd, block.data(), want, (off_t)at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            whole = false;
            break;
        }
        feed(block.data(), got, at);
        at += got;
    }
    if (own >= 0) ::close(own);
    return whole && scan.insideComment();
}

// Hands the row to the system before the call returns, so a reader of the
// file (or a crash) never finds it one case short.  A row that could not
// go out is dropped from the C library's buffer too: it must not reach the
// file with a later row.
void FlushRow(FileSpec_hv& file) {
    if (!file.file) return;
    std::optional<PipeSignalGuard_hv> noSignal;   // a regular file appended to raises no SIGPIPE
    if (file.appendedFrom < 0) noSignal.emplace();
    if (fflush(file.file) == 0 && !ferror(file.file)) return;
    __fpurge(file.file);
    clearerr(file.file);
    ThrowRept(newerr_hv(-2634, "couldn't write to file '%s'", file.path ? file.path : ""));
}

// The row follows the columns of the file's heading: what it has no place
// for is not written.  The host is told of each such loss (a finding of a
// listed node without a column, an ID number or a weight other than 1
// without a leading column for it); a node without a finding loses nothing.
void WarnUnwritten(const BndList_bn& nodes, const BndList_bn& columns, Bnet_bn* net, const FileSpec_hv& file,
                   bool idLost, bool freqLost, long long IDnum, double freq) {
    const char* path = file.path ? file.path : "";
    const int64_t label = net ? net->newKlabel() : New_BN_Klabel();
    for (Bnode_bn* nd : columns)
        if (nd) nd->klabel = label;
    int lost = 0;
    const Bnode_bn* first = nullptr;
    for (Bnode_bn* nd : nodes) {
        if (!nd || nd->klabel == label || !nd->hasFinding()) continue;
        nd->klabel = label;   // a node listed twice counts once
        if (!first) first = nd;
        ++lost;
    }
    if (lost > 0)
        newwarn_hv(-2089,
                   "the finding%s of %d >-node-s (such as '%s') %s not written, because case file '%s' has no "
                   "column for %s",
                   lost == 1 ? "" : "s", lost, first->getName(), lost == 1 ? "was" : "were", path,
                   lost == 1 ? "it" : "them");
    if (idLost)
        newwarn_hv(-2089, "the ID number %lld was not written, because case file '%s' does not begin with an IDnum column",
                   IDnum, path);
    if (freqLost)
        newwarn_hv(-2089,
                   "the weight %g was not written, because case file '%s' has no NumCases column at its start (first, "
                   "or right after IDnum)",
                   freq, path);
}

}  // namespace

rept_hv* ReadNetFindings_ibn(long long* casePosn, FileSpec_hv& file, const BndList_bn& nodes, bool add,
                             long long* IDnum, double* freq) {
    CloseIfWasClosed closer{file, file.isOpen()};
    Bnet_bn* net = NetOf(nodes);
    try {
        RefuseDatabaseSource(file);
        InChannel_hv* chan = OpenCaseFileChan(file, false);
        ASSERT_hv(chan);
        BndList_bn columns;
        int idCol = -1, freqCol = -1;
        ReadCaseFileHeading(file, net, columns, &idCol, &freqCol, DONT_ADD_NEW, nullptr, nullptr);
        // Only the given nodes receive findings.
        if (nodes.num() > 0) {
            const int64_t label = net ? net->newKlabel() : New_BN_Klabel();
            for (Bnode_bn* nd : nodes)
                if (nd) nd->klabel = label;
            for (int c = 0; c < columns.num(); ++c)
                if (columns[c] && columns[c]->klabel != label) columns[c] = nullptr;
        } else {
            for (int c = 0; c < columns.num(); ++c) columns[c] = nullptr;
        }
        const long long asked = casePosn ? *casePosn : CASE_POSN_FIRST_hv;
        if (asked == NO_MORE_CASES_hv)
            ThrowRept(newerr_hv(-2358, "called with argument '*case_posn' being NO_MORE_CASES (to read file '%s')",
                                file.path ? file.path : ""));
        if (asked == CASE_POSN_NEXT_hv) {
            // Before any case was read through the stream, the next is the first.
            // The saved line number goes with the position, so that the
            // walk never counts lines from the start of the file.
            if (file.afterLastCase >= 0) {
                chan->gotoPosn(file.afterLastCase);
                if (file.afterLastCaseLine > 0) {
                    chan->knownLineStart = file.afterLastCase;
                    chan->knownLineNum = file.afterLastCaseLine;
                }
            }
        } else if (asked >= 0) {
            chan->gotoPosn(asked);
            // The line kept nearest before the position: a message about
            // the row counts its line from there.
            const auto& marks = file.caseLineMarks;
            auto after = std::upper_bound(marks.begin(), marks.end(), asked,
                                          [](int64_t p, const std::pair<int64_t, int>& m) { return p < m.first; });
            if (after != marks.begin()) {
                --after;
                chan->markStart = after->first;
                chan->markLine = after->second;
            }
        }
        icase_bn cs(columns, false);
        strin_hv line;
        const long long room = 30LL * columns.num();
        line.reserveMore(room > (1 << 20) ? (1 << 20) : (int)room);
        AddCaseNewEN statePolicy = REPORT_NEW, rangePolicy = REPORT_NEW;
        long long rowPosn = -1;
        const int res = ReadCase(cs, *chan, columns, nullptr, idCol, freqCol, &rowPosn, statePolicy, rangePolicy, line);
        if (res == -13) {
            if (!casePosn)
                ThrowRept(newerr_hv(-2359, "file '%s' has no cases (and called with argument case_posn = NULL)",
                                    file.path ? file.path : ""));
            *casePosn = NO_MORE_CASES_hv;
            if (IDnum) *IDnum = -1;
            if (freq) *freq = 1.0;
            closer.now();
            return nullptr;
        }
        if (casePosn) *casePosn = rowPosn;
        if (res == -4) ThrowRept(Abort_rept_hv);
        // A value that could not be read leaves its node without a finding,
        // its error pending, and the rest of the row is entered.
        if (res < -2) ThrowLastError();
        file.afterLastCase = chan->getCurPosn();
        file.afterLastCaseLine = chan->knownLineStart == file.afterLastCase ? chan->knownLineNum : 0;
        // The row's line, kept when its number is known and it lies well
        // past the last line kept.
        if (chan->readLineNum > 0 && chan->readLineStart >= 0) {
            auto& marks = file.caseLineMarks;
            if (marks.empty() || chan->readLineStart >= marks.back().first + CASE_LINE_MARK_SPACING)
                marks.emplace_back(chan->readLineStart, chan->readLineNum);
        }
        if (net) {
            UndoGroupScope group(&net->undoer, net, 260);
            net->setCaseIndex(-1);
            if (add) (void)cs.applyToFindingsSlow(true, &columns);
            else cs.applyToFindings(&columns, -1, false, nullptr, nullptr);
        }
        if (net) {
            MakeNetCaseset(*net, file);
            net->caseIndex = asked == CASE_POSN_FIRST_hv ? 0 : -1;
        }
        if (IDnum) *IDnum = cs.IDnum;
        if (freq) *freq = freqCol >= 0 ? cs.freq : 1.0;
        closer.now();
        return nullptr;
    } catch (rept_hv* r) {
        if (casePosn) *casePosn = NO_MORE_CASES_hv;
        EnsureErrorPending(r, file);
        if (IDnum) *IDnum = -1;
        if (freq) *freq = 1.0;
        return r ? r : Fail_rept_hv;
    }
}

long long WriteCase_ibn(const BndList_bn& nodes, FileSpec_hv& file, long long IDnum, double freq) {
    CloseIfWasClosed closer{file, file.isOpen()};
    Bnet_bn* net = NetOf(nodes);
    try {
        RefuseDatabaseSource(file);
        const bool hasFreq = freq != -1;
        // Checked here too, whatever the checking level: a row the reader
        // refuses would end every later reading of the file.
        if (hasFreq && !FrequencyWritable(freq))
            ThrowRept(newerr_hv(-5523, "argument 'freq' is negative or infinite (it is %g), which a case file cannot hold",
                                freq));
        BndList_bn columns;
        bool header = false;
        FileStr text;
        long long leadID = IDnum;
        const double* leadFreq = hasFreq ? &freq : nullptr;
        int skipped = 0;   // leading columns written here as missing marks
        // A descriptor stream's heading is the one kept with the stream, or
        // read once from the start of its file.
        const bool descriptor = file.fd >= 0 && !file.inMemory;
        if (descriptor && file.caseHeading.empty() && DescriptorHoldsText(file)) ReadDescriptorHeading(file);
        const bool kept = KeptHeadingHolds(file);
        strin_hv headingRead;   // a named file's heading, read here
        if (kept || (!descriptor && file.doesFileExistX())) {
            int idCol = -1, freqCol = -1;
            if (kept) {
                InChannel_CString_hv chan(file.caseHeading.getCStr(), file.caseHeading.num(), file.path, true);
                ReadCaseFileHeading(chan, DoesCaseFileHaveHeading(file), net, columns, &idCol, &freqCol,
                                    DONT_ADD_NEW, nullptr, nullptr);
            } else {
                file.close();
                InChannel_hv* chan = OpenCaseFileChan(file, false);
                ReadCaseFileHeading(file, net, columns, &idCol, &freqCol, DONT_ADD_NEW, nullptr, nullptr);
                if (!file.inMemory) HeadingText(*chan, headingRead);
                file.close();
            }
            header = columns.num() == 0;
            if (!header) {
                // Only the given nodes' columns get values.
                const int64_t label = net ? net->newKlabel() : New_BN_Klabel();
                for (Bnode_bn* nd : nodes)
                    if (nd) nd->klabel = label;
                for (int c = 0; c < columns.num(); ++c)
                    if (columns[c] && columns[c]->klabel != label) columns[c] = nullptr;
                // The ID is written only in a first ID column, the frequency
                // only in a frequency column that comes first after it.
                const bool idFirst = idCol == 0;
                const bool freqLeads = freqCol >= 0 && freqCol == (idFirst ? 1 : 0);
                if (!(idFirst && IDnum >= 0)) leadID = -1;
                if (!(freqLeads && hasFreq)) leadFreq = nullptr;
                WarnUnwritten(nodes, columns, net, file, IDnum >= 0 && !idFirst, hasFreq && freq != 1 && !freqLeads,
                              IDnum, freq);
                if (idFirst && leadID < 0 && leadFreq) {
                    // A missing ID before a frequency that is written.
                    if (CaseFileMissingChar) text.addch((char)CaseFileMissingChar);
                    text.addch((char)CaseFileDelimitChar);
                    skipped = 1;
                }
            }
        } else {
            header = true;
        }
        if (header) {
            columns.clear();
            if (IDnum != -1) columns.add(nullptr);
            if (hasFreq) columns.add(nullptr);
            for (Bnode_bn* nd : nodes) columns.add(nd);
            if (columns.num() < 0) ThrowRept(VecOver_rept_hv);
        }
        const long long room = (20LL * columns.num() + 100) * (header ? 2 : 1);
        text.reserveMore(room > (1 << 20) ? (1 << 20) : (int)room);
        FileStr head;
        if (header) MakeCaseFileHeader(head, file.env, nodes, IDnum != -1, hasFreq);
        if (net) net->caseIndex = -1;
        BndList_bn rest;
        for (int c = skipped; c < columns.num(); ++c) rest.add(columns[c]);
        SaveCase(rest, text, leadID, leadFreq);
        bool wasOpen = false;
        // An existing file is appended to in place: its length does not
        // enter the cost of a row, and a failed write cuts it back.
        file.openToAppend(&wasOpen);
        int64_t end = 0;
        if (file.inMemory) {
            (void)file.getString(&end);
        } else {
            if (file.file) fseeko(file.file, 0, SEEK_END);
            end = file.getCurPosn();
            if (end < 0) end = 0;
        }
        // A file whose last line has no line end (or ends in a comment)
        // would take the row into that line: the row starts a line of its own.
        const int last = LastByteOf(file, end);
        const bool newLine = last >= 0 && last != '\n' && last != '\r';
        // A file ending inside an unclosed "/*" comment would take the row
        // into the comment: the comment is closed first.  A text this stream
        // left at this length ends with its own row, and is not read again.
        const bool known = file.casePlainLen == end && (file.inMemory || file.fd >= 0 || kept);
        const char* closing = !known && EndsInsideComment(file, end) ? newLine ? " */\n" : "*/\n" : "";
        const int closingLen = (int)std::strlen(closing);
        const long long posn = end + (newLine && !closingLen ? 1 : 0) + closingLen + head.num();
        if (closingLen) file.write(closing, closingLen);
        else if (newLine) file.write("\n", 1);
        if (head.num() > 0) file.write(head.data(), head.num());
        file.write(text.data(), text.num());
        FlushRow(file);
        file.casePlainLen = posn + text.num();
        closer.now();
        if (head.num() > 0) KeepHeading(file, head.data(), head.num());
        else if (headingRead.num() > 0) KeepHeading(file, headingRead.start, headingRead.num());
        else if (kept && !descriptor) KeepHeading(file, nullptr, 0);
        if (net) {
            MakeNetCaseset(*net, file);
            net->caseIndex = -1;
        }
        return posn;
    } catch (rept_hv*) {
        // A file the call opened keeps its old contents whole.
        if (!closer.wasOpen) file.discard();
        closer.done = true;
        return -1;
    }
}

// ---- Exported functions ------------------------------------------------------------------------

namespace {

const char* DisplayChar(int c, char* buf) {
    if (c >= 0 && c < 256) return CharName_hv((unsigned char)c);
    Snprintf8_hv(buf, 24, "%d", c);
    return buf;
}

// The node list and stream arguments of the reading functions, from level 2.
void CheckReadArgs(const BnodesAPI* nodes, const FileSpec_hv* file, const long long* posn, int level) {
    if (level < 2) {
        if (!file) APIArgError_hv(-5103, "NULL passed for >-FileSpec");
        return;
    }
    if (nodes) APICheckNodeList_hv(nodes, level, false, true, true);
    APICheckStream_hv(file, level);
    if (posn && *posn < 0 && *posn != CASE_POSN_FIRST_hv && *posn != CASE_POSN_NEXT_hv && *posn != NO_MORE_CASES_hv)
        APIArgError_hv(-5643, "the case position argument is less than 0 (it is %g)", (double)*posn);
}

const BndList_bn& NodesOf(const BnodesAPI* nodes) {
    static const BndList_bn none;
    return nodes ? nodes->nodes : none;
}

Mutex_hv* ReadLock(const BnodesAPI* nodes) { return APINodeListMutex_hv(nodes); }

}  // namespace

JOVIRA_API int SetMissingDataChar_hv(int newchar, environ_hv* env) {
    return APIFrame_hv<int>("SetMissingDataChar_hv", APILOCK_SERIAL23, nullptr, false, CaseFileMissingChar, [&] {
        const int level = APICheckLevel_hv();
        (void)APICheckEnv_hv(env, level);
        const int old = CaseFileMissingChar;
        if (newchar == -1) return old;
        if (level >= 2) {
            char b1[24], b2[24];
            if (newchar != 0 && newchar != ' ' && newchar != '*' && newchar != '?')
                APIArgError_hv(-5576, "argument 'newchar' should be %d (means query only), or 0, a space, '*' or '?' (it is %s)",
                               -1, DisplayChar(newchar, b1));
            if ((newchar == 0 || newchar == ' ') && CaseFileDelimitChar != ',')
                APIArgError_hv(-5577,
                               "argument 'newchar' cannot be absent (0) or a space (it is %s), unless the delimeter is a "
                               "comma (it is %s)",
                               DisplayChar(newchar, b1), DisplayChar(CaseFileDelimitChar, b2));
        }
        CaseFileMissingChar = newchar;
        return old;
    });
}

JOVIRA_API int SetCaseFileDelimChar_hv(int newchar, environ_hv* env) {
    return APIFrame_hv<int>("SetCaseFileDelimChar_hv", APILOCK_SERIAL23, nullptr, false, CaseFileDelimitChar, [&] {
        const int level = APICheckLevel_hv();
        (void)APICheckEnv_hv(env, level);
        const int old = CaseFileDelimitChar;
        if (newchar == -1) return old;
        if (level >= 2) {
            char b1[24], b2[24];
            if (newchar != ',' && newchar != ' ' && newchar != '\t')
                APIArgError_hv(-5574, "argument 'newchar' should be %d (means query only), or a comma, space or tab (it is %s)",
                               -1, DisplayChar(newchar, b1));
            if (newchar != ',' && (CaseFileMissingChar == 0 || CaseFileMissingChar == ' '))
                APIArgError_hv(-5575,
                               "argument 'newchar' should be a comma (it is %s), unless the missing data symbol is not a "
                               "space or absent (it is %s)",
                               DisplayChar(newchar, b1), DisplayChar(CaseFileMissingChar, b2));
        }
        CaseFileDelimitChar = newchar;
        return old;
    });
}

namespace {

// What the readers give back for the ID and the frequency before a case is
// read, and so on every failure: none of either (-1, as the writer takes it).
void NoCaseRead(long long* ID_num, double* freq) {
    if (ID_num) *ID_num = -1;
    if (freq) *freq = -1;
}

}  // namespace

JOVIRA_API void ReadNetFindings_bn(long long* case_posn, stream_hv* file, const nodelist_bn* nodes, long long* ID_num,
                                   double* freq) {
    NoCaseRead(ID_num, freq);
    // The position asked for; the host's variable holds "no more cases"
    // until a read gives it the case's position, so that a loop reading
    // until then ends on a refused call too.
    const long long asked = case_posn ? *case_posn : 0;
    if (case_posn) *case_posn = NO_MORE_CASES_hv;
    APIFrameVoid_hv("ReadNetFindings_bn", APILOCK_OBJECT, ReadLock(nodes), true, [&] {
        CheckReadArgs(nodes, file, case_posn ? &asked : nullptr, APICheckLevel_hv());
        long long posn = asked;
        long long id = -1;
        double f = 1.0;
        (void)ReadNetFindings_ibn(case_posn ? &posn : nullptr, *file, NodesOf(nodes), false, &id, &f);
        if (case_posn) *case_posn = posn;
        if (ID_num) *ID_num = id;
        if (freq) *freq = f;
    });
}

JOVIRA_API void ReadNetFindings2_bn(long long* case_posn, stream_hv* file, int add, const nodelist_bn* nodes,
                                    long long* ID_num, double* freq) {
    NoCaseRead(ID_num, freq);
    // The position asked for; the host's variable holds "no more cases"
    // until a read gives it the case's position, so that a loop reading
    // until then ends on a refused call too.
    const long long asked = case_posn ? *case_posn : 0;
    if (case_posn) *case_posn = NO_MORE_CASES_hv;
    APIFrameVoid_hv("ReadNetFindings2_bn", APILOCK_OBJECT, ReadLock(nodes), true, [&] {
        CheckReadArgs(nodes, file, case_posn ? &asked : nullptr, APICheckLevel_hv());
        long long posn = asked;
        long long id = -1;
        double f = 1.0;
        (void)ReadNetFindings_ibn(case_posn ? &posn : nullptr, *file, NodesOf(nodes), add != 0, &id, &f);
        if (case_posn) *case_posn = posn;
        if (ID_num) *ID_num = id;
        if (freq) *freq = f;
    });
}

JOVIRA_API long long ReadNetFindings3_bn(long long case_posn, stream_hv* file, int add, const nodelist_bn* nodes,
                                         long long* ID_num, double* freq) {
    NoCaseRead(ID_num, freq);
    return APIFrame_hv<long long>("ReadNetFindings3_bn", APILOCK_OBJECT, ReadLock(nodes), true, -1LL, [&] {
        CheckReadArgs(nodes, file, &case_posn, APICheckLevel_hv());
        long long posn = case_posn;
        long long id = -1;
        double f = 1.0;
        (void)ReadNetFindings_ibn(&posn, *file, NodesOf(nodes), add != 0, &id, &f);
        if (ID_num) *ID_num = id;
        if (freq) *freq = f;
        return posn;
    });
}

JOVIRA_API long long WriteNetFindings_bn(const nodelist_bn* nodes, stream_hv* file, long long ID_num, double freq) {
    return APIFrame_hv<long long>("WriteNetFindings_bn", APILOCK_OBJECT, ReadLock(nodes), true, -1LL, [&] {
        const int level = APICheckLevel_hv();
        if (level >= 2) {
            APICheckNodeList_hv(nodes, level, false, true, true);
            APICheckStream_hv(file, level);
            if (ID_num < -1) APIArgError_hv(-5522, "argument 'ID_num' is less than -1 (it is %lld)", ID_num);
            // The worker refuses what the reader would not take back (the
            // library's infinity and beyond), at every checking level.
            if (freq != -1 && !(freq >= 0))
                APIArgError_hv(-5523, "argument 'freq' is less than 0 (it is %g)", freq);
        } else if (!nodes || !file) {
            APIArgError_hv(-5110, "NULL passed for the >-Bnodes");
        }
        return WriteCase_ibn(nodes->nodes, *file, ID_num, freq);
    });
}
