// Casesets: a body of cases that lives in one case data file, with the
// weight its cases count with, and once derived the in-memory list of its
// cases; the layout of a text case file (heading, columns, the position and
// ID of every case) learned once and kept, so that a case can be read by its
// number without reading the file again.  Also turning node lists' case
// slots into findings.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "model/caserecord.h"
#include "cases/casefile.h"

class Cases;
class InChannel_hv;
struct FileSpec_hv;
struct Mutex_hv;

inline constexpr uint16_t CASESET_TAG_hv = 38058;

// What is known of the layout of a text case file; -1 (or undefined) while
// not yet read.
struct CaseFileInfo_hv {
    bool3 hasHeading = -1;        // -1 lets the heading reader decide
    int numCols = -1;             // -1 while the heading has not been read
    BndList_bn columns;           // one entry per column; null for a column naming no node of the net
    int idnumCol = -1;            // the "IDnum" column, -1 for none
    int numcasesCol = -1;         // the "NumCases" column, -1 for none
    int numCases = -1;            // -1 while the case positions have not been counted
    bool posnsDefined = false;    // whether casePosns holds the counted positions
    std::vector<int64_t> casePosns;   // the start of each case's line
    bool idsDefined = false;      // whether caseIDs holds the counted IDs
    std::vector<int64_t> caseIDs;     // each case's ID (-1 for none), kept only with an ID column

    // Reads the heading through the channel (rewound first), adding nothing
    // to the net under DONT_ADD_NEW; `unmatched` as for ReadCaseFileHeading.
    void readColInfo(InChannel_hv& chan, Bnet_bn* net, AddCaseNewEN policy, char** unmatched);
    // Counts the case positions (and IDs, with an ID column) from the
    // channel's position, which is just after the heading.  Stops early, with
    // what was counted, when the thread runs out of memory or is halting.
    void readCasePosns(InChannel_hv& chan);
    // The layout of a file of one case over these columns.
    void setToSingleCase(int numColumns, const BndList_bn& cols);
};

// A text case file: its stream and, once needed, its layout.
struct CaseTextFile {
    std::unique_ptr<FileSpec_hv> file;
    std::unique_ptr<CaseFileInfo_hv> info;

    explicit CaseTextFile(FileSpec_hv* stream);   // takes the stream over
    ~CaseTextFile();
    const char* getFileName() const;
    // Fills the layout from the channel, open on the file, reading only what
    // is still undetermined; returns it.
    CaseFileInfo_hv* readAndFillInfo(InChannel_hv& chan, Bnet_bn* net, char** unmatched);
};

// A caseset.  It holds at most one source file, held as a plain stream, as a
// text case file, or both (after setToSingleCase).
struct Caseset {
    uint16_t tag;                 // 38275 while built, 38058 when built, 38276 once deleted
    char* name = nullptr;         // owned; may be null
    Mutex_hv* mutex = nullptr;    // owned, recursive
    std::vector<std::unique_ptr<FileSpec_hv>> streams;       // parallel to textFiles and weights
    std::vector<std::unique_ptr<CaseTextFile>> textFiles;
    std::vector<double> weights;
    BndList_bn nodes;             // the nodes of the derived cases (not owned)
    Bnet_bn* net = nullptr;       // the net of the derived cases (not owned)
    std::unique_ptr<Cases> cases; // the derived cases; none until derive

    // A caseset without sources; takes the name over (new[], may be null).
    explicit Caseset(char* name);
    // A caseset of one source held as a stream (taken over), with its weight.
    Caseset(char* name, FileSpec_hv* stream, double weight);
    ~Caseset();
    Caseset(const Caseset&) = delete;
    Caseset& operator=(const Caseset&) = delete;

    int numSources() const { return (int)weights.size(); }
    // Add the one source (the stream taken over; on error it is deleted).  A
    // caseset that has a source refuses a second: -3368 (text file) or -2670;
    // a weight that is no count a table entry holds (below 0, NaN, at or past
    // the float infinity) is refused with -5942.
    int addCasesTextFile(FileSpec_hv* stream, double weight);
    int addCasesFile(FileSpec_hv* stream, double weight);
    // Replace the stream or text file of a source (taken over, may be null).
    void setCasesFile(int index, FileSpec_hv* stream);
    void setCasesTextFile(int index, FileSpec_hv* stream);
    // A source's stream, the text file's preferred (or the plain stream's);
    // the weight through `weight`.  Null, and no weight, outside the sources.
    FileSpec_hv* getFileFavorText(int index, double* weight) const;
    FileSpec_hv* getFileFavorDB(int index, double* weight) const;
    const char* getFileName(int index) const;
    // The layout of a source's text file: as known (null when none), or
    // filled from the channel (the text file must exist).
    CaseFileInfo_hv* getFileInfo(int index) const;
    CaseFileInfo_hv* getFileInfo(int index, InChannel_hv& chan, Bnet_bn* net, char** unmatched);
    // Whether the caseset consists of exactly this one file.
    bool isForFile(const FileSpec_hv& stream) const;
    void setToSingleCase(int numColumns, const BndList_bn& cols);
    // Appends the contents of the file to the destination.
    void write(FileSpec_hv& dest);
    // Builds the in-memory cases over the nodes from the file; passes on the
    // failure of reading them (the cases read before it stay).
    rept_hv* derive(const BndList_bn& nodes, Bnet_bn* net);
};

// The kind of data source by the path's extension (any case): 1 text case
// file ("cas", "uvf", "csv", "tsv", "tab", "txt"), 2 knowledge-base case file
// ("kbc"), 3 database ("mdb", "accdb"), 4 spreadsheet ("xls", "xlsx"), 0 any
// other (still read as text where a case file is expected).
int GetDataSourceOfFile(const FileSpec_hv& stream);
// A new caseset holding the stream (taken over) with the weight; a database
// or spreadsheet fails with -2751 and the stream is deleted.
Caseset* NewCasesetFromFile(FileSpec_hv* stream, const BndList_bn& nodes, double weight);
[[noreturn]] void NewCasesetFromDatabase(FileSpec_hv& stream, const BndList_bn& nodes, double weight);
// A database or spreadsheet source (kind 3 or 4) is refused with the error
// of connecting to a database (-2751), wherever a case source is taken.
void RefuseDatabaseSource(const FileSpec_hv& stream);

// Registers casesets with the frame (their live set and mutex).
void RegisterCasesetKind_hv();
// Lets a net delete the caseset it owns.
void RegisterNetCasesetHooks_hv();

// Makes each node's case slot (state39, value39) its finding; anyFinding
// tells whether a slot held a value, anyChanged whether a finding changed.
void Case39ToFindings(const BndList_bn& nodes, bool skipConstants, bool* anyFinding, bool* anyChanged);
