// Program settings: named text values that steer a few behaviours of the
// library.  Each typed accessor takes the caller's default, which an absent
// setting yields.  Start-up makes the settings table empty; settings are
// supplied through AddProgramSetting into a second table that is searched
// first.
#pragma once

class HashTable_hv;
class strin_hv;

// The settings table (made empty by ReadProgramSettings_hv at start-up) and
// the table of added settings (made by the first AddProgramSetting).  Both
// own their keys and values; both are freed by the close.
extern HashTable_hv* ProgramSettings_hv;
extern HashTable_hv* ProgramSettingsNew_hv;

// Frees any settings table and makes a new empty one (left absent when it
// can't be made).
void ReadProgramSettings_hv();
// Frees both settings tables.
void FreeProgramSettings_hv();

// The setting's text, or null when absent or when there is no settings table.
// An added setting is copied into `text` and that copy is returned (a UTF-16
// value keeps a two-byte terminator).
const char* GetProgramSetting_hv(const char* name, strin_hv& text);
// The setting's text, or `dflt` when absent.
const char* ProgSettingStr_hv(const char* name, const char* dflt, strin_hv& text);
// The setting as a decimal integer (its leading digits), or `dflt` when absent.
int ProgSettingNum_hv(const char* name, int dflt);
// The setting as a number, or `dflt` when absent, undefined or unreadable (an
// unreadable one also leaves an error naming the setting).
double ProgSettingNum_hv(const char* name, double dflt);
// False when absent; true when empty; false when it begins with F, f, N or n
// or is exactly "0"; true otherwise.
bool GetBoolProgramSetting_hv(const char* name);
bool ProgSettingBool_hv(const char* name, bool dflt);
// Enters a copy of `name` with a copy of `value`, replacing an entry of that
// name.  `extra` is not used.
void AddProgramSetting(const char* name, const strin_hv& value, void* extra);
void AddProgramSetting(const char* name, const char* value, void* extra);
