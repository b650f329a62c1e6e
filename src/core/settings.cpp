// Program settings: two string-keyed tables of text values.  The first is
// made empty at start-up; the second holds settings added through
// AddProgramSetting and is searched first, under JoviraCurrent_mutx.
#include "core/settings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/errors.h"
#include "core/mutex.h"
#include "foundation/HashTable.h"
#include "foundation/numparse.h"
#include "foundation/strin.h"

HashTable_hv* ProgramSettings_hv = nullptr;
HashTable_hv* ProgramSettingsNew_hv = nullptr;

static bool IsUtf16Value(const char* s) {
    return (unsigned char)s[0] == 0xFF && (unsigned char)s[1] == 0xFE;
}

// Bytes of a value without its terminator (a UTF-16 value ends at a 16-bit zero).
static size_t ValueBytes(const char* s) {
    if (!IsUtf16Value(s)) return std::strlen(s);
    size_t n = 2;
    while (s[n] || s[n + 1]) n += 2;
    return n;
}

// A new[] copy of `n` bytes followed by three zero bytes, so that an 8-bit
// and a UTF-16 value alike are ended (a UTF-16 one with a whole zero unit,
// whatever its length).
static char* CopyValue(const char* bytes, size_t n) { return NewStrCopy_hv(bytes, (long long)n); }

static HashTable_hv* NewSettingsTable(const char* name) {
    HashTable_hv* table = new HashTable_hv;
    try {
        table->init_(name, 60, true, 0.3, 3, HashString_hv, nullptr, nullptr, true, true);
    } catch (...) {
        delete table;
        throw;
    }
    return table;
}

void ReadProgramSettings_hv() {
    delete ProgramSettings_hv;
    ProgramSettings_hv = nullptr;
    try {
        ProgramSettings_hv = NewSettingsTable("ProgramSettings");
    } catch (...) {
        // Without a table every lookup yields its default.
        ProgramSettings_hv = nullptr;
    }
}

void FreeProgramSettings_hv() {
    delete ProgramSettings_hv;
    ProgramSettings_hv = nullptr;
    MutexLock_hv lock(JoviraCurrent_mutx);
    delete ProgramSettingsNew_hv;
    ProgramSettingsNew_hv = nullptr;
}

const char* GetProgramSetting_hv(const char* name, strin_hv& text) {
    if (!ProgramSettings_hv || !name) return nullptr;
    {
        MutexLock_hv lock(JoviraCurrent_mutx);
        if (ProgramSettingsNew_hv) {
            const char* value = static_cast<const char*>(ProgramSettingsNew_hv->retrieve(name));
            if (value) {
                size_t n = ValueBytes(value);
                text.clear();
                text.add(value, (int)n);
                // Two zero bytes after the text (not counted), so a UTF-16
                // value is ended as well.
                text.reserveMore(2);
                text.endText[0] = 0;
                text.endText[1] = 0;
                return text.start;
            }
        }
    }
    return static_cast<const char*>(ProgramSettings_hv->retrieve(name));
}

const char* ProgSettingStr_hv(const char* name, const char* dflt, strin_hv& text) {
    const char* value = GetProgramSetting_hv(name, text);
    return value ? value : dflt;
}

int ProgSettingNum_hv(const char* name, int dflt) {
    strin_hv text;
    const char* value = GetProgramSetting_hv(name, text);
    if (!value) return dflt;
    int saved = errno;
    long n = std::strtol(value, nullptr, 10);
    errno = saved;
    return n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : (int)n;
}

double ProgSettingNum_hv(const char* name, double dflt) {
    strin_hv text;
    const char* value = GetProgramSetting_hv(name, text);
    if (!value) return dflt;
    double x = UndefDbl_hv;
    rept_hv* rept = str_to_double_hv(&x, value);
    if (rept) {
        strin_hv old(rept->mesg ? rept->mesg : "");
        rept->setMessage(0, "In Jovira Settings configuration file, for setting %s, %s", name, old.getCStr());
        return dflt;     // an unreadable number is no answer
    }
    return x == UndefDbl_hv ? dflt : x;
}

bool GetBoolProgramSetting_hv(const char* name) {
    strin_hv text;
    const char* value = GetProgramSetting_hv(name, text);
    if (!value) return false;
    if (!value[0]) return true;
    if (std::strchr("FfNn", value[0])) return false;
    if (std::strcmp(value, "0") == 0) return false;
    return true;
}

bool ProgSettingBool_hv(const char* name, bool dflt) {
    strin_hv text;
    if (!GetProgramSetting_hv(name, text)) return dflt;
    return GetBoolProgramSetting_hv(name);
}

static void AddSettingBytes(const char* name, const char* bytes, size_t n) {
    if (!name) return;
    MutexLock_hv lock(JoviraCurrent_mutx);
    if (!ProgramSettingsNew_hv) ProgramSettingsNew_hv = NewSettingsTable("ProgramSettingsNew");
    size_t nn = std::strlen(name);
    char* key = new char[nn + 1];
    std::memcpy(key, name, nn + 1);
    char* value = CopyValue(bytes, n);
    try {
        ProgramSettingsNew_hv->enter(key, value, REPLACE_DUP_HASH);
    } catch (...) {
        delete[] key;
        delete[] value;
        throw;
    }
}

void AddProgramSetting(const char* name, const strin_hv& value, void*) {
    AddSettingBytes(name, value.data() ? value.data() : "", (size_t)value.num());
}

void AddProgramSetting(const char* name, const char* value, void*) {
    if (!value) value = "";
    AddSettingBytes(name, value, ValueBytes(value));
}
