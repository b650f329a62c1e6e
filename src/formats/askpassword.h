// Asking on the console for the password that encrypts a net when it is saved.
#pragma once

struct Bnet_bn;

// Asks for the password that will encrypt the net when saved: a strong key
// is made from the answer and becomes the net's password (undoable); an
// empty answer removes it.  Without user input, or when cancelled, the net
// keeps the password it has.  The second argument is not read yet.
// Least form: no confirmation question and no choice of key kind.
void AskSetBnetPassword(Bnet_bn& net, bool);
