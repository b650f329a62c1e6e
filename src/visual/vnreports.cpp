// The text reports of the command layer, each made by the report writers
// through the hooks they register at start-up.
#include "visual/reporthooks.h"
#include "visual/vnet.h"

VnReportHooks_hv VnReportHooks;

void Vnet_hv::reportElimOrder() {
    if (VnReportHooks.elimOrder) VnReportHooks.elimOrder(*this);
}

void Vnet_hv::reportCase() {
    if (VnReportHooks.currentCase) VnReportHooks.currentCase(*this);
}

void Vnet_hv::reportEquations() {
    if (VnReportHooks.equations) VnReportHooks.equations(*this);
}

void Vnet_hv::reportEntropy() {
    if (VnReportHooks.entropy) VnReportHooks.entropy(*this);
}

void Vnet_hv::reportBeliefs() {
    if (VnReportHooks.beliefs) VnReportHooks.beliefs(*this);
}

char* Vnet_hv::makeSpreadsheetLinksToBelief() {
    return VnReportHooks.beliefLinks ? VnReportHooks.beliefLinks(*this) : nullptr;
}

void Vnet_hv::reportSelection() {
    if (VnReportHooks.selection) VnReportHooks.selection(*this);
}
