// AES rounds and GHASH multiplication with the processor's AES and
// carry-less multiply instructions.  Whether the processor has them is
// checked at run time; the ciphers use these only then, and their tables
// otherwise.  The tables' access pattern depends on the key and the data
// (a timing leak on a shared machine); these instructions' does not.
#pragma once

// Whether the processor has the AES instructions (with SSSE3), and the
// carry-less multiply (with SSSE3).  False where the build is not for x86.
bool CpuHasAesInstructions_hv();
bool CpuHasClmulInstructions_hv();

// One block through the AES rounds with round keys laid out as bytes,
// 16 per round (rounds + 1 of them): for decryption, the equivalent inverse
// cipher's keys.  `out` may be `in`.
void AesHwCryptBlock(const unsigned char* keys, int rounds, bool decrypt, unsigned char* out,
                     const unsigned char* in);
// Two blocks encrypted at once, their rounds interleaved.
void AesHwEncryptTwo(const unsigned char* keys, int rounds, unsigned char* out0, const unsigned char* in0,
                     unsigned char* out1, const unsigned char* in1);
// x = x * H in GHASH's field, both as the 16 bytes GCM writes them.
void GhashHwMultiply(unsigned char* x, const unsigned char* h);
// GCM over `nblocks` whole blocks: for each, the 16-byte big-endian counter
// is incremented in its last 32 bits (modulo 2^32) and encrypted (AES round
// keys as for AesHwCryptBlock), the block is XORed with it into `out` (which may be `in`), and the ciphertext
// block is absorbed into the GHASH accumulator `acc` under H.  Needs both
// instruction sets.
void GcmHwBlocks(const unsigned char* keys, int rounds, const unsigned char* h, unsigned char* counter,
                 unsigned char* acc, const unsigned char* in, unsigned char* out, long long nblocks, bool encrypt);
