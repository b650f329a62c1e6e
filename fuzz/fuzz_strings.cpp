// Feeds arbitrary bytes to the growable string and the text editors: texts
// made and appended by length and up to their NUL, texts handed over whole
// (which may be marked UTF-16), substitution, cutting and copying, the
// UTF-16 placeholder, quoted writing and report messages formatted from the
// bytes.  Every text is a heap block of its exact size, so that a read past
// its end shows.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_common.h"
#include "core/errors.h"
#include "foundation/stredit.h"
#include "foundation/strin.h"
#include "textio/FileStr.h"

namespace {

// A heap copy of exactly `n` bytes and `zeros` zero bytes after them.
std::unique_ptr<char[]> Exact(const char* p, size_t n, size_t zeros = 1) {
    std::unique_ptr<char[]> out(new char[n + zeros]);
    if (n) std::memcpy(out.get(), p, n);
    std::memset(out.get() + n, 0, zeros);
    return out;
}

// A text handed over whole: a marked one must end with a zero unit, so it
// gets three zero bytes (a zero unit whatever the parity of its length).
std::unique_ptr<char[]> Whole(const std::string& s) {
    bool marked = s.size() >= 2 && (unsigned char)s[0] == 0xFF && (unsigned char)s[1] == 0xFE;
    return Exact(s.data(), s.size(), marked ? 3 : 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Enviro_hv* env = FuzzEnv("fuzz_strings");
    if (!env || size < 2) return 0;
    // The first two bytes cut the rest into a text, a sought text and a
    // replacement.
    std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    size_t a = data[0] % (rest.size() + 1);
    size_t b = a + data[1] % (rest.size() - a + 1);
    std::string text = rest.substr(0, a), sought = rest.substr(a, b - a), repl = rest.substr(b);
    // The texts up to their first NUL, as NUL-terminated texts are.
    std::string text8 = text.c_str(), sought8 = sought.c_str(), repl8 = repl.c_str();

    try {
        // Pieces: by length and up to their NUL, as 8-bit text.
        std::unique_ptr<char[]> exactText = Exact(text.data(), text.size(), 0);
        strin_hv byLength(exactText.get(), (int)text.size());
        std::unique_ptr<char[]> nulText = Exact(text8.data(), text8.size());
        strin_hv upToNul(nulText.get());
        byLength.add(exactText.get(), (int)text.size()).add8(nulText.get()).add(upToNul);
        // Texts handed over whole.
        std::unique_ptr<char[]> whole = Whole(text8);
        byLength.add(whole.get());
        byLength.replace(sought8.empty() ? "x" : sought8.c_str(), Whole(repl8).get());
        NoUni(whole.get());
        NoUni(exactText.get(), text.size());
        char* dup = DupStr_hv(byLength);
        delete[] dup;

        // The editors, in buffers of the text's size and of some more room.
        for (size_t room : {text8.size() + 1, text8.size() + 1 + repl8.size() * 4}) {
            std::unique_ptr<char[]> buf = Exact(text8.data(), text8.size(), room - text8.size());
            SubstStrWithStr_hv(buf.get(), (int)room, sought8.c_str(), repl8.c_str());
        }
        int len = (int)(data[0] % 16) - 1;
        std::unique_ptr<char[]> cut = Whole(text8);
        ShortenStr_hv(cut.get(), len);
        std::unique_ptr<char[]> dst(new char[2 * 16 + 2]);
        CopyStrLimited_hv(dst.get(), whole.get(), len < 0 ? 0 : len);
        std::unique_ptr<char[]> cutTo(new char[1 + data[1] % 8]);
        CopyStrCut_hv(cutTo.get(), 1 + data[1] % 8, whole.get());

        // Writing quoted text: by length, and texts handed over whole.
        FileStr fs(0, 40 + data[1] % 40);
        fs.addData(exactText.get(), (int)text.size(), true);
        fs.addText(whole.get());
        fs.addText(exactText.get(), (int)text.size());
    } catch (rept_hv*) {
    }

    // A report message formatted from the bytes is 8-bit text.
    std::unique_ptr<char[]> piece = Exact(text8.data(), text8.size());
    rept_hv* r = newerrwait_hv(-2, "%s", piece.get());
    if (r) {
        ErrorMessage_hv(r);
        strin_hv out;
        PrintErrorsReport(out, env);
    }
    ClearErrors_ihv(*env, 6, false);
    return 0;
}
