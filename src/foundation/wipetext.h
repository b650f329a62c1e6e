// Texts that hold secrets (the serialized net an encrypted file protects):
// every buffer such a text lets go, the smaller ones it leaves behind while
// it grows as well as its last, is zeroed before it is freed.
//
// The mark is kept apart from the text, in a list of the calling thread, so
// that strin_hv keeps the three-pointer layout it shares with vect3_hv.  A
// text is marked for as long as a WipingText_hv made for it lives, on the
// thread that made it.
#pragma once
#include <cstddef>

class strin_hv;

class WipingText_hv {
public:
    // Marks `text` when `on` (else does nothing).
    WipingText_hv(strin_hv& text, bool on = true);
    // Wipes the text's whole buffer, when the text still lives, and unmarks it.
    ~WipingText_hv();
    WipingText_hv(const WipingText_hv&) = delete;
    WipingText_hv& operator=(const WipingText_hv&) = delete;

private:
    strin_hv* text_;
};

// Whether `text` is marked on this thread.
bool IsWipingText_hv(const strin_hv& text);

// Called with every buffer a text lets go, after it was wiped when the text
// is marked, just before it is freed, and with the copies of a UTF-16 text
// argument (core/ApiCheck.h) after they were wiped; null (the default) calls
// nothing.  Tests watch the buffers through it.
extern void (*TextBufferFreedHook_hv)(const char* buffer, size_t room);
