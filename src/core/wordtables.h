// Word tables of the client kinds that bind the library in another language:
// C++, Java, Python, and COM with its kin (C#, Visual Basic, .NET).  Each is a
// constant array of (word, translation) pairs searched in order; an empty
// translation means the table has no word of its own for that key.
#pragma once

struct ClientWordPair_hv {
    const char* word;
    const char* trans;
};

inline constexpr int CPP_TABLE_PAIRS = 17;
inline constexpr int JAVA_TABLE_PAIRS = 246;
inline constexpr int PYTHON_TABLE_PAIRS = 281;
inline constexpr int COM_TABLE_PAIRS = 282;

extern const ClientWordPair_hv CPP_table[CPP_TABLE_PAIRS];
extern const ClientWordPair_hv JAVA_table[JAVA_TABLE_PAIRS];
extern const ClientWordPair_hv PYTHON_table[PYTHON_TABLE_PAIRS];
extern const ClientWordPair_hv COM_table[COM_TABLE_PAIRS];
