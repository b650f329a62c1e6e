// Asking on the console for the password that encrypts a net when it is saved.
#pragma once

struct Bnet_bn;

// How strongly nets are encrypted: 0 no password can be set; below 20 a
// password has at most 56 characters; 20 or more makes strong keys from
// passwords of up to 1000 characters.  Default 10.
extern int Encrypt_at_level_pref;

// The console dialogue for the net's password (`forFile`: the question is
// about the file being saved, else about the net).  An empty answer removes
// the password, the unchanged starting text keeps it, any other text makes a
// new key (asked again when the password is refused); each change is one
// undo record.  Returns true when cancelled or when passwords are
// unavailable (-2839), false otherwise.  Without user input nothing changes.
bool AskSetBnetPassword(Bnet_bn& net, bool forFile);
