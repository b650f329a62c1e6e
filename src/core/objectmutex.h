// The mutexes of objects another thread may be waiting to lock when they are
// deleted (nets): never destroyed, but kept for the next such object, so a
// thread that found one before the deletion locks a live mutex and then
// finds its object gone.
#pragma once

struct Mutex_hv;

// A recursive mutex, a retired one when there is one.
Mutex_hv* CreateObjectMutex_fc();
// Keeps the mutex for the next object (NULL does nothing).  It may still be
// held: its holder lets it go as usual.
void RetireObjectMutex_fc(Mutex_hv* m);
