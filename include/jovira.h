/*
 * Jovira: Bayesian belief networks and decision networks.
 * The public C interface of libjovira.
 */
#ifndef JOVIRA_H
#define JOVIRA_H

#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

#if defined(JOVIRA_BUILDING_LIBRARY)
#define JOVIRA_API __attribute__((visibility("default")))
#else
#define JOVIRA_API
#endif

/* ---- Conventions -------------------------------------------------------- */
/* Texts.  A text passed in is 8-bit (ASCII or UTF-8) and ends with a zero
   byte, unless it begins with the two bytes 0xFF 0xFE: then it is UTF-16 in
   little-endian order after them and ends with a zero unit (two zero bytes),
   and it is read in whole 16-bit units up to that zero unit.  Those two bytes
   are the host's declaration, so an 8-bit text must not begin with the bytes
   0xFF 0xFE (a Latin-1 text beginning "\xFF\xFE" would be read as UTF-16,
   past its end).  Texts the library gives back are 8-bit. */

/* ---- Opaque handle types ------------------------------------------------ */
typedef struct Enviro_hv  environ_hv;
typedef struct rept_hv    report_hv;
typedef struct Bnet_bn    net_bn;
typedef struct Bnode_bn   node_bn;
typedef struct BnodesAPI  nodelist_bn;
typedef struct FileSpec_hv stream_hv;
typedef struct RandGen_hv randgen_hv;

/* ---- Environment -------------------------------------------------------- */
/* Creating, starting and closing the library.  NewJoviraEnviron_hv(NULL, NULL,
   NULL) gives the one environment of the process; InitJovira2_bn brings the
   library up (0, or -1 with the reason in mesg, a buffer of 600 characters
   or NULL); CloseJovira_bn takes it down again (0, or -1, -2, -3, -5). */
JOVIRA_API environ_hv* NewJoviraEnviron_hv(const char* text, environ_hv* env, const char* locn);
JOVIRA_API int InitJovira2_bn(environ_hv* env, char* mesg);
JOVIRA_API int InitJovira_bn(environ_hv** env_address, char* mesg);
JOVIRA_API int CloseJovira_bn(environ_hv* env, char* mesg);
/* Returns 607; *version receives the version text when version is not NULL. */
JOVIRA_API int GetJoviraVersion_bn(environ_hv* env, const char** version);
/* Reads one character from standard input. */
JOVIRA_API int getchar_debug__fc(void);
/* Nonzero before creating the environment: the client language is "COM". */
extern JOVIRA_API unsigned char Started_By_COM_hv;
/* Set to 1 while the host program is quitting. */
extern JOVIRA_API unsigned char QuittingProgram_hv;
/* Blocks up to this many bytes are still allocated past the memory limit. */
extern JOVIRA_API int Allow_surpassing_memory_limit_for_blocks_smaller_than_pref;

/* The environment's switches.  A NULL env means the current environment. */
typedef int checking_hv;    /* argument-checking level: 1 none, 2 quick, 3 regular, 4 complete */
/* Returns the previous checking level; sets it unless setting is -1. */
JOVIRA_API int ArgumentChecking_hv(checking_hv setting, environ_hv* env);
/* With 0 or 1, sets whether the user may be asked on the console and returns
   the previous value; with -1 only returns it. */
JOVIRA_API int UserAllowed_hv(environ_hv* env, int setting);
/* Returns the previous memory limit in bytes; sets it unless max_mem is -1. */
JOVIRA_API double LimitMemoryUsage_hv(double max_mem, environ_hv* env);
/* Sets the client language ("C", "C++", "Java", "Python", "C#", "COM", ...);
   returns the previous one.  NULL only returns it. */
JOVIRA_API const char* SetLanguage_hv(environ_hv* env, const char* language);
JOVIRA_API void* GetEnvironUserData_hv(environ_hv* env, int kind);
JOVIRA_API void SetEnvironUserData_hv(environ_hv* env, int kind, void* data);
/* Entry points of a windowed host: they check their arguments; messages go
   to the console, window positions are all 0 ("None"). */
JOVIRA_API void PrintToMessagesWindow_hv(environ_hv* env, const char* mesg, const char* options);
JOVIRA_API void SetAppWindowPosition_hv(environ_hv* env, int left, int top, int width, int height,
                                        const char* status);
JOVIRA_API const char* GetAppWindowPosition_hv(environ_hv* env, int* left, int* top, int* width, int* height);
JOVIRA_API const char* SupportQad_hv(const char* command, const char* value, const char* data1, int len1,
                                     void* data2, int len2, net_bn* net, nodelist_bn* nodes);
JOVIRA_API const char* ExecuteScript_hv(environ_hv* env, const char* language, const char* script);
JOVIRA_API const char* GetThreadInfoReport(void);
JOVIRA_API const char* UpdateThreadInfoReport(void);
JOVIRA_API void PrintThreadInfo(void);

/* ---- Errors -------------------------------------------------------------- */
/* Reports stay the library's; the host reads them and clears them with
   ClearError_hv or ClearErrors_hv.  Every call that returns its failure value
   leaves an error (severity 5 or more) in the calling thread's list. */
typedef int errseverity_hv;  /* 1 false alert, 2 report, 3 notice, 4 warning, 5 error, 6 internal error */
typedef int errcond_hv;      /* 0x8 out of memory, 0x20 user halted, 0x80 made by NewError_hv,
                                0x200 inconsistent findings */
#ifndef JOVIRA_BOOL_HV_DEFINED
#define JOVIRA_BOOL_HV_DEFINED
typedef int bool_hv;
#endif
#define ALL_THREADS 0x20
JOVIRA_API report_hv* GetError_hv(environ_hv* env, errseverity_hv severity, const report_hv* after);
JOVIRA_API report_hv* GetLastError_hv(environ_hv* env, errseverity_hv severity, const report_hv* before);
JOVIRA_API int ErrorNumber_hv(const report_hv* error);
JOVIRA_API errseverity_hv ErrorSeverity_hv(const report_hv* error);
JOVIRA_API bool_hv ErrorCategory_hv(errcond_hv cond, const report_hv* error);
JOVIRA_API const char* ErrorMessage_hv(const report_hv* error);
JOVIRA_API report_hv* NewError_hv(environ_hv* env, int number, errseverity_hv severity, const char* mesg);
JOVIRA_API void ClearError_hv(report_hv* error);
JOVIRA_API void ClearErrors_hv(environ_hv* env, errseverity_hv severity);
JOVIRA_API int TestFaultRecovery_hv(environ_hv* env, int test);

/* ---- Concurrency --------------------------------------------------------- */
/* command "ExternalThreads" with "Serialize", "NormalBlocking" (the default),
   "CallerAssuresSafety" or "SingleThread"; "InternalThreads" with
   "SingleThread", "MultiThread" or a number.  Returns "" ("error" on failure). */
JOVIRA_API const char* ControlConcurrency_hv(environ_hv* env, const char* command, const char* value);
/* Clears the calling thread's reports; call it before a host thread ends. */
JOVIRA_API void CleanupThreadEnding_hv(environ_hv* env);

/* ---- Special values ------------------------------------------------------ */
/* The library's infinity and undefined value: finite doubles that stand for
   an unbounded and a missing number. */
JOVIRA_API double GetInfinityDbl_hv(void);
JOVIRA_API double GetUndefDbl_hv(void);

/* ---- Random generators --------------------------------------------------- */

/* A new generator from a decimal seed text (not negative), or from a text of
   GetRandomGenState_hv, which continues that generator's stream.  options may
   hold "Nondeterministic" for a generator seeded from the clock. */
JOVIRA_API randgen_hv* NewRandomGenerator_hv(const char* seed, environ_hv* env, const char* options);
/* Draws num numbers in [0, 1) into results (which may be NULL to skip them)
   and returns the first; num 0 draws one. */
JOVIRA_API double GenerateRandomNumbers_hv(randgen_hv* rand, double* results, int num, const char* options);
/* The random-state text of the generator, owned by it and valid until the
   next call on it or its deletion. */
JOVIRA_API const char* GetRandomGenState_hv(randgen_hv* rand, const char* options);
JOVIRA_API void DeleteRandomGen_hv(randgen_hv* rand);
/* Makes rand the net's generator; with is_private nonzero the net owns it and
   deletes it when it is replaced or the net is deleted. */
JOVIRA_API void SetNetRandomGen_bn(net_bn* net, randgen_hv* rand, bool_hv is_private);

/* ---- Streams ------------------------------------------------------------- */

/* A stream names where text is read from or written to: a file (by name), a
   file descriptor the host opened (the stream keeps its own duplicate, so
   deleting the stream never closes the host's descriptor), or a text held in
   memory.  Streams still open are deleted by CloseJovira_bn.
   A file written by name is replaced whole: the new text goes to a fresh file
   beside it, which is flushed to disk and renamed over the old one only when
   every write succeeded, so a full disk or a crash leaves the old file as it
   was.  The file keeps its permissions (and its owner and group, where the
   process may set them); a symbolic link stays a link and the file it names
   is written, even one that does not exist yet.  A file the caller may not
   write is refused, as opening it for writing would be.  The known price:
   a file with several hard links is split from them, the other names keeping
   the old contents.  Devices and FIFOs are written in place. */
/* access must be NULL. */
JOVIRA_API stream_hv* NewFileStream_hv(const char* filename, environ_hv* env, const char* access);
/* A stream on a text in memory, named name (or "In-memory File"). */
JOVIRA_API stream_hv* NewMemoryStream_hv(const char* name, environ_hv* env, const char* access);
JOVIRA_API stream_hv* OpenedFileDescriptor_hv(int fd, const char* name, environ_hv* env);
/* A NULL stream does nothing. */
JOVIRA_API void DeleteStream_hv(stream_hv* file);
/* The text of a memory stream and, in length, its number of bytes; the text
   stays the stream's and is valid until its contents change.  "error" (with
   length 5) on failure. */
JOVIRA_API const char* GetStreamContents_hv(stream_hv* file, long long* length);
/* Makes the stream a memory stream holding length bytes of buffer; with copy
   zero the stream uses the host's buffer, which must stay unchanged while the
   stream uses it. */
JOVIRA_API void SetStreamContents_hv(stream_hv* file, const char* buffer, long long length, int copy);
/* Sets the password that encrypts the stream's file (extension .jova, or
   .jova.sav): method "simple" or anything else for strong encryption; an
   empty password removes it. */
JOVIRA_API void SetStreamEncryption_hv(stream_hv* file, const char* method, const char* password);
JOVIRA_API void SetStreamPassword_hv(stream_hv* file, const char* password);

/* ---- Console questions and wording --------------------------------------- */
/* Developer self-test of the platform's threading (recursive mutexes, atomics,
   mutexes, thread-local storage), printed on the console.  It brings up an
   environment of its own only when none is ready. */
JOVIRA_API void TestMultiThread_C(void);


/* ---- Node lists ------------------------------------------------------------ */
/* A new list of length NULL entries, owned by the host. */
JOVIRA_API nodelist_bn* NewNodeList_bn(int length, environ_hv* env);
/* A new list of length NULL entries for the nodes of net. */
JOVIRA_API nodelist_bn* NewNodeList2_bn(int length, const net_bn* net);
/* Deletes a list the host owns; a NULL list does nothing. */
JOVIRA_API void DeleteNodeList_bn(nodelist_bn* nodes);
/* Empties a list the host owns. */
JOVIRA_API void ClearNodeList_bn(nodelist_bn* nodes);
/* A copy owned by the host (constant lists may be duplicated); NULL for NULL. */
JOVIRA_API nodelist_bn* DupNodeList_bn(const nodelist_bn* nodes);
/* The number of entries; 0 for NULL. */
JOVIRA_API int LengthNodeList_bn(const nodelist_bn* nodes);
/* The entry at index (-10: the last). */
JOVIRA_API node_bn* NthNode_bn(const nodelist_bn* nodes, int index);
/* Stores node (or NULL) at index (-10: the last). */
JOVIRA_API void SetNthNode_bn(nodelist_bn* nodes, int index, node_bn* node);
/* Removes and returns the entry at index (-10 or INT_MAX: the last). */
JOVIRA_API node_bn* RemoveNthNode_bn(nodelist_bn* nodes, int index);
/* The first index at or after start_index holding node, or -1. */
JOVIRA_API int IndexOfNodeInList_bn(const node_bn* node, const nodelist_bn* nodes, int start_index);
/* Inserts node (or NULL) before index (-10 or INT_MAX: at the end). */
JOVIRA_API void AddNodeToList_bn(node_bn* node, nodelist_bn* nodes, int index);
/* Default base experience of relations (negative: per state). */
JOVIRA_API extern double BaseExperience_bn;

/* ---- Listeners, user data and user fields --------------------------------- */
/* Events sent to listeners: a net or node created (or exposed to the host),
   duplicated (info: the copy) or removed. */
typedef enum { CREATE_EVENT = 1, DUPLICATE_EVENT = 2, REMOVE_EVENT = 4 } eventtype_bn;
/* A listener: called with the net or node, the event, the listener data it
   was registered with, and the event's info.  It answers 0; a negative answer
   is reported as an error, except -1003, with which a net listener refuses
   the deletion of its net. */
typedef int (*listener_bn)(const void* object, int event, void* listener_data, void* info);
/* Registers callback for the net (NULL net: for every net, at most 64);
   the same listener_data replaces its entry, a NULL callback removes it.
   filter must be -1. */
JOVIRA_API void AddNetListener_bn(net_bn* net, listener_bn callback, void* listener_data, int filter);
/* The same for a node (NULL node: for every node, at most 64). */
JOVIRA_API void AddNodeListener_bn(node_bn* node, listener_bn callback, void* listener_data, int filter);
/* Sets the host's pointer kept by the net (kind must be 0). */
JOVIRA_API void SetNetUserData_bn(net_bn* net, int kind, void* data);
/* The host's pointer kept by the net, NULL at first (kind must be 0). */
JOVIRA_API void* GetNetUserData_bn(net_bn* net, int kind);
/* Sets the host's pointer kept by the node (kind must be 0). */
JOVIRA_API void SetNodeUserData_bn(node_bn* node, int kind, void* data);
/* The host's pointer kept by the node, NULL at first (kind must be 0). */
JOVIRA_API void* GetNodeUserData_bn(node_bn* node, int kind);
/* Sets the net's user field name to length bytes of data (NULL data removes
   the field); the bytes are copied.  kind must be 0. */
JOVIRA_API void SetNetUserField_bn(net_bn* net, const char* name, const void* data, int length, int kind);
/* The bytes of the net's user field name, followed by two zero bytes, and in
   length (may be NULL) their number; "" and -1 when there is no such field.
   The bytes stay the net's until the field changes. */
JOVIRA_API const char* GetNetUserField_bn(const net_bn* net, const char* name, int* length, int kind);
/* The index-th user field of the net: its name, bytes and length (each output
   may be NULL); past the last field "", "" and -1. */
JOVIRA_API void GetNetNthUserField_bn(const net_bn* net, int index, const char** name, const char** value,
                                      int* length, int kind);
/* Sets the node's user field, as SetNetUserField_bn. */
JOVIRA_API void SetNodeUserField_bn(node_bn* node, const char* name, const void* data, int length, int kind);
/* The node's user field, as GetNetUserField_bn. */
JOVIRA_API const char* GetNodeUserField_bn(const node_bn* node, const char* name, int* length, int kind);
/* The index-th user field of the node, as GetNetNthUserField_bn. */
JOVIRA_API void GetNodeNthUserField_bn(const node_bn* node, int index, const char** name, const char** value,
                                       int* length, int kind);

/* ---- Related nodes ----------------------------------------------------------- */
/* Sets related_nodes to the nodes standing in the relation text's relation to node. */
JOVIRA_API void GetRelatedNodes_bn(nodelist_bn* related_nodes, const char* relation, node_bn* node);
/* The same for every node of nodes taken together. */
JOVIRA_API void GetRelatedNodesMult_bn(nodelist_bn* related_nodes, const char* relation, const nodelist_bn* nodes);
/* Whether related_node stands in the relation text's relation to node. */
JOVIRA_API bool_hv IsNodeRelated_bn(const node_bn* related_node, const char* relation, const node_bn* node);

/* ---- Link names and tables of nodes ---------------------------------------- */
/* The shared link names "Arg0" to "Arg20": names for inputs that have neither a
   link name nor a parent node to take one from. */
JOVIRA_API extern char** DefaultLinkNames_bn;

/* Sets the CPT row for parent_states (-5 entries: every matching row) to
   probs, or with parent_states NULL the whole CPT (probs NULL: removes the
   node's CPT, function and experience tables). */
JOVIRA_API void SetNodeProbs_bn(node_bn* node, const int* parent_states, const float* probs);
/* The CPT row for parent_states, or the whole CPT when NULL; NULL without any table. */
JOVIRA_API const float* GetNodeProbs_bn(node_bn* node, const int* parent_states);
/* Sets the experience of the parent configuration (-1: none given). */
JOVIRA_API void SetNodeExperience_bn(node_bn* node, const int* parent_states, double experience);
/* The experience of the parent configuration, or the undefined value. */
JOVIRA_API double GetNodeExperience_bn(node_bn* node, const int* parent_states);
/* Sets the function table entry of the parent configuration to a state. */
JOVIRA_API void SetNodeFuncState_bn(node_bn* node, const int* parent_states, int state);
/* The function's state for the parent configuration (-3 when unknown, -5 when not a function). */
JOVIRA_API int GetNodeFuncState_bn(node_bn* node, const int* parent_states);
/* Sets the function table entry of the parent configuration to a real value. */
JOVIRA_API void SetNodeFuncReal_bn(node_bn* node, const int* parent_states, double value);
/* The function's real value for the parent configuration, or the undefined value. */
JOVIRA_API double GetNodeFuncReal_bn(node_bn* node, const int* parent_states);
/* Sets a table ("cpt", "exper", "function.state" or "function") for one or every configuration. */
JOVIRA_API void SetNodeTable_bn(node_bn* node, const char* which_table, const int* parent_states,
                                int size_parent_states, const float* table, int size_table);
/* An entry (or the CPT) of a table named as for SetNodeTable_bn; NULL when there is none. */
JOVIRA_API const void* GetNodeTable_bn(node_bn* node, const char* which_table, const int* parent_states);
/* Removes the node's CPT, function tables and experience table. */
JOVIRA_API void DeleteNodeTables_bn(node_bn* node);
/* Whether the node's table is a function of its parents. */
JOVIRA_API bool IsNodeDeterministic_bn(const node_bn* node);
/* Whether the node has a CPT or function table; complete (may be NULL) tells whether every entry is set. */
JOVIRA_API bool HasNodeTable_bn(const node_bn* node, bool* complete);

/* ---- Compiling and exact inference ------------------------------------------ */
/* Compiles the net into a junction tree (nothing when it is compiled already). */
JOVIRA_API void CompileNet_bn(net_bn* net);
/* Removes the net's junction tree; its elimination order stays. */
JOVIRA_API void UncompileNet_bn(net_bn* net);
/* Sets the elimination order used by the next compile (NULL: none, search one). */
JOVIRA_API void SetNetElimOrder_bn(net_bn* net, const nodelist_bn* elim_order);
/* The net's elimination order (held by the net), or NULL when none is set. */
JOVIRA_API const nodelist_bn* GetNetElimOrder_bn(net_bn* net);
/* Turns automatic belief updating on (BELIEF_UPDATE, 256, or 1) or off (0); returns the previous setting. */
JOVIRA_API int SetNetAutoUpdate_bn(net_bn* net, int auto_update);
/* BELIEF_UPDATE (256) when automatic belief updating is on, else 0. */
JOVIRA_API int GetNetAutoUpdate_bn(const net_bn* net);
/* Total junction-tree size under current findings (method 0), or -2 when the net is not compiled. */
JOVIRA_API double SizeCompiledNet_bn(net_bn* net, int method);
/* A text table of the net's cliques and their sizes (held by the net until the next call). */
JOVIRA_API const char* ReportJunctionTree_bn(net_bn* net);

/* ---- Findings ------------------------------------------------------------ */
/* The entering functions add to the node's finding: a different finding
   must be retracted first.  Failures stand in the thread's error list. */
/* Enters the finding that the node is in the state. */
JOVIRA_API void EnterFinding_bn(node_bn* node, int state);
/* Enters the finding that the node is not in the state. */
JOVIRA_API void EnterFindingNot_bn(node_bn* node, int state);
/* Enters a real value as the node's finding. */
JOVIRA_API void EnterNodeValue_bn(node_bn* node, double value);
/* Enters a likelihood vector (one entry per state, each 0 to 1). */
JOVIRA_API void EnterNodeLikelihood_bn(node_bn* node, const float* likelihood);
/* The same, with the number of entries the vector holds. */
JOVIRA_API void EnterNodeLikelihood2_bn(node_bn* node, const float* likelihood, int num_entries);
/* Enters that the value lies from low to high (state indexes for a discrete node). */
JOVIRA_API void EnterIntervalFinding_bn(node_bn* node, double low, double high);
/* Enters a Gaussian likelihood over a discretized continuous node. */
JOVIRA_API void EnterGaussianFinding_bn(node_bn* node, double mean, double std_dev);
/* Enters a value text; options "retract_existing" replaces, "expand_if_out_of_bounds" widens the range. */
JOVIRA_API void EnterUvfFinding_bn(node_bn* node, const char* text, int* num_chars, const char* options);
/* Enters a calibration (not available yet: refused, nothing changes). */
JOVIRA_API void EnterNodeCalibration_bn(node_bn* node, const float* calibration, int num_supplied);
/* Enters an action (not available yet: refused, nothing changes). */
JOVIRA_API void EnterAction_bn(node_bn* node, int state);
/* Enters a real value as for EnterNodeValue_bn. */
JOVIRA_API void EnterActionValue_bn(node_bn* node, double value);
/* Enters a randomized action (not available yet: refused, nothing changes). */
JOVIRA_API void EnterActionRandomized_bn(node_bn* node, const float* probs, int num_supplied);
/* Removes the node's finding. */
JOVIRA_API void RetractNodeFindings_bn(node_bn* node);
/* Removes the findings of every node of the net but its constants. */
JOVIRA_API void RetractNetFindings_bn(net_bn* net);
/* The found state; -3 none, -6 a likelihood finding, -7 a negative finding. */
JOVIRA_API int GetNodeFinding_bn(const node_bn* node);
/* The real value entered, or the undefined value. */
JOVIRA_API double GetNodeValueEntered_bn(const node_bn* node);
/* The finding as a likelihood vector (all ones without one). */
JOVIRA_API const float* GetNodeLikelihood_bn(const node_bn* node);
/* The same; num_entries (may be NULL) receives its length, -1 on failure. */
JOVIRA_API const float* GetNodeLikelihood2_bn(const node_bn* node, int* num_entries);
/* The state calculated from the parents' values, or -3. */
JOVIRA_API int CalcNodeState_bn(node_bn* node);
/* The real value calculated from the parents' values, or the undefined value. */
JOVIRA_API double CalcNodeValue_bn(node_bn* node);

/* ---- Beliefs and values -------------------------------------------------- */
/* The node's beliefs, one per state (updating the net when needed). */
JOVIRA_API const float* GetNodeBeliefs_bn(node_bn* node);
/* The same; num_entries (may be NULL) receives its length, -1 on failure. */
JOVIRA_API const float* GetNodeBeliefs2_bn(node_bn* node, int* num_entries);
/* The expected utility of each state of a decision node, or of a utility node. */
JOVIRA_API const float* GetNodeExpectedUtils_bn(node_bn* node);
/* The same; num_entries (may be NULL) receives its length, -1 on failure. */
JOVIRA_API const float* GetNodeExpectedUtils2_bn(node_bn* node, int* num_entries);
/* Expected value and standard deviation (may be NULL); x3 and x4 must be NULL. */
JOVIRA_API double GetNodeExpectedValue_bn(node_bn* node, double* std_dev, double* x3, double* x4);
/* The median; quantile_value and width (may be NULL) receive the quantile and the central interval's width. */
JOVIRA_API double GetNodeMedianValue_bn(node_bn* node, double* quantile_value, double* width, double quantile);
/* The expected utility of the net, or the undefined value. */
JOVIRA_API double GetNetExpectedUtility_bn(net_bn* net);
/* The probability of the findings; -1 on failure, inconsistent findings included. */
JOVIRA_API double FindingsProbability_bn(net_bn* net);
/* The probability of the findings; 0 for inconsistent findings, -1 on other failures. */
JOVIRA_API double GetFindingsProbab_bn(net_bn* net);
/* Whether the node's beliefs (a decision node's utilities) are up to date. */
JOVIRA_API bool IsBeliefUpdated_bn(const node_bn* node);

#ifdef __cplusplus
}
#endif

#endif /* JOVIRA_H */
