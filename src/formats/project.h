// Projects: files of the project kind that gather nets stored in files of
// their own.
//
// Two models share the file kind.  A net project (JovaProject) is a named
// list of open nets: its file names each net's file, reading it opens every
// net, and deleting the project closes them.  A project core
// (ProjectCore_hv) is a named project with typed parts, each naming a file by
// a path relative to the project file and by an absolute path; reading its
// file checks and repairs those paths without opening the nets.
//
// Both writers replace their file through the text layer's atomic
// replacement, so a failed write leaves the old file whole.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/strin.h"

struct rept_hv;
class FileStr;
struct ParseControl;
class Parser_hv;
class Vnet_hv;
struct Bnet_bn;
struct Enviro_hv;
struct FileSpec_hv;

inline constexpr uint16_t JOVA_PROJECT_TAG = 38071;
inline constexpr uint16_t PROJECT_CORE_TAG = 38072;
inline constexpr uint16_t PROJECT_BUILDING_TAG = 38275;   // while being built
inline constexpr int PROJECT_NAME_MAX = 30;

// ---- Net projects --------------------------------------------------------------

class JovaProject {
public:
    uint16_t tag = PROJECT_BUILDING_TAG;
    char name[PROJECT_NAME_MAX + 1] = {0};
    strin_hv filePath;                 // read from, or last written to
    Enviro_hv* env = nullptr;
    std::vector<Bnet_bn*> nets;        // owned

    // A new empty net project; the name must be legal.
    explicit JovaProject(const char* name);
    // Takes the project out of each of its nets' project lists, then closes
    // and frees the nets.
    ~JovaProject();
    JovaProject(const JovaProject&) = delete;
    JovaProject& operator=(const JovaProject&) = delete;

    // Writes the project file; the okay report (null) or an error report
    // (-2887 opening, -2888 writing).  A project named "Untitled" first takes
    // the legal form of the file's base name.
    rept_hv* writeToFile(FileSpec_hv& stream);
    // Appends the project block.
    void writeToString(FileStr& text);
    // Adds the net to the project and the project to the net's list.
    void addNet(Bnet_bn& net);
};

// Reads a net project file; the new project (the caller's), or null with the
// report pending.  `flag` is not consulted.
JovaProject* ReadProject_to_write(FileSpec_hv& stream, int flag);
// Adds the net to the current net project: -2884 without one, -2885 when the
// net is in it already, -2886 when it is in another net project.
rept_hv* AddNetToProject(Bnet_bn* net);
rept_hv* AddNetToProject(Vnet_hv* vnet);
// Asks on the console for the name of a new net project and makes it; the
// project (the caller's), or null when cancelled.
JovaProject* NewProject(Vnet_hv* vnet);
JovaProject* GetProject_Jova();
JovaProject* GetProject_Jova(const Bnet_bn* net);
JovaProject* GetProject_Jova(const Vnet_hv* vnet);
void SetProject(JovaProject* project);

// ---- Project cores -------------------------------------------------------------

class ProjectCore_hv;

class ProjectPart_hv {
public:
    char name[PROJECT_NAME_MAX + 1] = {0};
    ProjectCore_hv* project = nullptr;
    strin_hv relPath;
    strin_hv absPath;
    bool required = true;
    std::vector<void*> users;   // null stands for the project file itself

    // A part with an empty name and `path` (may be null) as its absolute path,
    // added to `project` for `user`.
    ProjectPart_hv(ProjectCore_hv* project, const char* path, void* user);
    virtual ~ProjectPart_hv();
    ProjectPart_hv(const ProjectPart_hv&) = delete;
    ProjectPart_hv& operator=(const ProjectPart_hv&) = delete;

    virtual const char* getTypeName() const = 0;
    virtual void* getObj() const = 0;
    // Appends the fields particular to the kind of part.
    virtual void writeToFile(FileStr& text) = 0;

    // Appends the part block, first filling an empty path from the other.
    void writeCoreToFile(FileStr& text);
    int addRef(void* user);
    // True when no user is left (also when `user` was not among them and
    // the list is empty).
    bool removeRef(void* user);
    // The name, or when a part of the project has it already, the name with
    // "_" and the lowest free number (shortened first so that it fits).
    virtual void setName(const char* name);
    // Reads one part block, then verifies the part's file.
    void parse(Parser_hv& parser);
    // Checks and repairs the paths; success, the no-action report when a
    // file that is not required is missing, or an error (-3698).
    rept_hv* verifyFileExists();
};

class BnetProjectPart_hv : public ProjectPart_hv {
public:
    Bnet_bn* net = nullptr;

    BnetProjectPart_hv(ProjectCore_hv* project, const char* path, void* user)
        : ProjectPart_hv(project, path, user) {}
    // A part for an open net, named after it, with the net's file as its
    // absolute path.  A net without a file is first saved as the user chooses;
    // when it still has none the part has no path.
    BnetProjectPart_hv(ProjectCore_hv* project, Bnet_bn* net, void* user);

    const char* getTypeName() const override { return "BNet"; }
    void* getObj() const override { return net; }
    void writeToFile(FileStr&) override {}
    void setName(const char* name) override;
};

class ProjectCore_hv {
public:
    uint16_t tag = PROJECT_CORE_TAG;
    char name[PROJECT_NAME_MAX + 1] = {0};
    strin_hv filePath;
    std::vector<ProjectPart_hv*> parts;   // owned

    explicit ProjectCore_hv(const char* name);
    ~ProjectCore_hv();
    ProjectCore_hv(const ProjectCore_hv&) = delete;
    ProjectCore_hv& operator=(const ProjectCore_hv&) = delete;

    // Writes the project file (every part); the okay report or an error
    // report (-2887, -2888).
    rept_hv* writeToFile(FileSpec_hv& stream);
    rept_hv* writeToString(FileStr& text);
    ProjectPart_hv* addPart(ProjectPart_hv* part, void* user);
    void releasePart(ProjectPart_hv* part, void* user);
    ProjectPart_hv* getPartNamed(const char* name, const char* type) const;
    ProjectPart_hv* getPartForObj(const void* object) const;
};

// Reads a project core file; the new project (the caller's), or null with the
// report pending.  `flag` is not consulted.
ProjectCore_hv* ReadProject(FileSpec_hv& stream, int flag);
// -2884 without a current project core; otherwise the net (nothing is added).
Bnet_bn* AddNetToProjectCore(Vnet_hv* vnet);
ProjectCore_hv* NewProjectCore(Vnet_hv* vnet);
ProjectCore_hv* GetProject_hv();
ProjectCore_hv* GetProject_hv(const Bnet_bn* net);
ProjectCore_hv* GetProject_hv(const Vnet_hv* vnet);
void SetProject(ProjectCore_hv* project);

// The character classes and comments of project files.
const ParseControl& ProjectParseControl_hv();
