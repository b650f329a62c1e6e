# The order of the library's layers, lowest first: the one place the build
# writes it (CheckLayers.cmake checks every include of src/ against it).
# Folders on one line form one layer and may include each other.  The README's
# section for maintainers writes the same list; the layers test compares them.
set(JOVIRA_LAYERS
  "core foundation textio"   # the base: runtime core, foundation, text I/O
  "crypto"                   # password keys and ciphers of net files
  "tables model"             # tables and the net model: a table's dimensions are its node list
  "editing"                  # edits of nets and nodes, their checks and undo records
  "inference"                # junction trees, propagation, findings
  "equations"                # expressions, equations and the tables made from them
  "cases"                    # case files, casesets, sampling
  "analyses"                 # sensitivity, statistics, random nets
  "learning"                 # learning tables and structure from cases
  "visual"                   # the drawing of nets
  "testing"                  # tests of nets against cases, and reports
  "formats"                  # net files read and written
)

