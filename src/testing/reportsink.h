// The destination of one report: the text added to it goes to the messages
// output, a collected text and a report file, as the report preferences
// choose.  Destroying it ends the report with separator lines and closes
// the file.
#pragma once
#include <cstdint>
#include <cstdio>

struct FileSpec_hv;
class strin_hv;

// The room an item of a custom report has left on this thread, while one
// is written: the writers of lists stop adding entries once their text has
// passed it (ReportItemFull), so that one item can't grow a report far
// beyond its cap before the cap is checked.  Scopes nest; no limit outside.
class ReportItemRoom {
public:
    explicit ReportItemRoom(int64_t bytes);
    ~ReportItemRoom();
    ReportItemRoom(const ReportItemRoom&) = delete;
    ReportItemRoom& operator=(const ReportItemRoom&) = delete;

private:
    int64_t outer_;
};
bool ReportItemFull(const strin_hv& text);
class BndList_bn;
// The names of the list's nodes with `separator` (when not null) between
// them, a null entry adding only its separator; it stops once the text is
// full (ReportItemFull).
void AddNodeNames(strin_hv& text, const BndList_bn& nodes, const char* separator);

// Report preferences, read once when a sink is made.
extern bool Send_report_to_Messages_window_pref_bn;   // default true
extern bool Send_report_to_clipboard_pref_bn;         // default false: collect the text
extern FileSpec_hv* Send_report_to_file_pref_bn;      // default null: the report file's path
extern bool Report_appends_file_pref_bn;              // default false: each report rewrites the file
extern int Num_report_separator_lines_pref_bn;        // default 1: new-lines at the end (0..80)

class Report_1_hv {
public:
    // A sink as the preferences say; a report file that can't be opened is
    // error -2235 and the report goes on to the other destinations.
    Report_1_hv();
    // A sink that only collects.
    explicit Report_1_hv(bool);
    // Ends the report with the separator lines, closes the file.
    ~Report_1_hv();
    Report_1_hv(const Report_1_hv&) = delete;
    Report_1_hv& operator=(const Report_1_hv&) = delete;

    // Adds text (null is "(null)") to every destination that is on.
    void add(const char* text);
    void add(int number);
    void add(double number);

    // The collected text ("" when none).
    const char* collected() const { return text_ ? text_ : ""; }
    bool hasFile() const { return file_ != nullptr; }

private:
    FILE* file_ = nullptr;
    char* text_ = nullptr;   // NUL-terminated after every addition
    char* end_ = nullptr;
    char* room_ = nullptr;
    bool toMessages_ = false;
    bool collect_ = false;
    const char* path_ = nullptr;   // for write errors
    bool writeFailed_ = false;

    void fileError(const char* what);
};
