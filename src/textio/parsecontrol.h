// Character classes and parse controls: the rules under which the tokenizer
// reads each family of texts, the shared tables made at start-up, the table
// of matching closing characters and the conversion of XML character
// references.
#pragma once
#include <cstdint>

class strin_hv;
struct rept_hv;

// Class bits of a character-class table entry.
enum CharPropBitsEN : uint16_t {
    END_CHAR_PROP = 1,        // ends the text (the NUL in every table)
    WHITE_CHAR_PROP = 2,      // skipped between tokens; ends a token
    QUOTE_CHAR_PROP = 4,      // a quote character of the family
    PUNC_CHAR_PROP = 16,      // read singly; ends a token
    COMMENT_CHAR_PROP = 32    // may begin a comment
};

// A character-class table: 256 entries indexed by the unsigned byte.  Made
// with new[] by its maker, who frees it with delete[].
typedef uint16_t CharProps_hv;
inline constexpr int NUM_CHAR_PROPS = 256;

struct ParseControl {
    const CharProps_hv* classes = nullptr;   // not owned
    char lineComment[2] = {0, 0};            // second 0 for a one-character opener
    int listStrictness = 0;                  // 0 lenient, 1 stray punctuation, 2 also missing commas
    int boolLeniency = 0;                    // 0 error, 1 warning + first letter, 2 first letter
    bool xmlComments = false;                // skip XML comments and ignored sections
    bool xmlEntities = false;                // convert character references in texts
};

// The character that closes a list opened by the index character.
extern char MatchingCloseChar[256];

// The six named XML entities and their characters.
inline constexpr int NUM_AMP_CODES = 6;
extern const char* const AmpCodes[NUM_AMP_CODES];
extern const char AmpCodeChars[NUM_AMP_CODES];

// Shared tables and controls, built by InitParser_hv(true), read-only after.
extern CharProps_hv* BasicCharProps;
extern CharProps_hv* ListCharProps;
extern CharProps_hv* eqnCharProps;
extern CharProps_hv* kbcCharProps;
extern ParseControl* EqnParseControl;
extern ParseControl* KBCParseControl;

// New tables (delete[] by the caller).
CharProps_hv* MakeStdCharProps_hv();
CharProps_hv* MakeXMLCharProps();
// ORs `bits` into the entry of each character of `chars`.
void AddCharProp_hv(CharProps_hv* table, const char* chars, uint16_t bits);
// Clears `bits` in every entry, then sets them on exactly the given characters.
void SetCharProp_hv(CharProps_hv* table, const char* chars, uint16_t bits);

inline bool HasCharProp_hv(const CharProps_hv* table, char c, uint16_t bits) {
    return (table[(unsigned char)c] & bits) != 0;
}

// A control over `classes` with '//' line comments and lenient booleans (a
// warning, then the first letter), as the equation, knowledge-base and
// configuration texts are read.
ParseControl SlashCommentControl(const CharProps_hv* classes, int listStrictness);

// The character classes and control of net texts (made on first use).
const struct ParseControl& NetParseControl_bn();

// Builds (true) or frees (false) the shared tables and controls.
void InitParser_hv(bool start);

// Converts XML character references ("&lt;", "&#65;") in place.  Named
// entities and decimal references become their characters; a decimal
// reference above 255 becomes its UTF-8 bytes.  A reference to 0, to a
// negative or out-of-range code point, or one that overflows is left in the
// text unchanged, and an error (-4163, installed but not shown) is returned
// for the first such reference; null when all went well.
rept_hv* ConvertAmps(strin_hv& text);
