// Helpers of the cipher and hash tests: hexadecimal texts, seeded random
// bytes, and OpenSSL's libcrypto as the reference the results are checked
// against (the tests link it; the library never does).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

inline Bytes Hex(const std::string& text) {
    Bytes out;
    int half = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else continue;   // blanks between groups
        if (half < 0) half = v;
        else {
            out.push_back((unsigned char)(half * 16 + v));
            half = -1;
        }
    }
    return out;
}

inline std::string ToHex(const unsigned char* p, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}
inline std::string ToHex(const Bytes& b) { return ToHex(b.data(), b.size()); }

inline Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline Bytes RandomBytes(std::mt19937& gen, size_t n) {
    Bytes b(n);
    for (auto& c : b) c = (unsigned char)(gen() & 0xFF);
    return b;
}
