// Argument checks shared by the exported functions of cases, casesets and
// the database manager.
#pragma once

// Whether an options text counts as empty: null, "", or a UTF-16 text that
// holds no character.
bool OptionsEmpty_hv(const char* options);
// At checking level 4, a non-empty options text is refused with `number`
// ("argument 'options' must be empty or null ...").
void CheckOptionsEmpty_hv(const char* options, int level, int number);

inline constexpr const char OptionsArgPrefix_hv[] = "in argument 'options', ";
