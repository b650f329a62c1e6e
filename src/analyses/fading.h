// Revising tables as counts: fading moves each count toward the node's base
// experience (older learning counts for less), softening adds base
// experience to every cell and hardening takes it away; the interactive
// forms ask their degree, and one sets a constant experience for nodes.
#pragma once

class BndList_bn;

// Each non-negative count x of the nodes' tables becomes
// (1 - degree)·x + degree·base, in one undo group; nothing for degree 0 or
// no nodes.
void FadeCPTable_ibn(const BndList_bn& nodes, double degree);
// Adds degree·base to every non-negative count and makes each relation's
// base experience base·(1 + degree); a negative degree hardens (counts that
// would fall below 4e-6·|degree·base| become 0).
void SoftenProbs_ibn(const BndList_bn& nodes, double degree);
// The fade (3125), soften (3130) and harden (3135) commands: tables made
// where a function table allows, experience asked for where a table has
// none, the degree asked, one undo group.
void FadeSoftHardCPTsAsk(const BndList_bn& nodes, int what);
// Asks an experience for the nodes and gives each a constant experience
// table of it (undefined removes their experience tables), one undo group.
void EnterExperAsk(const BndList_bn& nodes);
// The probability the nodes' tables give the scratch states of their
// families: the product of the table entries (constant nodes left out); the
// undefined value when a table or a scratch state is missing, a negative
// special entry as it stands.
double GetProbScene39(const BndList_bn& nodes);
