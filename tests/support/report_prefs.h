#pragma once
// The report sink's preferences (where reports go and how they end) as a
// test found them, put back when it ends.

#include "testing/reportsink.h"

struct ReportSinkPrefsKept {
    bool messages = Send_report_to_Messages_window_pref_bn;
    bool clip = Send_report_to_clipboard_pref_bn;
    bool append = Report_appends_file_pref_bn;
    FileSpec_hv* file = Send_report_to_file_pref_bn;
    int lines = Num_report_separator_lines_pref_bn;

    void restore() const {
        Send_report_to_Messages_window_pref_bn = messages;
        Send_report_to_clipboard_pref_bn = clip;
        Report_appends_file_pref_bn = append;
        Send_report_to_file_pref_bn = file;
        Num_report_separator_lines_pref_bn = lines;
    }
};
