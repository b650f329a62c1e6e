// Configuration texts, argument lists and XML tags, read with the in-memory
// tokenizer.
//
// A configuration text is a run of statements "name = value" (a value may be
// a quoted text; a name alone has the empty value), ended by ';' or by the
// line end.  An argument list is "( name = value, name, ... )", a name alone
// standing for "true".  Both go into a SymbolTable_hv.  The XML readers read
// the declaration of a document, one tag with its attributes, and the closing
// tag of the current element, whose name the parser keeps in its field
// context while the element is read.
#pragma once
#include "foundation/HashTable.h"

class Parser_CString_hv;
struct rept_hv;
class strin_hv;

// A table from names to text values that owns its keys and values (new[]
// copies).
class SymbolTable_hv : public HashTable_hv {
public:
    explicit SymbolTable_hv(int length = 31);
    // The value of `name`, or null when it is not in the table.
    const char* lookup(const char* name) const;
    // Enters copies of name and value.  With `replace`, an existing entry
    // gets the new value; otherwise it is kept.  Returns whether the name was
    // there already.
    bool enterCopies(const char* name, int nameLen, const char* value, int valueLen, bool replace);
};

// Statements until only white space and comments remain; the first error's
// report is returned (the entries read before it stay in the table).
rept_hv* ReadConfig(SymbolTable_hv& table, Parser_CString_hv& parser);
// ReadConfig over a text under the configuration rules; `name` labels
// messages.  A UTF-16 text is refused by throwing -4136.
rept_hv* ReadConfigStr(SymbolTable_hv& table, const char* text, const char* name);
// Reads the file when it exists (NoReq_rept_hv when it does not).
rept_hv* ReadConfigFile(SymbolTable_hv& table, const strin_hv& path);

// An argument list; without `required`, a text that does not begin with
// '(' is left unread and NoReq_rept_hv returned.
rept_hv* ReadArgs(Parser_CString_hv& parser, SymbolTable_hv& table, bool required);

// Reads and drops the XML declaration ("<?xml ... ?>"), if any; the '<' of
// a document without one is used up.
void ReadXMLVersion(Parser_CString_hv& parser);
// One tag: its name, and its last attribute's name and value.  True for a
// closing tag.  An opening tag sets the parser's field context to the text
// of `name` (which must stay alive while the element is read); a closing
// tag clears it.  A self-closing tag (<x/>) reads as its opening tag, and
// the next ReadElementTag or ReadClosingTag gives its close without reading.
bool ReadElementTag(Parser_CString_hv& parser, strin_hv& name, strin_hv& attrName, strin_hv& attrValue);
// The closing tag of the current element (the one named in the field
// context); anything else throws -3460.
void ReadClosingTag(Parser_CString_hv& parser, strin_hv& name);
