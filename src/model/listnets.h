// The host's lists made for one net (NewNodeList2_bn): such a list takes the
// nodes of that net only, even while it is empty or holds only null entries,
// where a list made for no net takes the first net whose node it is given.
// The mark is kept by the list's address in a set beside the lists, and
// dropped when the list is destroyed.
#pragma once

struct BnodesAPI;

void MarkListMadeForNet(const BnodesAPI* list);
bool IsListMadeForNet(const BnodesAPI* list);
