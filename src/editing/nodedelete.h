// Removing nodes from their net together with the links that leave them.
#pragma once
#include "model/bnet.h"

// Removes the listed nodes from their net as one undo group: each link from
// a listed node into a node that stays is disconnected (a stub takes the
// parent's place, the child's table stays as it was); links from listed
// stubs are removed.  An empty list is freed and nothing else happens.
void RemoveNodes(BndList_bn& nodes);
// RemoveNodes of the one node; the caller's pointer is set to null.
void DeleteNode_ibn(Bnode_bn*& node);
