// The text reports of the command layer are composed by the report writers,
// which fill these hooks at start-up (testing/vnreports.cpp); while a hook
// is null there is no report writer, and no report is made.
#pragma once

class Vnet_hv;

struct VnReportHooks_hv {
    void (*elimOrder)(Vnet_hv& vn) = nullptr;
    void (*currentCase)(Vnet_hv& vn) = nullptr;
    void (*equations)(Vnet_hv& vn) = nullptr;
    // -2383 before exact inference has made the beliefs valid.
    void (*entropy)(Vnet_hv& vn) = nullptr;
    void (*beliefs)(Vnet_hv& vn) = nullptr;
    // The belief table with spreadsheet links: a new[] copy (or null).
    char* (*beliefLinks)(Vnet_hv& vn) = nullptr;
    void (*selection)(Vnet_hv& vn) = nullptr;
};
extern VnReportHooks_hv VnReportHooks;
