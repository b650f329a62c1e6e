// Case data files: a heading line naming the columns (an optional ID column,
// an optional frequency column, then one column per node) and one line per
// case.  The writer composes the header and rows; the reader finds the
// heading past stamps and comments, maps its columns to nodes (adding nodes
// when asked) and reads one row at a time into a case record, with policies
// for values that name nothing the net holds.
#pragma once
#include <cstdint>

#include "model/caserecord.h"
#include "core/questions.h"
#include "foundation/vect.h"

class FileStr;
class InChannel_hv;
struct RandGen_hv;
class Userwait_hv;
struct Enviro_hv;
struct FileSpec_hv;
struct coord_hv;

// ---- Settings ---------------------------------------------------------------

// The character written between the fields of a line (tab, blank or comma).
extern int CaseFileDelimitChar;
// Write the stamp line and the creation line before the heading.
extern bool Put_case_file_header_pref;
// Write a blank before the ID column's title.
extern bool Put_space_before_IDnum_heading_pref;
// How a known state is written: 0 name, 1 title, 2 level, 3 '#' and index.
extern int Case_file_print_name_title_level_index_pref;
// Write likelihood, interval and Gaussian values in their text form.
extern bool Case_file_put_likelihoods_pref;
// Read likelihood and interval forms (else they are missing values).
extern bool Case_file_read_likelihoods_pref;
// A quoted field always names a state.
extern bool Case_file_quoted_is_always_state_label_pref;
// A heading column titled Age[3] or Age(3) names node Age.
extern bool Case_file_accepts_indexed_nodes_pref;
// Where nodes added from a case file's heading go, and how far apart.
extern double Added_nodes_posn_of_first_pref[2];
extern double Added_nodes_spacing_offset_pref[2];

// ---- Writer -------------------------------------------------------------------

// Whether a row may carry `freq` as its frequency: one the reader takes back
// (0 or more, a number, below the library's infinity).  Numbers are written
// with as many digits as reading them back to the same double needs.
bool FrequencyWritable(double freq);

// Appends the stamp and creation comment (when Put_case_file_header_pref is
// set; the creation line only with an environment) and the heading line.
void MakeCaseFileHeader(FileStr& text, const Enviro_hv* env, const BndList_bn& nodes, bool putIDnum,
                        bool putNumCases);
// Opens the stream for writing from scratch and writes the header; the
// stream stays open for rows.
void StartCaseFile(FileSpec_hv& file, const BndList_bn& nodes, bool putIDnum, bool putNumCases, bool* wasOpen);
// One row from a case record: its ID when 0 or more, its frequency when
// asked, then a field per node.
void WriteCase(const icase_bn& cs, FileStr& text, bool putFreq);
// One row from the nodes' findings: the ID when 0 or more, the frequency
// when given; then fields for the columns, skipping one leading entry for
// each of those two written.
void SaveCase(const BndList_bn& columns, FileStr& text, long long IDnum, const double* freq);
// One row from the nodes' case slots (state39, value39); no null entries.
void SaveCase39(const BndList_bn& nodes, FileStr& text, long long IDnum, const double* freq);
// As SaveCase39, each node field missing with probability probMissing (one
// draw from gen per non-null node); null entries are missing.
void SaveCase39Missing(const BndList_bn& nodes, FileStr& text, long long IDnum, const double* freq,
                       double probMissing, RandGen_hv& gen);

// ---- Reader -------------------------------------------------------------------

// What the reader does with names, states and values the net lacks.
enum AddCaseNewEN {
    REPORT_NEW = 0,          // an error
    DONT_ADD_NEW = 1,        // skip, with a notice
    ASK_SKIP_NEW = 2,        // ask whether to skip or halt
    QUERY_ADD_NEW = 3,       // ask; adding allowed
    PRINT_AND_ADD_NEW = 4,   // add, with a notice
    QUIETLY_ADD_NEW = 5      // add silently
};

// How the fields of one heading or row are told apart.
struct CaseFileControl {
    bool blankSeparates = true;   // false for csv, tsv, data, test and all files
    bool lastColumn = false;      // the last column of a row is being read
};
// Whether blanks separate fields in the file named `path`.
bool BlanksSeparateIn(const char* path);

// The stream's input channel, made on first use (checking the file's
// encoding and kind when the stream was not open).
InChannel_hv* OpenCaseFileChan(FileSpec_hv& file, bool forWriting);
// The stream's has-heading answer (-1 unknown, which reads a heading).
bool3 DoesCaseFileHaveHeading(const FileSpec_hv& file);

// Reads the heading into the column nodes (null for the ID column, the
// frequency column and columns naming no node) and the two special column
// indexes (-1 when absent).  `unmatchedNames` (may be null) gets a new[]
// text listing the names that matched no node, or null.
void ReadCaseFileHeading(InChannel_hv& chan, bool3 hasHeading, Bnet_bn* net, BndList_bn& columns, int* idnumCol,
                         int* numcasesCol, AddCaseNewEN addNodes, char** unmatchedNames, const coord_hv* firstPosn);
void ReadCaseFileHeading(FileSpec_hv& file, Bnet_bn* net, BndList_bn& columns, int* idnumCol, int* numcasesCol,
                         AddCaseNewEN addNodes, char** unmatchedNames, const coord_hv* firstPosn);

// Moves the placement point of nodes added from a heading to the next
// place: down by the spacing, and to the next column (back at `startY`)
// past 700.
void NextAddedNodePlace(double place[2], double startY);

// The most states a node may get from the values of case data (a state
// index #k, new labels, new levels): as many as its table, its children's
// tables and its per-state vectors can take in the memory left under the
// limit.  Asked before any state is made, so that an index such as
// #38888888 is refused at once instead of being built.
double MostStatesFromData(const Bnode_bn& nd);

// Reads the next row into the case.  `columnToValue` maps a column to the
// case's value index (null: the same index).  `rowPosn` (may be null) gets
// the byte position of the row's first character; the case's rowIndex gets
// its line number when the channel knows it without counting lines (read in
// order from the start, or on from a saved position), else -1.  The line
// buffer is the caller's, reused between rows.
// Returns 0 (read), -1 (read, a value skipped by policy), -2 (read, but a
// value could not be read: its error is pending and the value left out),
// -3 (bad row), -4 (halted) or -13 (no more rows).  Only a reader of
// findings takes a -2 row; a learner or tester refuses the file, so that an
// error never stands beside what the rest of the file taught.
int ReadCase(icase_bn& cs, InChannel_hv& chan, const BndList_bn& columns, const vect_hv<int>* columnToValue,
             int idnumCol, int numcasesCol, long long* rowPosn, AddCaseNewEN& statePolicy,
             AddCaseNewEN& rangePolicy, strin_hv& lineBuffer);

// Reads lines until one holds data outside comments ("//" and '|' end a
// line, "/*" to "*/" may span lines; blanks are skipped).  Returns the first
// data character in `line`, with the line's start in *lineStart (and its
// number in *lineNum, when given: from the channel's line table when reading
// in order from the start, or from its known line start; 0 for a line at a
// position the channel knows nothing of, whose number is not counted), or null
// at the end of the input.  A UTF-8 byte-order mark at the start of the
// input is skipped.
const char* NextDataLine(InChannel_hv& chan, strin_hv& line, int64_t* lineStart, int* lineNum);

// Reads one field at `from` into `token`; returns where the next field
// starts, or null when the line has no more fields.
const char* GetCaseFileToken(strin_hv& token, const char* from, bool* quoted, CaseFileControl& control);

// The fraction done through `fraction` (when given): the channel's share of
// the file read when total is -1, else done / total.  Never asks to stop.
bool UpdateProgressBar(Userwait_hv* wait, FileSpec_hv& file, int total, int done, double* fraction);
