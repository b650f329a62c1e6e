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

/* Vectors and texts handed back.  Unless its comment says otherwise, a
   pointer the library returns stays the library's: the host must not free
   it or write through it, and copies what it wants to keep.  A node's belief,
   expected-utility and likelihood vectors and its table rows belong to the
   node and are changed in place by the next update of the net (a new finding,
   a table change, compiling), so read them before the next call that changes
   the net; they are freed with the node.  On failure a vector getter returns
   a shared vector of zeros at least as long as the node's number of states,
   and sets its count (when it has one) to -1.  Node lists the host makes
   (NewNodeList_bn, DupNodeList_bn, CopyNodes_bn) are the host's to delete;
   lists returned as const (parents, children, the net's nodes) are the
   library's. */

/* Failure values.  A call fails exactly when it leaves an error (severity
   ERROR_ERR or more, see Errors below), and then returns the failure value
   its comment names.  Where a comment names none, the value follows the
   return type: NULL for a handle, node list, table or other pointer,
   "error" for a text, -1 for a count, index or other int, the undefined
   value (GetUndefDbl_hv) for a double, false for a truth value, and the
   shared vector of zeros (above) for a vector of a node's states.  Some of
   these values are also ordinary answers (NULL for no such node, UNDEF_STATE
   for no state): only the error tells a failure.  A function that always
   succeeds says so. */

/* ---- Opaque handle types ------------------------------------------------ */
typedef struct Enviro_hv  environ_hv;
typedef struct rept_hv    report_hv;
typedef struct Bnet_bn    net_bn;
typedef struct Bnode_bn   node_bn;
typedef struct BnodesAPI  nodelist_bn;
typedef struct FileSpec_hv stream_hv;
typedef struct RandGen_hv randgen_hv;
typedef struct icase3_bn  setting_bn;
typedef struct Caseset    caseset_cs;
typedef struct DBmgr_hv   dbmgr_cs;
typedef struct NetTest_bn tester_bn;
typedef struct LearnControl learner_bn;

/* ---- Value types and constants ------------------------------------------ */
/* A state number of a node (0 to the number of states - 1, or one of the
   special states below). */
typedef int state_bn;
/* A probability, a utility, and a level (a state-number or threshold). */
typedef float prob_bn;
typedef float util_bn;
typedef double level_bn;
/* The kind of a node (GetNodeKind_bn, SetNodeKind_bn) and its type
   (GetNodeType_bn). */
typedef int nodekind_bn;
typedef int nodetype_bn;

/* The library's own sources give these names to their internal enumerations
   with the same values; a host sees them here. */
#if !defined(JOVIRA_BUILDING_LIBRARY)
/* Special states: no state known (an unknown finding, an unset function
   entry, a state name not found), an impossible parent configuration, and
   every state (in parent-state vectors: every row that matches the others). */
enum { UNDEF_STATE = -3, IMPOSS_STATE = -4, EVERY_STATE = -5 };
/* Node kinds. */
enum {
    NATURE_NODE = 1, CONSTANT_NODE = 2, DECISION_NODE = 3, UTILITY_NODE = 4,
    DISCONNECTED_NODE = 5
};
/* Node types: continuous (real values, perhaps discretized into intervals)
   or discrete. */
enum { CONTINUOUS_TYPE = 1, DISCRETE_TYPE = 2 };
/* Severities of error reports (errseverity_hv), least first; a call has
   failed when it left a report of ERROR_ERR or more (XXX_ERR: an internal
   error).  Asking GetError_hv for FALSE_ALERT_ERR gives every report. */
enum {
    FALSE_ALERT_ERR = 1, REPORT_ERR = 2, NOTICE_ERR = 3, WARNING_ERR = 4, ERROR_ERR = 5,
    XXX_ERR = 6
};
/* Argument-checking levels (checking_hv, ArgumentChecking_hv); the default
   is REGULAR_CHECK. */
enum { NO_CHECK = 1, QUICK_CHECK = 2, REGULAR_CHECK = 3, COMPLETE_CHECK = 4 };
/* Categories of error reports (errcond_hv, ErrorCategory_hv). */
enum {
    OUT_OF_MEMORY_COND = 0x8, USER_HALTED_COND = 0x20, API_MADE_COND = 0x80,
    INCONSIS_FINDINGS_COND = 0x200
};
/* Automatic belief updating on (SetNetAutoUpdate_bn). */
enum { BELIEF_UPDATE = 256 };
/* ReadNet_bn's options: what of a net file's drawing is kept.
   NO_VISUAL_INFO skips the file's visual blocks (node places, styles, bent
   links, display settings, page setup): the net is read without a drawing,
   and a later WriteNet_bn writes none, so saving such a net over its file
   loses the drawing.  NO_WINDOW reads the drawing and keeps it with the net
   (it is written back when saved) without showing a window; this is what a
   host that may save the net should use; a file without a drawing read
   with NO_WINDOW gives a net without one.  MINIMIZED_WINDOW and
   REGULAR_WINDOW read a drawing as NO_WINDOW does (the library shows no
   window), and they alone give a file without a drawing a new one, laid
   out, which a later WriteNet_bn does not write. */
enum { NO_VISUAL_INFO = 0, NO_WINDOW = 0x10, MINIMIZED_WINDOW = 0x30, REGULAR_WINDOW = 0x70 };
/* NewLearner_bn's methods: counting cases, no learning algorithm (a learner
   that only holds settings), expectation-maximisation, gradient ascent. */
enum { COUNTING_LEARNING = 1, NO_LEARNING = 2, EM_LEARNING = 3, GRADIENT_DESCENT_LEARNING = 4 };
#endif

/* ---- Environment -------------------------------------------------------- */
/* Creating, starting and closing the library.  NewJoviraEnviron_hv(NULL, NULL,
   NULL) gives the one environment of the process; InitJovira2_bn brings the
   library up (0, or -1 with the reason in mesg, a buffer of 600 characters
   or NULL); CloseJovira_bn takes it down again (0, or -1, -2, -3, -5; a
   second close, after the library is closed, is -1 with the shared
   emergency report -5101, which GetError_hv(NULL, ERROR_ERR, NULL) returns,
   as every call after the close leaves).  The shared vector of zeros that
   failing vector getters return (above) stays valid after the close too. */
JOVIRA_API environ_hv* NewJoviraEnviron_hv(const char* text, environ_hv* env, const char* locn);
JOVIRA_API int InitJovira2_bn(environ_hv* env, char* mesg);
JOVIRA_API int InitJovira_bn(environ_hv** env_address, char* mesg);
JOVIRA_API int CloseJovira_bn(environ_hv* env, char* mesg);
/* Returns 607 always (it has no failure value; a damaged env raises the
   emergency alert); *version receives the version text when version is not
   NULL. */
JOVIRA_API int GetJoviraVersion_bn(environ_hv* env, const char** version);
/* Reads one character from standard input (EOF, -1, at its end); it always succeeds. */
JOVIRA_API int getchar_debug__fc(void);
/* Nonzero before creating the environment: the client language is "COM". */
extern JOVIRA_API unsigned char Started_By_COM_hv;
/* Set to 1 while the host program is quitting. */
extern JOVIRA_API unsigned char QuittingProgram_hv;
/* Blocks up to this many bytes are still allocated past the memory limit. */
extern JOVIRA_API int Allow_surpassing_memory_limit_for_blocks_smaller_than_pref;
/* Process-wide switches a host may read and set between calls (no lock
   guards them: set them before starting threads that use the library).
   Logging: while LoggingToFileOn_hv is nonzero, console messages are also
   appended to the file LogFileName_hv names (a text of the host's, which
   the library neither copies nor frees: keep it alive while logging is on);
   NoScreenWhenLog_hv sends them to the log only; AlwaysCloseLogFile_hv
   (1 by default) closes the file after each message, so that it is whole
   between messages. */
extern JOVIRA_API bool LoggingToFileOn_hv;
extern JOVIRA_API bool NoScreenWhenLog_hv;
extern JOVIRA_API bool AlwaysCloseLogFile_hv;
extern JOVIRA_API char* LogFileName_hv;
/* Debug messages up to this level are printed (0, the default, prints none). */
extern JOVIRA_API int DebugPrintLevel_hv;
/* The number of error beeps sounded so far; only the first three sound. */
extern JOVIRA_API int NumErrBeepsThisCommand;
/* Read at start-up from the program setting of the same name; nothing in
   the library acts on it. */
extern JOVIRA_API unsigned char Dont_send_program_failure_reports_to_Halvek_pref;
/* When 1 (0 by default), an operation that cannot be undone asks on the
   console before it discards a net's undo records (a no cancels it); the
   second does the same for the records of a net's drawing when nonzero. */
extern JOVIRA_API int Ask_user_whether_to_proceed_if_cant_undo_pref_bn;
extern JOVIRA_API int Ask_user_whether_to_proceed_if_cant_undo_cosmetic_pref_hv;
/* Processor features, for the host to read: -1 not yet determined (the
   library does not test for them), else 0 or 1; CpuIs64Bit_hv is 1. */
extern JOVIRA_API int CpuHasMMX_hv;
extern JOVIRA_API int CpuHasSSE2_hv;
extern JOVIRA_API int CpuHasHyper_hv;
extern JOVIRA_API int CpuHasSSSE3_hv;
extern JOVIRA_API int CpuHasAESNI_hv;
extern JOVIRA_API int CpuHasCLMUL_hv;
extern JOVIRA_API int CpuHasRand_hv;
extern JOVIRA_API int CpuHypervisor_hv;
extern JOVIRA_API int CpuIs64Bit_hv;

/* The environment's switches.  A NULL env means the current environment. */
typedef int checking_hv;    /* argument-checking level: NO_CHECK (1), QUICK_CHECK (2), REGULAR_CHECK (3),
                               COMPLETE_CHECK (4) */
/* Returns the previous checking level; sets it unless setting is -1.  -1 on failure. */
JOVIRA_API int ArgumentChecking_hv(checking_hv setting, environ_hv* env);
/* With 0 or 1, sets whether the user may be asked on the console and returns
   the previous value; with -1 only returns it.  -1 on failure. */
JOVIRA_API int UserAllowed_hv(environ_hv* env, int setting);
/* Returns the previous memory limit in bytes; sets it unless max_mem is -1.  -1 on failure. */
JOVIRA_API double LimitMemoryUsage_hv(double max_mem, environ_hv* env);
/* Sets the client language ("C", "C++", "Java", "Python", "C#", "COM", ...);
   returns the previous one.  NULL only returns it.  "error" on failure. */
JOVIRA_API const char* SetLanguage_hv(environ_hv* env, const char* language);
/* The host's pointer kept by the environment (kind 0), NULL at first and
   on failure. */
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
/* Empty entry points: "" always, and nothing printed. */
JOVIRA_API const char* GetThreadInfoReport(void);
JOVIRA_API const char* UpdateThreadInfoReport(void);
JOVIRA_API void PrintThreadInfo(void);

/* ---- Errors -------------------------------------------------------------- */
/* Reports stay the library's; the host reads them and clears them with
   ClearError_hv or ClearErrors_hv.  Every call that returns its failure value
   leaves an error (severity 5 or more) in the calling thread's list.
   Error numbers: these comments and the documents write each error's number
   negative (-5101, -2084), as the library keeps it; ErrorNumber_hv gives it
   without its sign (5101, 2084), so a host tests ErrorNumber_hv(err) == 5101
   for the error written -5101. */
typedef int errseverity_hv;  /* FALSE_ALERT_ERR (1) to XXX_ERR (6), above */
typedef int errcond_hv;      /* OUT_OF_MEMORY_COND, USER_HALTED_COND, API_MADE_COND (made by
                                NewError_hv), INCONSIS_FINDINGS_COND, above */
#ifndef JOVIRA_BOOL_HV_DEFINED
#define JOVIRA_BOOL_HV_DEFINED
typedef int bool_hv;
#endif
#define ALL_THREADS 0x20
/* The oldest (GetError_hv: after the report `after`) or newest (GetLastError_hv:
   before `before`) pending report of at least this severity, or NULL when
   there is none, and on failure. */
JOVIRA_API report_hv* GetError_hv(environ_hv* env, errseverity_hv severity, const report_hv* after);
JOVIRA_API report_hv* GetLastError_hv(environ_hv* env, errseverity_hv severity, const report_hv* before);
/* The report's number without its sign (5101 for the error -5101); 0 for
   NULL and on failure (a cleared or damaged report). */
JOVIRA_API int ErrorNumber_hv(const report_hv* error);
/* The report's severity; FALSE_ALERT_ERR (1) for NULL and on failure. */
JOVIRA_API errseverity_hv ErrorSeverity_hv(const report_hv* error);
/* Whether the report is in the category; false for NULL and on failure. */
JOVIRA_API bool_hv ErrorCategory_hv(errcond_hv cond, const report_hv* error);
/* The report's message; "" for NULL and on failure. */
JOVIRA_API const char* ErrorMessage_hv(const report_hv* error);
/* A new report of the host's (category API_MADE_COND) in the calling
   thread's list; NULL on failure. */
JOVIRA_API report_hv* NewError_hv(environ_hv* env, int number, errseverity_hv severity, const char* mesg);
JOVIRA_API void ClearError_hv(report_hv* error);
JOVIRA_API void ClearErrors_hv(environ_hv* env, errseverity_hv severity);
/* Provokes the fault numbered test, to try the host's recovery; 1 on
   failure (which test 1 always is). */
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
   an unbounded and a missing number.  Both always succeed. */
JOVIRA_API double GetInfinityDbl_hv(void);
JOVIRA_API double GetUndefDbl_hv(void);

/* ---- Random generators --------------------------------------------------- */

/* A new generator from a decimal seed text (not negative), or from a text of
   GetRandomGenState_hv, which continues that generator's stream.  options may
   hold "Nondeterministic" for a generator seeded from the clock. */
JOVIRA_API randgen_hv* NewRandomGenerator_hv(const char* seed, environ_hv* env, const char* options);
/* Draws num numbers in [0, 1) into results (which may be NULL to skip them)
   and returns the first; num 0 draws one.  The undefined value on failure. */
JOVIRA_API double GenerateRandomNumbers_hv(randgen_hv* rand, double* results, int num, const char* options);
/* The random-state text of the generator, owned by it and valid until the
   next call on it or its deletion.  "error" on failure. */
JOVIRA_API const char* GetRandomGenState_hv(randgen_hv* rand, const char* options);
/* Refused (-5993) while a net or learner draws from the generator. */
JOVIRA_API void DeleteRandomGen_hv(randgen_hv* rand);
/* Makes rand the net's generator; with is_private nonzero the net owns it and
   deletes it when it is replaced or the net is deleted.  A generator a net or
   learner draws from can't be deleted, and a private one can't be given to
   another net or learner (nor one in use made private): -5993. */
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
   empty password removes it.  When a file is read, its own encryption line
   decides how the key is made, so the right password opens a strongly
   encrypted file whichever method was given; a stream with a strong
   password reads only a file strongly encrypted with it: it refuses a file
   in any other form (-5979) and a simply encrypted one (-5980, whose
   password must be given as "simple"). */
JOVIRA_API void SetStreamEncryption_hv(stream_hv* file, const char* method, const char* password);
/* SetStreamEncryption_hv with the method "simple": a file written is only
   hidden from casual reading (at most 56 characters; longer ones are refused,
   for strong encryption only); a file read is opened with the key its
   encryption line asks for, strong or simple. */
JOVIRA_API void SetStreamPassword_hv(stream_hv* file, const char* password);

/* ---- Console questions and wording --------------------------------------- */
/* Developer self-test of the platform's threading (recursive mutexes, atomics,
   mutexes, thread-local storage), printed on the console.  It brings up an
   environment of its own only when none is ready. */
JOVIRA_API void TestMultiThread_C(void);


/* ---- Node lists ------------------------------------------------------------ */
/* A new list of length NULL entries, owned by the host. */
JOVIRA_API nodelist_bn* NewNodeList_bn(int length, environ_hv* env);
/* A new list of length NULL entries for the nodes of net; it takes no node of another net, even while empty. */
JOVIRA_API nodelist_bn* NewNodeList2_bn(int length, const net_bn* net);
/* Deletes a list the host owns; a NULL list does nothing. */
JOVIRA_API void DeleteNodeList_bn(nodelist_bn* nodes);
/* Empties a list the host owns. */
JOVIRA_API void ClearNodeList_bn(nodelist_bn* nodes);
/* A copy owned by the host (constant lists may be duplicated); NULL for NULL. */
JOVIRA_API nodelist_bn* DupNodeList_bn(const nodelist_bn* nodes);
/* The number of entries; 0 for NULL.  -1 on failure (a deleted or damaged list). */
JOVIRA_API int LengthNodeList_bn(const nodelist_bn* nodes);
/* The entry at index (-10: the last). */
JOVIRA_API node_bn* NthNode_bn(const nodelist_bn* nodes, int index);
/* Stores node (or NULL) at index (-10: the last). */
JOVIRA_API void SetNthNode_bn(nodelist_bn* nodes, int index, node_bn* node);
/* Removes and returns the entry at index (-10 or INT_MAX: the last). */
JOVIRA_API node_bn* RemoveNthNode_bn(nodelist_bn* nodes, int index);
/* The first index at or after start_index holding node, or -1: also for a NULL list, and for a node of another net than the list's, which no list of its net holds (neither is an error). */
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
   The bytes stay the net's until the field changes.  "error" (length -1) on failure. */
JOVIRA_API const char* GetNetUserField_bn(const net_bn* net, const char* name, int* length, int kind);
/* The index-th user field of the net: its name, bytes and length (each output
   may be NULL); past the last field "", "" and -1. */
JOVIRA_API void GetNetNthUserField_bn(const net_bn* net, int index, const char** name, const char** value,
                                      int* length, int kind);
/* Sets the node's user field, as SetNetUserField_bn. */
JOVIRA_API void SetNodeUserField_bn(node_bn* node, const char* name, const void* data, int length, int kind);
/* The node's user field, as GetNetUserField_bn.  "error" (length -1) on failure. */
JOVIRA_API const char* GetNodeUserField_bn(const node_bn* node, const char* name, int* length, int kind);
/* The index-th user field of the node, as GetNetNthUserField_bn. */
JOVIRA_API void GetNodeNthUserField_bn(const node_bn* node, int index, const char** name, const char** value,
                                       int* length, int kind);

/* ---- Related nodes ----------------------------------------------------------- */
/* Sets related_nodes to the nodes standing in the relation text's relation to node (a node of another net than the list's is no error: the emptied list takes the node's net, unless the list was made for a net). */
JOVIRA_API void GetRelatedNodes_bn(nodelist_bn* related_nodes, const char* relation, node_bn* node);
/* The same for every node of nodes taken together (the emptied list takes their net, as above). */
JOVIRA_API void GetRelatedNodesMult_bn(nodelist_bn* related_nodes, const char* relation, const nodelist_bn* nodes);
/* Whether related_node stands in the relation text's relation to node; false for nodes of two nets, which stand in no relation (not an error). */
JOVIRA_API bool_hv IsNodeRelated_bn(const node_bn* related_node, const char* relation, const node_bn* node);

/* ---- Link names and tables of nodes ---------------------------------------- */
/* The shared link names "Arg0" to "Arg20": names for inputs that have neither a
   link name nor a parent node to take one from. */
JOVIRA_API extern char** DefaultLinkNames_bn;

/* Sets the CPT row for parent_states (one state per parent, in the order of
   GetNodeParents_bn; EVERY_STATE entries: every matching row) to probs, one
   probability per state of the node; the probabilities are copied.  With
   parent_states NULL, probs is the whole CPT: one row per configuration of
   the parents, the first parent's state varying slowest and the last
   parent's fastest, each row holding the node's states in order (so entry
   ((s1 * n2 + s2) * ... ) * n + s is P(node = s | parents = s1, s2, ...),
   ni being the number of states of parent i and n the node's).  probs NULL
   removes the node's CPT, function and experience tables.  A row set one by
   one and a table set whole are the same table. */
JOVIRA_API void SetNodeProbs_bn(node_bn* node, const int* parent_states, const float* probs);
/* The CPT row for parent_states, or the whole CPT (laid out as for
   SetNodeProbs_bn) when NULL; NULL without any table.  The entries are the
   node's, valid until its table changes.  NULL also on failure, with the
   error. */
JOVIRA_API const float* GetNodeProbs_bn(node_bn* node, const int* parent_states);
/* Sets the experience of the parent configuration (-1: none given; at most the largest float). */
JOVIRA_API void SetNodeExperience_bn(node_bn* node, const int* parent_states, double experience);
/* The experience of the parent configuration, or the undefined value. */
JOVIRA_API double GetNodeExperience_bn(node_bn* node, const int* parent_states);
/* Sets the function table entry of the parent configuration to a state. */
JOVIRA_API void SetNodeFuncState_bn(node_bn* node, const int* parent_states, int state);
/* The function's state for the parent configuration (UNDEF_STATE when unknown, IMPOSS_STATE for an impossible one, EVERY_STATE (-5) when the CPT row is not a function).  UNDEF_STATE also on failure. */
JOVIRA_API int GetNodeFuncState_bn(node_bn* node, const int* parent_states);
/* Sets the function table entry of the parent configuration to a real value (finite; kept as a float, clipped to its range). */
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
/* Fades the node's CPT toward its base experience: each count x becomes (1 - degree) x + degree base (degree 0 to 1). */
JOVIRA_API void FadeCPTable_bn(node_bn* node, double degree);
/* Whether the node's table is a function of its parents. */
JOVIRA_API bool IsNodeDeterministic_bn(const node_bn* node);
/* Whether the node has a CPT or function table; complete (may be NULL) tells whether every row holds a valid entry, however the rows were set. */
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
/* Turns automatic belief updating on (BELIEF_UPDATE or 1) or off (0); returns the previous setting.  -1 on failure. */
JOVIRA_API int SetNetAutoUpdate_bn(net_bn* net, int auto_update);
/* BELIEF_UPDATE when automatic belief updating is on, else 0.  -1 on failure. */
JOVIRA_API int GetNetAutoUpdate_bn(const net_bn* net);
/* Total junction-tree size under current findings (method 0), or -2 when the net is not compiled.  -1 on failure. */
JOVIRA_API double SizeCompiledNet_bn(net_bn* net, int method);
/* A text table of the net's cliques and their sizes (held by the net until the next call).  "error" on failure. */
JOVIRA_API const char* ReportJunctionTree_bn(net_bn* net);
/* Fills the template text's [[...]] tags from the net (options: "HtmlFile" for HTML); the text, kept by the net until its next report, or "error". */
JOVIRA_API const char* CreateCustomReport_bn(net_bn* net, const nodelist_bn* nodes, const char* templat, const char* options);
/* Writes node=state for each non-null node of the list (joined by ',') into buffer, which holds 97 bytes per node plus one; *end (may be NULL) gets the position of its NUL. */
JOVIRA_API char* C_SceneToStr_bn(const int* states, const nodelist_bn* nodes, char* buffer, char** end);
/* ---- Net files ------------------------------------------------------------- */
/* Reads a net from the stream (options: NO_VISUAL_INFO (0) drops the drawing, NO_WINDOW (16) keeps it, MINIMIZED_WINDOW (48) and REGULAR_WINDOW (112) keep it too; see above).  One rule on errors: a net returned leaves no error, only warnings (faults of the file the reader went past, such as a short table, keep their numbers as WARNING_ERR: poll warnings to learn of them); when the call leaves an error (no net could be read, memory ran out, the user halted) it returns NULL. */
JOVIRA_API net_bn* ReadNet_bn(stream_hv* stream, int options);
/* Writes the net to the stream in the text net format.  A named file is replaced whole through a new file beside it; where none can be made there (a directory the caller may not write), an existing file is written in place, which is not atomic, except the net's own file (the one it was read from or last saved to): that save fails with -2013 and leaves the file whole. */
JOVIRA_API void WriteNet_bn(const net_bn* net, stream_hv* stream);
/* ---- States and levels of a node ---- */
/* The node's number of states (0 for a continuous node not discretized); -1 on failure. */
JOVIRA_API int GetNodeNumberStates_bn(const node_bn* node);
/* The name of a state ("" when the states are unnamed); "error" on failure. */
JOVIRA_API const char* GetNodeStateName_bn(const node_bn* node, int state);
/* The title of a state as stored (UTF-16 stays UTF-16), "" when none; "error" on failure. */
JOVIRA_API const char* GetNodeStateTitle_bn(const node_bn* node, int state);
/* The comment of a state as stored, "" when none; "error" on failure. */
JOVIRA_API const char* GetNodeStateComment_bn(const node_bn* node, int state);
/* The node's levels (state-numbers or thresholds, by its kind), or NULL. */
JOVIRA_API const double* GetNodeLevels_bn(const node_bn* node);
/* The state-numbers of a discrete node; *num (may be NULL) gets their count. */
JOVIRA_API const double* GetNodeStateNumbers_bn(const node_bn* node, int* num);
/* The thresholds of a continuous node; *num (may be NULL) gets their count. */
JOVIRA_API const double* GetNodeIntervals_bn(const node_bn* node, int* num);
/* The index of the state with this name, or -3 (UNDEF_STATE) when none has it: an answer, not a failure, so no report is left (a later call given that -3 as a state is refused with -5106, whose message names UNDEF_STATE and this function).  A NULL name also gives -3, with error -5705. */
JOVIRA_API int GetStateNamed_bn(const char* name, const node_bn* node);
/* Names one state (NULL removes the names of all states). */
JOVIRA_API void SetNodeStateName_bn(node_bn* node, int state, const char* state_name);
/* Names every state from one text of names separated by commas or white space. */
JOVIRA_API void SetNodeStateNames_bn(node_bn* node, const char* state_names);
/* Sets the title of a state ("" removes it). */
JOVIRA_API void SetNodeStateTitle_bn(node_bn* node, int state, const char* state_title);
/* Sets the comment of a state ("" removes it). */
JOVIRA_API void SetNodeStateComment_bn(node_bn* node, int state, const char* state_comment);
/* Sets the levels; a continuous node given another number of states gets new states, tables cleared. */
JOVIRA_API void SetNodeLevels_bn(node_bn* node, int num_states, const double* levels);
/* Sets the num_states + 1 thresholds of a continuous node (2 for the range when num_states is 0). */
JOVIRA_API void SetNodeIntervals_bn(node_bn* node, int num_states, const double* thresholds);
/* Sets the state-numbers of a discrete node. */
JOVIRA_API void SetNodeStateNumbers_bn(node_bn* node, int num_states, const double* state_numbers);
/* Inserts states before first_state (-1: at the end); new table cells get cpt_fill (-1 default, 0, or undefined). */
JOVIRA_API void AddNodeStates_bn(node_bn* node, int first_state, const char* state_names, int num_states,
                                 double cpt_fill);
/* Removes a state; the node's tables and its children's follow. */
JOVIRA_API void RemoveNodeState_bn(node_bn* node, int state);
/* Reorders the states: new_order[i] is the new index of state i (one entry per state). */
JOVIRA_API void ReorderNodeStates_bn(node_bn* node, const int* new_order);
/* As ReorderNodeStates_bn, with the number of entries of new_order given. */
JOVIRA_API void ReorderNodeStates2_bn(node_bn* node, const int* new_order, int num_states);
/* Not offered: refused with error -2195, nothing changes. */
JOVIRA_API void MergeNodeStates_bn(node_bn* node, int first_state, int num_states, const char* new_name);
/* Not offered: refused with error -2195, nothing changes. */
JOVIRA_API void SplitNodeState_bn(node_bn* node, int state, int num_states, const char* new_names);
/* ---- Links, parents, link names, delays and persistence; deleting nodes ---- */
/* Makes parent a parent of child; the new link's index, or -1 when no link was made. */
JOVIRA_API int AddLink_bn(node_bn* parent, node_bn* child);
/* Removes the link from the child's parent at parent_index; the child's table keeps the slice at that parent's finding. */
JOVIRA_API void DeleteLink_bn(int parent_index, node_bn* child);
/* Replaces the child's parent at parent_index by newpred (tables kept), or by a stub node when newpred is NULL. */
JOVIRA_API void SwitchNodeParent_bn(int parent_index, node_bn* child, node_bn* newpred);
/* The node's parents, in the order of its table's dimensions (a list the library owns). */
JOVIRA_API const nodelist_bn* GetNodeParents_bn(const node_bn* node);
/* The node's children, each once (a list the library owns). */
JOVIRA_API const nodelist_bn* GetNodeChildren_bn(const node_bn* node);
/* The name of the node's link from its parent at input_index; "" when it has none.  "error" on failure. */
JOVIRA_API const char* GetNodeInputName_bn(const node_bn* node, int input_index);
/* Names the node's link from its parent at input_index; NULL removes the name. */
JOVIRA_API void SetNodeInputName_bn(node_bn* node, int input_index, const char* name);
/* The index of the node's link with that name, or -1. */
JOVIRA_API int GetInputNamed_bn(const char* name, const node_bn* node);
/* Sets the delay of a link (dimension 0); returns the former delay text or NULL; "~query_only~" only asks.  "error" on failure. */
JOVIRA_API const char* SetNodeInputDelay_bn(node_bn* node, int input_index, int dimension, const char* delay);
/* Sets the node's persistence (dimension 0); returns the former text or NULL; "~query_only~" only asks.  "error" on failure. */
JOVIRA_API const char* SetNodePersistence_bn(node_bn* node, int dimension, const char* persistence);
/* Sets the node's persistence (dimension 0), returning nothing. */
JOVIRA_API void SetNodePersistance_bn(node_bn* node, int dimension, const char* persistance);
/* Deletes the node; each child keeps its table with a stub node in the deleted node's place. */
JOVIRA_API void DeleteNode_bn(node_bn* node);
/* ---- Nets ------------------------------------------------------------------- */
/* A new empty net named name (a legal name of at most 30 characters) in env (NULL: the current one). */
JOVIRA_API net_bn* NewNet_bn(const char* name, environ_hv* env);
/* A copy of net named new_name (NULL: the same name); options may hold "no_node_sets", "no_nodes", "no_links", "no_tables", "no_visual", "no_window". */
JOVIRA_API net_bn* CopyNet_bn(const net_bn* net, const char* new_name, environ_hv* env, const char* options);
/* Deletes the net with its nodes; NULL does nothing; a net whose listener refuses stays (warning). */
JOVIRA_API void DeleteNet_bn(net_bn* net);
/* The nth net made for the host and not yet deleted, oldest first (0-based); NULL past the end. */
JOVIRA_API net_bn* GetNthNet_bn(int nth, environ_hv* env);
/* The net's name, valid until the net changes.  "error" on failure. */
JOVIRA_API const char* GetNetName_bn(const net_bn* net);
/* Renames the net (undoable). */
JOVIRA_API void SetNetName_bn(net_bn* net, const char* name);
/* The net's title, "" when it has none.  "error" on failure. */
JOVIRA_API const char* GetNetTitle_bn(const net_bn* net);
/* Sets the net's title to a copy of title (NULL or "": none). */
JOVIRA_API void SetNetTitle_bn(net_bn* net, const char* title);
/* The net's comment, "" when it has none.  "error" on failure. */
JOVIRA_API const char* GetNetComment_bn(const net_bn* net);
/* Sets the net's comment to a copy of comment (NULL or "": none). */
JOVIRA_API void SetNetComment_bn(net_bn* net, const char* comment);
/* The path of the file the net was last read from or saved to, "" for none.  "error" on failure. */
JOVIRA_API const char* GetNetFileName_bn(const net_bn* net);
/* The net's own list of its nodes in parents-first order; options: NULL, "include_docn", "include_input", or one kind such as "NATURE_NODE" (any other text: NULL, error -5255).  Do not delete it. */
JOVIRA_API const nodelist_bn* GetNetNodes2_bn(net_bn* net, const char* options);

/* ---- Nodes ------------------------------------------------------------------ */
/* A new node of net with num_states states (0: continuous; at most 536870910) named name; NULL names it "N1", "N2", ...; a name ending in '*' gets the lowest free number in place of the '*'. */
JOVIRA_API node_bn* NewNode_bn(const char* name, int num_states, net_bn* net);
/* The node of net named name, or NULL when there is none. */
JOVIRA_API node_bn* GetNode_bn(const net_bn* net, const char* name);
/* The same as GetNode_bn, with the arguments in the other order. */
JOVIRA_API node_bn* GetNodeNamed_bn(const char* name, const net_bn* net);
/* The node's name, valid until it changes.  "error" on failure. */
JOVIRA_API const char* GetNodeName_bn(const node_bn* node);
/* The node's kind: NATURE_NODE, CONSTANT_NODE, DECISION_NODE, UTILITY_NODE or DISCONNECTED_NODE (NATURE_NODE on failure). */
JOVIRA_API int GetNodeKind_bn(const node_bn* node);
/* DISCRETE_TYPE for a discrete node, CONTINUOUS_TYPE for a continuous one (DISCRETE_TYPE on failure). */
JOVIRA_API int GetNodeType_bn(const node_bn* node);
/* The net the node belongs to. */
JOVIRA_API net_bn* GetNodeNet_bn(const node_bn* node);
/* Sets the node's kind (NATURE_NODE to UTILITY_NODE; undoable). */
JOVIRA_API void SetNodeKind_bn(node_bn* node, int kind);
/* Renames the node; a trailing '*' is replaced by the lowest free number. */
JOVIRA_API void SetNodeName_bn(node_bn* node, const char* name);
/* The node's title, "" when it has none.  "error" on failure. */
JOVIRA_API const char* GetNodeTitle_bn(const node_bn* node);
/* Sets the node's title to a copy of title (NULL or "": none). */
JOVIRA_API void SetNodeTitle_bn(node_bn* node, const char* title);
/* The node's comment, "" when it has none.  "error" on failure. */
JOVIRA_API const char* GetNodeComment_bn(const node_bn* node);
/* Sets the node's comment to a copy of comment (NULL or "": none). */
JOVIRA_API void SetNodeComment_bn(node_bn* node, const char* comment);
/* The node's equation text, "" when it has none.  "error" on failure. */
JOVIRA_API const char* GetNodeEquation_bn(const node_bn* node);
/* Sets the node's equation to a copy of eqn, checked against its parents (blank or NULL: none). */
JOVIRA_API void SetNodeEquation_bn(node_bn* node, const char* eqn);
/* Builds the node's table from its equation, with num_samples samples per cell where a cell must be sampled. */
JOVIRA_API void EquationToTable_bn(node_bn* node, int num_samples, bool_hv samp_unc, bool_hv add_to_existing);
/* The same, drawing its samples from rand (NULL: the net's generator). */
JOVIRA_API void EquationToTable2_bn(node_bn* node, int num_samples, bool_hv samp_unc, bool_hv add_to_existing,
                                    randgen_hv* rand);
/* Writes at most max_chars - 1 characters of the node's label and a zero into label; returns the whole label's length.  0 on failure. */
JOVIRA_API int GetNodeFullTitle_bn(const node_bn* node, unsigned short* label, int max_chars, const char* options);
/* The same for the label of one state of the node.  0 on failure. */
JOVIRA_API int GetNodeStateFullTitle_bn(const node_bn* node, int state, unsigned short* label, int max_chars,
                                        const char* options);
/* For each node of dest_nodes, writes the state src_states gives it in src_nodes, or -5 when it is not there. */
JOVIRA_API void MapStateList_bn(const int* src_states, const nodelist_bn* src_nodes, int* dest_states,
                                const nodelist_bn* dest_nodes);
/* The checked form of MapStateList_bn: each state list comes with its length. */
JOVIRA_API void MapStateList2_bn(const int* src_states, int num_src_states, const nodelist_bn* src_nodes,
                                 int* dest_states, int num_dest_states, const nodelist_bn* dest_nodes);

/* ---- Findings ------------------------------------------------------------ */
/* The entering functions add to the node's finding: a different finding
   must be retracted first.  Failures stand in the thread's error list. */
/* Enters the finding that the node is in the state. */
JOVIRA_API void EnterFinding_bn(node_bn* node, int state);
/* Enters the finding that the node is not in the state. */
JOVIRA_API void EnterFindingNot_bn(node_bn* node, int state);
/* Enters a real value (a finite number) as the node's finding. */
JOVIRA_API void EnterNodeValue_bn(node_bn* node, double value);
/* Enters a likelihood vector (one entry per state, each 0 to 1). */
JOVIRA_API void EnterNodeLikelihood_bn(node_bn* node, const float* likelihood);
/* The same, with the number of entries the vector holds. */
JOVIRA_API void EnterNodeLikelihood2_bn(node_bn* node, const float* likelihood, int num_entries);
/* Enters that the value lies from low to high (state indexes for a discrete node). */
JOVIRA_API void EnterIntervalFinding_bn(node_bn* node, double low, double high);
/* Enters a Gaussian likelihood over a discretized continuous node (finite mean and deviation). */
JOVIRA_API void EnterGaussianFinding_bn(node_bn* node, double mean, double std_dev);
/* Enters a value text; options "retract_existing" replaces, "expand_if_out_of_bounds" widens the range. */
JOVIRA_API void EnterUvfFinding_bn(node_bn* node, const char* text, int* num_chars, const char* options);
/* Enters the likelihood that makes the node's beliefs equal calibration (one probability per state). */
JOVIRA_API void EnterNodeCalibration_bn(node_bn* node, const float* calibration, int num_supplied);
/* Enters an action: the node is set to the state by intervention (links into it are cut). */
JOVIRA_API void EnterAction_bn(node_bn* node, int state);
/* Enters a real value as for EnterNodeValue_bn. */
JOVIRA_API void EnterActionValue_bn(node_bn* node, double value);
/* Enters a randomized action: an intervention that gives the node the distribution probs. */
JOVIRA_API void EnterActionRandomized_bn(node_bn* node, const float* probs, int num_supplied);
/* Removes the node's finding. */
JOVIRA_API void RetractNodeFindings_bn(node_bn* node);
/* Removes the findings of every node of the net but its constants. */
JOVIRA_API void RetractNetFindings_bn(net_bn* net);
/* The found state; UNDEF_STATE none, -6 a likelihood finding, -7 a negative finding.  UNDEF_STATE also on failure. */
JOVIRA_API int GetNodeFinding_bn(const node_bn* node);
/* The real value entered, or the undefined value. */
JOVIRA_API double GetNodeValueEntered_bn(const node_bn* node);
/* The finding as a likelihood vector (all ones without one).  The shared vector of zeros on failure (see above). */
JOVIRA_API const float* GetNodeLikelihood_bn(const node_bn* node);
/* The same; num_entries (may be NULL) receives its length, -1 on failure.  The shared vector of zeros on failure. */
JOVIRA_API const float* GetNodeLikelihood2_bn(const node_bn* node, int* num_entries);
/* The state calculated from the parents' values, or UNDEF_STATE. */
JOVIRA_API int CalcNodeState_bn(node_bn* node);
/* The real value calculated from the parents' values, or the undefined value. */
JOVIRA_API double CalcNodeValue_bn(node_bn* node);

/* ---- Beliefs and values -------------------------------------------------- */
/* The node's beliefs, one per state (updating the net when needed).  The
   vector is the node's: it changes in place with the next update of the net
   and is freed with the node.  The shared vector of zeros on failure (see above). */
JOVIRA_API const float* GetNodeBeliefs_bn(node_bn* node);
/* The same; num_entries (may be NULL) receives its length, -1 on failure.  The shared vector of zeros on failure. */
JOVIRA_API const float* GetNodeBeliefs2_bn(node_bn* node, int* num_entries);
/* The expected utility of each state of a decision node, or the one of a
   utility node; the node's vector, as for GetNodeBeliefs_bn.  The shared vector of zeros on failure (see above). */
JOVIRA_API const float* GetNodeExpectedUtils_bn(node_bn* node);
/* The same; num_entries (may be NULL) receives its length, -1 on failure.  The shared vector of zeros on failure. */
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

/* ---- Undo and redo ------------------------------------------------------ */
/* A new net, or one read or copied, records no undo steps: call
   SetNetNumUndos_bn with a nonzero limit first (for example 100, -1); until
   then UndoNetLastOper_bn returns -1 with no error and nothing is undone. */
/* Undoes the newest step, of the net or of its drawing; 0 when one was undone, -1 when there was none or on failure (to_when must be -1). */
JOVIRA_API int UndoNetLastOper_bn(net_bn* net, long long to_when);
/* Redoes the step undone last, of the net or of its drawing; 0 when one was redone, -1 when there was none or on failure (to_when must be -1). */
JOVIRA_API int RedoNetOper_bn(net_bn* net, long long to_when);
/* Sets how many undo records and bytes the net keeps (-1 keeps a limit; both 0 deletes them and stops recording). */
JOVIRA_API void SetNetNumUndos_bn(net_bn* net, int count_limit, double memory_limit, const char* options);
/* Not offered by this version: refused with error -2195; returns "error". */
JOVIRA_API const char* GetNetOper_bn(net_bn* net);
/* ---- Joint probabilities and the belief cache ----------------------------- */
/* The probability that the listed nodes are in the given states, given the findings; undefined on failure. */
JOVIRA_API double JointProbability_bn(const nodelist_bn* nodes, const int* states);
/* The same; num_entries must equal the length of the list. */
JOVIRA_API double GetJointProbability_bn(const nodelist_bn* nodes, const int* states, int num_entries);
/* The same, always by entering the states as findings and comparing the probability of the findings. */
JOVIRA_API double C_JointProbabCalc(const nodelist_bn* nodes, const int* states);
/* Runs a belief-cache command ("on", "off", "report", "save", "load", ...) on the net; its text, or "error". */
JOVIRA_API const char* ControlNetCaching_bn(net_bn* net, const char* command, const char* value, const nodelist_bn* nodes);
/* ---- Nodesets ------------------------------------------------------------ */
/* Puts the node in the named nodeset of its net, making the nodeset when the net has none. */
JOVIRA_API void AddNodeToNodeset_bn(node_bn* node, const char* nodeset);
/* Takes the node out of the named nodeset (nothing when it is not a member). */
JOVIRA_API void RemoveNodeFromNodeset_bn(node_bn* node, const char* nodeset);
/* Whether the node is in the named nodeset, or in the built-in category (":Finding" and the like). */
JOVIRA_API bool IsNodeInNodeset_bn(const node_bn* node, const char* nodeset);
/* The names of the net's nodesets in display order, comma separated (built-in ones when asked); vis must be NULL.  "error" on failure. */
JOVIRA_API const char* GetAllNodesets_bn(net_bn* net, bool include_system, void* vis);
/* Fills the list with the net's nodes in the nodeset or category; options "append" keeps the list's nodes. */
JOVIRA_API void GetNodesInNodeset_bn(nodelist_bn* nodes, const char* nodeset, net_bn* net, const char* options);
/* Not available in this version: reports an error and changes nothing. */
JOVIRA_API void SetNodesInNodeset_bn(const char* nodeset, const nodelist_bn* nodes);
/* Sets a nodeset's colour (0xRRGGBB; -1 only reads; -2 default, disabled); returns the previous one, -2 when disabled.  -1 on failure. */
JOVIRA_API int SetNodesetColor_bn(const char* nodeset, int color, net_bn* net, void* vis);
/* Lists the named nodesets first, in the order given (comma separated); vis must be NULL. */
JOVIRA_API void ReorderNodesets_bn(net_bn* net, const char* nodeset_order, void* vis);

/* ---- Copying nodes ------------------------------------------------------- */
/* Copies the listed nodes into new_net (options: no_links, no_tables, no_node_sets, existing_nodesets, new_nodesets_too, all_nodesets, dont_return_list, shift_x=N, shift_y=N); returns the list of copies, which the caller deletes, or NULL. */
JOVIRA_API nodelist_bn* CopyNodes_bn(const nodelist_bn* nodes, net_bn* new_net, const char* options);

/* ---- Settings (one state per node, stepped like an odometer) ------------ */
/* A new setting over a copy of the list, each node at its state finding when load_findings is set, else at state 0; NULL on failure. */
JOVIRA_API setting_bn* NewSetting_bn(const nodelist_bn* nodes, bool_hv load_findings);
/* Steps the setting to the next configuration, the last node fastest; true when it wrapped back to all zeros.  false on failure. */
JOVIRA_API bool_hv NextSetting_bn(setting_bn* setting);
/* Puts every node of the setting at state 0. */
JOVIRA_API void ZeroSetting_bn(setting_bn* setting);
/* Deletes the setting (NULL does nothing). */
JOVIRA_API void DeleteSetting_bn(setting_bn* setting);
/* The node's state in the setting; UNDEF_STATE (-3), with nothing reported, when the node is not in it.  UNDEF_STATE also on failure, with the error. */
JOVIRA_API state_bn GetSettingState_bn(const setting_bn* setting, const node_bn* node);
/* Sets the node's state in the setting, appending the node (then the fastest to move) when it is not in it. */
JOVIRA_API void SetSettingState_bn(setting_bn* setting, node_bn* node, state_bn state);

/* ---- Casesets (a body of cases in one case file, for learning and testing) -- */
/* A new caseset without a file; a name ending in '*' gets a unique counter suffix; NULL on failure. */
JOVIRA_API caseset_cs* NewCaseset_cs(const char* name, environ_hv* env);
/* Deletes the caseset with its copy of the file (NULL does nothing). */
JOVIRA_API void DeleteCaseset_cs(caseset_cs* cases);
/* Gives the caseset its one case file (a copy of the stream; the host keeps its own), its cases counting degree times (a degree below 0, NaN or at the library's float infinity is refused with -5942, nothing added). */
JOVIRA_API void AddFileToCaseset_cs(caseset_cs* cases, stream_hv* file, double degree, const char* options);
/* Appends the contents of the caseset's file to the stream (nothing without a file). */
JOVIRA_API void WriteCaseset_cs(const caseset_cs* cases, stream_hv* file, const char* options);
/* Not available in this version: checks its arguments, reports error -2195, returns 0. */
JOVIRA_API int GetNthCase_cs(caseset_cs* cases, int index, const char* options);
/* Not available in this version: checks its argument, reports error -2195, returns -1. */
JOVIRA_API int GetNumberCases_cs(const caseset_cs* cases);
/* Not available in this version: checks its arguments, reports error -2195, returns NULL. */
JOVIRA_API caseset_cs* CopyToMemoryCaseset_cs(caseset_cs* cases, net_bn* net, const char* options);
/* Not available in this version: checks its arguments, reports error -2195, adds nothing. */
JOVIRA_API void AddCaseToCaseset_cs(caseset_cs* cases, const setting_bn* setting, const char* options);
/* Not available in this version: checks its arguments, reports error -2195, returns NULL. */
JOVIRA_API setting_bn* GetFindingsCase_bn(net_bn* net, const char* options);
/* Not available in this version: checks its arguments, reports error -2195, enters no finding. */
JOVIRA_API void EnterCase_bn(net_bn* net, const setting_bn* setting, const char* options);

/* ---- Findings and case files ------------------------------------------------ */
/* Case positions: a byte position in a case file, or one of these codes. */
#define CASE_POSN_FIRST (-15)
#define CASE_POSN_NEXT  (-14)
#define NO_MORE_CASES   (-13)
/* Sets the mark written for a missing value (0, ' ', '*' or '?'; -1 only asks); returns the previous one.  On failure the present one, unchanged. */
JOVIRA_API int SetMissingDataChar_hv(int newchar, environ_hv* env);
/* Sets the character written between fields (',', ' ' or '\t'; -1 only asks); returns the previous one.  On failure the present one, unchanged. */
JOVIRA_API int SetCaseFileDelimChar_hv(int newchar, environ_hv* env);
/* Reads the case at *case_posn (CASE_POSN_FIRST, CASE_POSN_NEXT or a position) into the nodes' findings, replacing them; *case_posn becomes the case's position (a NULL case_posn reads the first case and gives back no position), or NO_MORE_CASES at the end and on a bad file or a row that cannot be read (too few or too many entries, a bad NumCases: an error then pending).  A value naming no state of its node leaves that node without a finding: the row's other findings are entered, its position returned, and error -2084 is pending.  A UTF-8 byte-order mark at the start is skipped. */
JOVIRA_API void ReadNetFindings_bn(long long* case_posn, stream_hv* file, const nodelist_bn* nodes, long long* ID_num, double* freq);
/* The same, adding to the present findings when add is non-zero. */
JOVIRA_API void ReadNetFindings2_bn(long long* case_posn, stream_hv* file, int add, const nodelist_bn* nodes, long long* ID_num, double* freq);
/* The same with the position by value: returns the case's position (also for a row with an unknown value, -2084 pending), NO_MORE_CASES (at the end, or on a bad file or unreadable row with an error pending), or -1 for a bad argument.  The stream keeps where the last case read ended, so walking a file with CASE_POSN_NEXT costs each case alike. */
JOVIRA_API long long ReadNetFindings3_bn(long long case_posn, stream_hv* file, int add, const nodelist_bn* nodes, long long* ID_num, double* freq);
/* Appends the nodes' findings to the case file as a row (ID_num and freq -1 for none; freq must be 0 or more and below the library's infinity), a new file getting a heading first; numbers are written with the digits that read back the same value.  An existing file is appended to in place; a failed write cuts it back to its old length.  Returns the row's position, or -1. */
JOVIRA_API long long WriteNetFindings_bn(const nodelist_bn* nodes, stream_hv* file, long long ID_num, double freq);
/* Draws one random case given the findings into the nodes' findings: method 0 picks, 1 junction tree (compiled net), 2 forward sampling with at most maxtries tries; gen NULL uses the net's; 0, or -13 when every try was rejected; on failure -1 (a refused argument) or -3 (no case could be drawn: the net could not be compiled or updated, maxtries does not suit forward sampling, or the findings can't occur together, error -2078). */
JOVIRA_API int GenerateRandomCase_bn(const nodelist_bn* nodes, int method, double maxtries, randgen_hv* gen);

/* ---- Learning tables by counting cases, and likelihood scores ----------- */
/* Counts the case the current findings form into the tables of the listed nodes whose family has a state each, degree times (updating must be 0); a node without a table starts from one count per cell (the base experience), not from zero; a count past what a table entry holds fails (-5930), and a failure changes nothing. */
JOVIRA_API void ReviseCPTsByFindings_bn(const nodelist_bn* nodes, int updating, double degree);
/* Counts every case of the case file (or knowledge-base case file) into the tables of the listed nodes, degree times, as one undoable operation (updating must be 0); a node without a table starts from one count per cell (the base experience: a Laplace estimate); a bad row, a count past what a table entry holds (-5930) or a listed table without experience (-2474) fails and changes nothing. */
JOVIRA_API void ReviseCPTsByCaseFile_bn(stream_hv* file, const nodelist_bn* nodes, int updating, double degree);
/* The mean of -ln P(case) over the caseset's cases (over the listed nodes, all of this net, else -5792; NULL: all but constant and documentation nodes); impossible cases give infinity, or are left out and their weight put in *zero_prob_weight when given; -1 on failure, also for a caseset without a file (-5943) or without a case scored (-5945). */
JOVIRA_API double CalcMeanNegLogLikeli_bn(net_bn* net, caseset_cs* cases, const nodelist_bn* nodes, double* zero_prob_weight);

/* ---- Learners: learning tables from cases with missing values ---------- */
/* A new learner: method COUNTING_LEARNING (1), NO_LEARNING (2: no learning algorithm), EM_LEARNING (3) or GRADIENT_DESCENT_LEARNING (4); NULL on failure. */
JOVIRA_API learner_bn* NewLearner_bn(int method, const char* options, environ_hv* env);
/* Frees a learner (and a generator it was given as private); NULL does nothing. */
JOVIRA_API void DeleteLearner_bn(learner_bn* learner);
/* The generator EM and gradient ascent start tables with; is_private makes the learner delete it when deleted or given another. */
JOVIRA_API void SetLearnerRandomGen_bn(learner_bn* learner, randgen_hv* rand, int is_private);
/* Sets the relative improvement below which EM and gradient ascent stop (-1 only asks); returns the previous one, -1 on failure. */
JOVIRA_API double SetLearnerMaxTol_bn(learner_bn* learner, double tol);
/* Sets the iteration limit of EM and gradient ascent (-1 only asks); returns the previous one, -1 on failure. */
JOVIRA_API int SetLearnerMaxIters_bn(learner_bn* learner, int max_iters);
/* Learns the tables of the listed nodes from the caseset, each case counting degree times; 1 for counting, the steps (or minus the last improvement; 0 with an iteration limit of 0, nothing changed) for EM and gradient ascent, the undefined value on failure, which changes nothing (-5943 for a caseset without a file or, for EM and gradient ascent, without cases; -5930 for a case count past what a table entry holds; -5960 for a list without a node to learn; -5961 for EM and gradient ascent when every node has a finding; -2474 when a listed table has no experience; for EM and gradient ascent, any error reading the cases); gradient ascent leaves the experience the data supports, as EM does. */
JOVIRA_API double LearnCPTs_bn(learner_bn* learner, const nodelist_bn* nodes, caseset_cs* cases, double degree);

/* ---- Database functions (no database connectivity on this system) ------- */
/* Checks the connection string and options ("pooling", "no_pooling" or NULL), then reports error -2667; always NULL. */
JOVIRA_API dbmgr_cs* NewDBManager_cs(const char* connect_str, const char* options, environ_hv* env);
/* NULL does nothing; anything else is no manager (error -5244) and is not freed. */
JOVIRA_API void DeleteDBManager_cs(dbmgr_cs* dbmgr);
/* Checks its arguments (no manager can exist, so a non-NULL one gives -5244); runs nothing. */
JOVIRA_API void ExecuteDBSql_cs(dbmgr_cs* dbmgr, const char* sql_cmnd, const char* options);
/* Checks its arguments (the manager before the node list); adds no case. */
JOVIRA_API void AddDBCasesToCaseset_cs(caseset_cs* cases, dbmgr_cs* dbmgr, const nodelist_bn* nodes, const char* column_names, const char* tables, const char* condition, double degree, const char* options);
/* Checks its arguments; writes nothing. */
JOVIRA_API void InsertFindingsIntoDB_bn(dbmgr_cs* dbmgr, const nodelist_bn* nodes, const char* column_names, const char* tables, const char* options);
/* Checks its arguments; adds no node. */
JOVIRA_API void AddNodesFromDB_bn(dbmgr_cs* dbmgr, net_bn* net, const char* column_names, const char* tables, const char* condition, const char* options);

/* ---- Net testers --------------------------------------------------------- */
/* A tester of how well the net predicts test_nodes from the other values of cases (unobsv_nodes are never entered; tests must be -1). */
JOVIRA_API tester_bn* NewNetTester_bn(nodelist_bn* test_nodes, nodelist_bn* unobsv_nodes, int tests);
/* Frees a tester; NULL does nothing. */
JOVIRA_API void DeleteNetTester_bn(tester_bn* test);
/* Runs the cases of the caseset's file through the net and adds them to the tester's sums (the net's findings are put back). */
JOVIRA_API void TestWithCaseset_bn(tester_bn* test, caseset_cs* cases);
/* Weighted share of the scored cases whose most probable state was not the actual one.  The undefined value on failure, and when no case scored the node. */
JOVIRA_API double GetTestErrorRate_bn(tester_bn* test, node_bn* node);
/* Mean logarithmic loss, -ln(belief in the actual state); infinity once a case had belief 0 in it.  The undefined value on failure, and when no case scored the node. */
JOVIRA_API double GetTestLogLoss_bn(tester_bn* test, node_bn* node);
/* Mean quadratic (Brier) loss, 1 - 2p + sum of squared beliefs.  The undefined value on failure, and when no case scored the node. */
JOVIRA_API double GetTestQuadraticLoss_bn(tester_bn* test, node_bn* node);
/* Mean absolute error of the expected value of a discretized continuous node against the case values.  The undefined value on failure, and when no case had a real value for the node. */
JOVIRA_API double GetTestRealError_bn(tester_bn* test, node_bn* node);
/* Root mean square error of the expected value of a discretized continuous node against the case values.  The undefined value on failure, and when no case had a real value for the node. */
JOVIRA_API double GetTestRMSError_bn(tester_bn* test, node_bn* node);
/* Mean relative error |error / actual| of a discretized continuous node; infinity once an actual value of 0 was missed.  The undefined value on failure, and when no case had a real value for the node. */
JOVIRA_API double GetTestRelativeError_bn(tester_bn* test, node_bn* node);
/* Weight of the cases whose actual state was actual_state and most probable state predicted_state.  The undefined value on failure. */
JOVIRA_API double GetTestConfusion_bn(tester_bn* test, node_bn* node, state_bn predicted_state, state_bn actual_state);
/* One-state-against-the-rest score by name over the cutoff points (ROC rates, "Gini_score", "area_under_ROC", ...);
   NULL on failure, num_points and points then left as given. */
JOVIRA_API const double* GetTestBinaryScore_bn(tester_bn* test, const char* score, node_bn* node, state_bn positive_state, int* num_points, const double** points, double granularity);

/* ---- Visual nodes -------------------------------------------------------- */
/* The centre of the node's drawing into x and y (either may be NULL); 0 and 0 when it has none, the undefined value on failure; vis must be NULL. */
JOVIRA_API void GetNodeVisPosition_bn(const node_bn* node, void* vis, double* x, double* y);
/* Moves the node's drawing (made when missing) so that its centre is at (x, y), truncated to whole units, then shifted as little as keeps its box inside the largest drawing (the drawing grows to hold it), so (0, 0) gives a centre of half its width and height (undoable); vis must be NULL. */
JOVIRA_API void SetNodeVisPosition_bn(node_bn* node, void* vis, double x, double y);
/* The node's display style word ("Default", "Absent", "Shape", "LabeledBox", "BeliefBars", "BeliefLine", "Meter", or "None").  "error" on failure. */
JOVIRA_API const char* GetNodeVisStyle_bn(node_bn* node, void* vis);
/* Sets the node's display style by the style word its text begins with (undoable); NULL or "None" change nothing. */
JOVIRA_API void SetNodeVisStyle_bn(node_bn* node, void* vis, const char* style);

/* ---- Transforms ---------------------------------------------------------- */
/* Reverses the link from parent to child, giving both nodes new tables that keep the joint distribution (undoable). */
JOVIRA_API void ReverseLink_bn(node_bn* parent, node_bn* child);
/* The most probable configuration of the states of nodes (the net's whole list, in its order) given the findings; nth must be 0. */
JOVIRA_API void MostProbableConfig_bn(const nodelist_bn* nodes, state_bn* config, int nth);
/* The same, with *num_entries (when given) the length of config on entry, -1 on failure and the number of nodes on success. */
JOVIRA_API void MostProbableConfig2_bn(const nodelist_bn* nodes, state_bn* config, int* num_entries, int nth);
/* Fills the setting with the most probable configuration of its nodes; net is not examined; nth must be 0. */
JOVIRA_API void MostProbableSetting_bn(net_bn* net, setting_bn* setting, int nth);
/* Removes the listed nodes keeping what the net says about the rest (findings folded in, decisions resolved), as one undo step; the list is emptied.  A failure changes nothing (the list kept).  A NULL list does nothing and leaves no report. */
JOVIRA_API void AbsorbNodes_bn(nodelist_bn* nodes);
/* Gives each decision node of the list's net its optimal policy and the net its expected utility (one utility node; nothing else changes). */
JOVIRA_API void OptimizeDecisions_bn(nodelist_bn* nodes);
/* A new net: the time-delay net unrolled along dimension dimn up to result_time, the first burn_time absorbed away; options must be empty or NULL. */
JOVIRA_API net_bn* ExpandNet_bn(net_bn* net, int dimn, double result_time, double burn_time, const char* options);
/* The node of an expanded net standing for name at *time (which becomes the end of its validity), or NULL. */
JOVIRA_API node_bn* GetNodeAtTime_bn(net_bn* net, const char* name, double* time);

/* ---- Sensitivity to findings ----------------------------------------------- */
typedef struct Sensv1_bn sensv_bn;
/* Measures a sensitivity object keeps (any combination). */
enum { BELIEF_SENSV = 0x1, ENTROPY_SENSV = 0x2, REAL_SENSV = 0x4, NODEVAR_SENSV = 0x8, RATIO_SENSV = 0x10,
       VARIANCE_SENSV = 0x100, RANGE_SENSV = 0x200 };
/* A sensitivity object measuring what findings at the listed nodes would tell about node (the measures of what). */
JOVIRA_API sensv_bn* NewSensvToFinding_bn(const node_bn* node, const nodelist_bn* nodes, int what);
/* Frees a sensitivity object; NULL does nothing. */
JOVIRA_API void DeleteSensvToFinding_bn(sensv_bn* s);
/* Mutual information in bits between the target and a listed node (the target's entropy for the target itself).  -1 on failure. */
JOVIRA_API double GetMutualInfo_bn(sensv_bn* s, const node_bn* node);
/* Expected reduction of the target's real-value variance by a finding at a listed node (its variance for the target).  -1 on failure. */
JOVIRA_API double GetVarianceOfReal_bn(sensv_bn* s, const node_bn* node);

#ifdef __cplusplus
}
#endif

#endif /* JOVIRA_H */
