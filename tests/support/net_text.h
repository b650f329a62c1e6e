// Helpers shared by the net-file tests and the readers' fuzz targets: a net
// written to text through a memory stream, a search for NaN in what a net
// holds, and the files of a folder with one ending.
#pragma once
#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "formats/netwrite.h"
#include "jovira.h"
#include "model/bnet.h"
#include "tables/pottable.h"

// The text WriteNet_bn gives for `net`, through a memory stream.  The
// creation line carries no date, so that two writings a second apart agree.
inline std::string WrittenNetText(Enviro_hv* env, Bnet_bn* net) {
    stream_hv* out = NewMemoryStream_hv("back.dne", env, nullptr);
    time_t (*const clock)() = StampClock_bn;
    StampClock_bn = [] { return (time_t)-1; };
    WriteNet_bn(net, out);
    StampClock_bn = clock;
    long long n = 0;
    const char* text = GetStreamContents_hv(out, &n);
    std::string written(text ? text : "", text ? (size_t)n : 0);
    DeleteStream_hv(out);
    return written;
}

// A net's text without its stamps of when the net and nodes changed: two
// runs of one edit may fall in different seconds, so a comparison of their
// results leaves those lines out.
inline std::string Unstamped(const std::string& text) {
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        if (text.substr(at, end - at).find("whenchanged") == std::string::npos) out.append(text, at, end - at);
        at = end;
    }
    return out;
}

// The name of the first node with a NaN in its tables, finding or beliefs,
// or null.
inline const char* FirstNodeHoldingNaN(const Bnet_bn& net) {
    for (const Bnode_bn* n : net.nodes) {
        const int ns = n->getNumStates(), rows = n->rel.numConfigs();
        auto bad = [](const float* v, long long k) {
            for (long long i = 0; v && i < k; ++i)
                if (std::isnan(v[i])) return true;
            return false;
        };
        if ((n->rel.probs && bad(n->rel.probs->data, (long long)rows * ns)) ||
            (n->rel.numcases && bad(n->rel.numcases, rows)) || (n->rel.determinv && bad(n->rel.determinv, rows)) ||
            (n->finding.hasLikeli() && bad(n->finding.likeli, ns)) || (n->beliefs && bad(n->beliefs, ns)))
            return n->getName();
    }
    return nullptr;
}

// The names of the files in `dir` ending in `ext`, sorted (none when the
// folder is absent).
inline std::vector<std::string> FilesIn(const std::string& dir, const std::string& ext) {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > ext.size() && n.compare(n.size() - ext.size(), ext.size(), ext) == 0) out.push_back(n);
        }
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}
