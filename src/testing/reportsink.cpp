// Report sinks.
#include "testing/reportsink.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/console.h"
#include "core/errors.h"
#include "foundation/stredit.h"
#include "foundation/strin.h"
#include "model/bnode.h"
#include "model/bnodes.h"
#include "textio/fileutil.h"
#include "textio/stream.h"

namespace {
// Starts at INT64_MAX, so outside a ReportItemRoom scope no text counts as full.
thread_local int64_t ItemRoom = INT64_MAX;
}  // namespace

// The new limit replaces the outer one even when it is larger, and the destructor puts the outer
// one back, so nested scopes must end in reverse order on the same thread. A negative room becomes
// 0.
ReportItemRoom::ReportItemRoom(int64_t bytes) : outer_(ItemRoom) { ItemRoom = bytes < 0 ? 0 : bytes; }
ReportItemRoom::~ReportItemRoom() { ItemRoom = outer_; }
// A text exactly as long as the room is not yet full: with room 0 an empty text still takes one
// entry.
bool ReportItemFull(const strin_hv& text) { return text.num() > ItemRoom; }

void AddNodeNames(strin_hv& text, const BndList_bn& nodes, const char* separator) {
    for (int i = 0; i < nodes.num() && !ReportItemFull(text); ++i) {
        if (i > 0 && separator) text.add(separator);
        if (nodes[i]) text.add(nodes[i]->getName());
    }
}

bool Send_report_to_Messages_window_pref_bn = true;
bool Send_report_to_clipboard_pref_bn = false;
FileSpec_hv* Send_report_to_file_pref_bn = nullptr;
bool Report_appends_file_pref_bn = false;
int Num_report_separator_lines_pref_bn = 1;

Report_1_hv::Report_1_hv() {
    toMessages_ = Send_report_to_Messages_window_pref_bn;
    collect_ = Send_report_to_clipboard_pref_bn;
    const FileSpec_hv* target = Send_report_to_file_pref_bn;
    if (target && target->path && target->path[0]) {
        // The pointer is borrowed from the preference, so the path must stay valid as long as the
        // sink.
        path_ = target->path;
        rept_hv* r = nullptr;
        file_ = fopen_chk(path_, Report_appends_file_pref_bn ? "at" : "wt", ERRACT_SHOW, -2235,
                          "trying to save report, ", &r);
    }
    if (toMessages_) Printf_hv("\n");
}

Report_1_hv::Report_1_hv(bool) { collect_ = true; }

Report_1_hv::~Report_1_hv() {
    // At most 80 new-lines plus the NUL fit the 81 bytes. They go through add, so this has to come
    // before the file is closed.
    const int k = std::clamp(Num_report_separator_lines_pref_bn, 0, 80);
    if (k > 0) {
        char lines[81];
        std::memset(lines, '\n', (size_t)k);
        lines[k] = 0;
        add(lines);
    }
    if (file_) {
        if (std::fclose(file_) != 0 && !writeFailed_) fileError("closing");
        file_ = nullptr;
    }
    std::free(text_);
}

void Report_1_hv::fileError(const char* what) {
    writeFailed_ = true;
    newerr_hv(-2235, "trying to save report, failed %s file '%s' (%s)", what, path_ ? path_ : "", std::strerror(errno));
}

void Report_1_hv::add(const char* text) {
    if (!text) text = "(null)";
    const size_t n = std::strlen(text);
    if (toMessages_) RawPrintfCont_hv("%s", text);
    if (collect_) {
        const size_t used = (size_t)(end_ - text_);
        if (!text_ || (size_t)(room_ - end_) < n + 1) {
            // At least doubles: with 256 bytes, 250 used and 10 to add, 11 are needed and 6 left,
            // so the room becomes 512. The first addition gets 256 or more.
            size_t cap = std::max<size_t>(2 * (size_t)(room_ - text_), used + n + 1);
            cap = std::max<size_t>(cap, 256);
            char* grown = (char*)std::realloc(text_, cap);
            if (!grown) ThrowRept(NoMem_rept_hv);
            text_ = grown;
            // realloc may have moved the block, so both pointers are rebuilt from the offsets.
            end_ = text_ + used;
            room_ = text_ + cap;
        }
        std::memcpy(end_, text, n + 1);
        end_ += n;
    }
    // After the first failed write the file gets nothing more, so one report gives one write
    // error; the other destinations go on.
    if (file_ && n > 0 && !writeFailed_) {
        errno = 0;
        if (std::fwrite(text, 1, n, file_) != n || std::fflush(file_) != 0) fileError("writing to");
    }
}

void Report_1_hv::add(int number) {
    char buf[16];
    Snprintf8_hv(buf, sizeof buf, "%d", number);
    add(buf);
}

void Report_1_hv::add(double number) {
    char buf[30];
    Snprintf8_hv(buf, sizeof buf, "%g", number);
    add(buf);
}
