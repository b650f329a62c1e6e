// Client wording: message texts mark glossary words with ">-"; each client
// kind reads them in its own vocabulary.
#pragma once
#include <cstddef>

enum ClientTypeEN { GUI_CLIENT = 0, C_CLIENT = 1, CPP_CLIENT = 2, JAVA_CLIENT = 3,
                    PYTHON_CLIENT = 4, COM_CLIENT = 5 };

// Writes `src` into `dest` with every marked word reworded for `kind`.  The
// caller gives room for the grown text; the sized form never writes more than
// `size` bytes (the text is cut, always NUL-ended).
void ModifyMesgForClient_hv(char* dest, const char* src, int kind);
size_t ModifyMesgForClient_hv(char* dest, size_t size, const char* src, int kind);
char* TransMesg(const char* mesg, char* buf, int kind);
// The translation in the kind's own table, or null.
const char* LookupWord(const char* word, int kind);
// The client's word for one marked word; text without the marker comes back.
const char* TransWord_hv(const char* text, int kind);
