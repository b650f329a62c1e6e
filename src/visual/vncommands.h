// The command layer behind an interactive host: which commands are
// available now, and the commands themselves.  Each command takes a visual
// net (or visual nodes or links), turns the selection into model nodes or
// links and calls the model operation that owns the work; that operation's
// undo records, messages and questions are the command's.  Questions go to
// the console only when the environment accepts user input; otherwise their
// defaults are taken.
//
// Unless a command says otherwise it works on the target nodes: the model
// nodes of the selected visual nodes, or of all visual nodes when none is
// selected, without title and note nodes.
//
// The settings the commands remember between calls (randomizing method,
// discretizing answers, the finding last toggled off, the last undo memory
// figures, the learning control) are kept once for the process under one
// mutex.
#pragma once
#include "core/questions.h"
#include "foundation/geometry.h"
#include "visual/vnet.h"

struct rept_hv;
struct Bnode_bn;

// Preferences the commands read (true unless said).
extern bool Allow_link_disconnect_tool_pref;
extern bool Print_findings_probab_when_update_pref;
extern bool Save_case_saves_selected_nodes_only_pref;
extern bool Read_case_into_selected_nodes_only_pref;
extern bool Report_in_horiz_format_pref_bn;   // false
extern bool Report_uses_tabs_pref_bn;         // false
extern bool Report_has_names_pref_bn;

// Which of a host's commands are available: false (nothing touched) when
// the visual net has no model net or the code is not a command of this
// layer; otherwise sets `enabled` (and `marked` for the toggles) and gives
// true.  The text arguments are left as they are.
bool SetMenuOptionsBN(int code, Vnet_hv& vn, bool3& enabled, bool3& marked, char*& text, char* buffer);

// The target nodes of a command (see above), appended to `out`.
void GetTargetNodes_vn(const Vnet_hv& vn, BndList_bn& out);

// Runs the command a host's menu item of that code stands for, on the
// visual net and its selection, when the command is available now (as
// SetMenuOptionsBN tells); `node` is the node a command on one node was
// picked on (absorb node, 1610), else its one selected node.  False, with
// nothing done, without a model net, for a code that is not a command run
// here (commands that need a place, a kind or a key have their own
// entries), or when the command is not available; true once it ran.  The
// command leaves its reports in the thread's list and throws what it
// throws (a cancelled file question).
bool DoCommandRN(int code, Vnet_hv& vn, Vnode_hv* node = nullptr);

// ---- Inference ----
rept_hv* UpdateNetRN(Vnet_hv& vn);
rept_hv* SamplingUpdateNetRN(Vnet_hv& vn);
void ToggleFindMPE_RN(Vnet_hv& vn);
void ToggleAutoUpdateRN(Vnet_hv& vn);
void OptimizeDecisionsRN(Vnet_hv& vn);
// Steps (up, down) or toggles (left, right) the finding of the node whose
// finding or action was the net's newest undoable operation; true when it
// changed a finding.
bool BumpFinding(Vnet_hv& vn, int key);

// ---- Structure ----
void AddNoForgetLinksRN(Vnet_hv& vn);
void AddNodesFromCaseFileRN(Vnet_hv& vn);
void AbsorbNodeRN(Vnode_hv& vnode);
void AbsorbNodesRN(Vnet_hv& vn);
// Removes the listed visual nodes' model nodes and empties the list.
void DeleteNodesRN(VnodeList_hv& list);
void DelBarrenNodes(Vnet_hv& vn);
// Asks for the password that will encrypt the net when it is saved.
void SetVnetPasswordAsk(Vnet_hv& vn);
// Asks for the delay of the links and sets it (undo group 1460); 0, or
// the result code of the report that stopped it.
int SetDelayLinksAskRN(VnLinkSpecList_hv& links, Vnet_hv& vn);
void ReverseIncomingLinksRN(Vnode_hv& vnode);
void ReverseOutgoingLinksRN(const VnodeList_hv& list);
void ReverseLinksRN(const VnLinkSpecList_hv& links);
// Makes `newParent` (null: a stub) parent i of the node; a given drawn link
// becomes the new link i.
void SwitchNodeParentRN(Vnode_hv& vnode, int i, Vnode_hv* newParent, const VnLink_hv* link);
void ReconnectNodesRN(const VnodeList_hv& list);
void ReconnectLinksRN(const VnLinkSpecList_hv& links);
void DisconnectNodesRN(const VnodeList_hv& list);
void DisconnectLinksRN(const VnLinkSpecList_hv& links);
// Removes the links and empties the list.
void RemoveLinksRN(VnLinkSpecList_hv& links);
void AddLinkRN(Vnode_hv& from, Vnode_hv& to);
void AddLinksRN(const VnodeList_hv& parents, const VnodeList_hv& children);
// A model node made from `prototype` at `centre`; its visual node in vn, or
// null (also without a model net).
Vnode_hv* AddNewNodeRN(coord_hv centre, Vnet_hv& vn, const Bnode_bn* prototype);
void SplitNodesRN(Vnet_hv& vn);
// Every selected node (title and note nodes too) gets the kind, undo group 4105.
void ChangeSelectNodesKind(int kind, Vnet_hv& vn);
void SelectBarrens(Vnet_hv& vn);

// ---- Tables, equations and learning ----
void IncorpCaseRN(Vnet_hv& vn);
void DecomposeEqnRN(Vnet_hv& vn);
void EqnsToProbsRN(Vnet_hv& vn);
void CheckImpossCondsRN(Vnet_hv& vn);
void RandomizeProbsRN(Vnet_hv& vn, bool ask);
void FillMissingCPTsRN(Vnet_hv& vn);
void UniformizeProbsRN(Vnet_hv& vn);
void EnterExperRN(Vnet_hv& vn);
// `what` is the fade, soften or harden command code (3125, 3130, 3135).
void FadeSoftenHardenCPTsRN(Vnet_hv& vn, int what);
void RemoveRelnRN(Vnet_hv& vn);
// Asks for state numeric values (`discrete`) or discretization thresholds
// of the listed nodes and sets them (undo group 4140).
void SetNodeLevelsRN(const VnodeList_hv& list, bool discrete);
// Discretizes the selected continuous nodes from case data (undo group 1750).
void DiscretizeNodesRN(Vnet_hv& vn);
void RunLearningScriptRN(Vnet_hv& vn);
void LearnCompleteRN(Vnet_hv& vn);
void BuildTablesUsingOtherNetRN(Vnet_hv& vn);

// ---- Cases and the rest ----
void SaveVnetCase(Vnet_hv& vn, bool flag);
void GetVnetCase(Vnet_hv& vn, bool a, bool b);
// Prints the undo memory in use unless nothing changed since the last time.
void DisplayUndoMemory(Vnet_hv& vn);

// The randomizing method and parameter remembered for the process (for hosts
// that show them).
void GetRandomizeSettings_vn(int& method, double& param);
// Puts every remembered setting back to its first value (for tests).
void ResetCommandMemory_vn();
