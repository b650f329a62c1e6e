// The state the foreign-file readers share.
#include "core/mutex.h"
#include "formats/foreign.h"

// Holds two switches, off by default, and hands out one shared lock.
bool Read_XMLBif_creates_state_names_if_titles_not_legal_IDnames_pref = false;
bool Read_BNIF_creates_state_names_if_titles_not_legal_IDnames_pref = false;

Mutex_hv* ReadForeignFileMutex() {
    // Threads racing here still get one mutex, since static initialisation runs once.
    static Mutex_hv* m = CreateMutex_fc();
    return m;
}
