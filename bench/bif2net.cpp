// Plain BIF to text net, for the public-net benchmark.
#include "bif2net.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace {

// Converts BIF text in three steps: parse, resolve, write. Tokens splits the text, and the parser
// gathers variables into Var records and probability blocks into Prob records without looking up a
// name. Once everything is read, legal names are made and each Prob is resolved through the name
// index into its variable's parents and full table. The last step writes the nodes from the Var
// records, using the legal names and indexes into the variable list. An error at any step before
// the writing ends the conversion with an empty text.
struct Var {
    std::string name, legal;
    std::vector<std::string> states, legalStates;
    std::vector<int> parents;
    std::vector<double> table;   // parents' configurations x states, first parent slowest
    bool hasTable = false;
};

// A forward reader that keeps a reference to the text, not a copy, so the text must outlive it. At
// the end of the text next() returns an empty string, which the parsing loops take as a reason to
// stop.
class Tokens {
public:
    explicit Tokens(const std::string& t) : text(t) {}
    // The next token: a punctuation character, or a run of other characters.
    std::string next() {
        skip();
        if (pos >= text.size()) return "";
        char c = text[pos];
        if (std::strchr("{}()[],;|", c)) {
            ++pos;
            return std::string(1, c);
        }
        size_t start = pos;
        // A quoted token is returned without its quotes and may hold blanks or punctuation.
        if (c == '"') {
            size_t end = text.find('"', pos + 1);
            if (end == std::string::npos) end = text.size() - 1;
            pos = end + 1;
            return text.substr(start + 1, end - start - 1);
        }
        // A run ends only at a blank or punctuation, so "0.2;" gives "0.2" and then ";", while a
        // "//" inside a run does not start a comment.
        while (pos < text.size() && !std::isspace((unsigned char)text[pos]) && !std::strchr("{}()[],;|", text[pos]))
            ++pos;
        return text.substr(start, pos - start);
    }
    std::string peek() {
        size_t at = pos;
        std::string t = next();
        pos = at;
        return t;
    }
    bool atEnd() {
        // Blanks and comments are passed first, so a text with only a trailing comment left counts
        // as ended.
        skip();
        return pos >= text.size();
    }
    // Skips to just after the block closed by the matching '}' (the '{' read).
    void skipBlock() {
        // Starts at 1 for the '{' the caller has read. The atEnd() test stops the loop when a
        // block is never closed.
        int depth = 1;
        while (depth && !atEnd()) {
            std::string t = next();
            if (t == "{") ++depth;
            else if (t == "}") --depth;
        }
    }

private:
    const std::string& text;
    size_t pos = 0;
    void skip() {
        // Loops because a comment can be followed by more blanks or another comment; it returns
        // only when neither is found.
        for (;;) {
            while (pos < text.size() && std::isspace((unsigned char)text[pos])) ++pos;
            if (text.compare(pos, 2, "//") == 0) {
                while (pos < text.size() && text[pos] != '\n') ++pos;
            } else if (text.compare(pos, 2, "/*") == 0) {
                size_t end = text.find("*/", pos + 2);
                pos = end == std::string::npos ? text.size() : end + 2;
            } else {
                return;
            }
        }
    }
};

// For example, "2nd-try" with prefix 'N' becomes "N2nd_try", and an empty name becomes the prefix
// alone. The cut to 30 comes after the prefix, so the prefix counts towards the limit. Different
// names can end up alike, which is why callers that need distinct names pass the result to
// Unique().
std::string Legal(const std::string& s, char prefix) {
    std::string out;
    for (char c : s) out += (std::isalnum((unsigned char)c) || c == '_') ? c : '_';
    if (out.empty() || !(std::isalpha((unsigned char)out[0]) || out[0] == '_')) out = std::string(1, prefix) + out;
    if (out.size() > 30) out.resize(30);
    return out;
}

// Puts a number after a name already taken: a second "a_b" becomes "a_b1", a third "a_b2". The
// base is shortened to make room, so a 30-character name keeps 29 characters before the "1".
// `taken` grows with each result, so one set must serve all the names that have to differ.
std::string Unique(std::string name, std::set<std::string>& taken) {
    std::string base = name;
    for (int i = 1; taken.count(name); ++i) {
        std::string suffix = std::to_string(i);
        name = base.substr(0, 30 - suffix.size()) + suffix;
    }
    taken.insert(name);
    return name;
}

// Appends numbers up to and including the ';', with commas optional. It fails at the end of the
// text or on a token that is not wholly a number, such as "0.2x", and `out` may then be partly
// filled.
bool ReadNumbers(Tokens& tk, std::vector<double>& out) {
    for (;;) {
        std::string t = tk.next();
        if (t == ";") return true;
        if (t == ",") continue;
        if (t.empty()) return false;
        char* end = nullptr;
        double x = std::strtod(t.c_str(), &end);
        if (!end || *end) return false;
        out.push_back(x);
    }
}

}  // namespace

std::string BifToNetText(const std::string& bif, std::string* error) {
    Tokens tk(bif);
    std::vector<Var> vars;
    std::map<std::string, int> index;
    // Stays in use when the text has no network block.
    std::string netName = "bif";
    // Error paths return through here; `error` may be null, and it is left untouched on success.
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return std::string();
    };
    // Probability blocks may come before or after their variables: keep them.
    struct Prob {
        std::vector<std::string> names;
        // Each row pairs the parents' state names, in parent order, with the node's probabilities
        // for them.
        std::vector<std::pair<std::vector<std::string>, std::vector<double>>> rows;
        std::vector<double> table, dflt;
    };
    std::vector<Prob> probs;
    while (!tk.atEnd()) {
        std::string word = tk.next();
        if (word == "network") {
            netName = tk.next();
            if (tk.next() != "{") return fail("network: expected '{'");
            tk.skipBlock();
        } else if (word == "variable") {
            Var v;
            v.name = tk.next();
            if (tk.next() != "{") return fail("variable " + v.name + ": expected '{'");
            for (;;) {
                std::string t = tk.next();
                if (t == "}" || t.empty()) break;
                if (t == "type") {
                    if (tk.next() != "discrete") return fail("variable " + v.name + ": only discrete variables");
                    // The declared count is read but not kept; the number of states is the length
                    // of the list that follows.
                    tk.next();   // [
                    tk.next();   // count
                    tk.next();   // ]
                    if (tk.next() != "{") return fail("variable " + v.name + ": expected states");
                    for (;;) {
                        std::string s = tk.next();
                        if (s == "}" || s.empty()) break;
                        if (s != ",") v.states.push_back(s);
                    }
                    tk.next();   // ;
                } else {
                    // Other entries, such as properties, are dropped up to their ';'.
                    while (!tk.atEnd() && tk.next() != ";") {
                    }
                }
            }
            index[v.name] = (int)vars.size();
            vars.push_back(v);
        } else if (word == "probability") {
            Prob p;
            if (tk.next() != "(") return fail("probability: expected '('");
            for (;;) {
                std::string t = tk.next();
                if (t == ")" || t.empty()) break;
                // Both separators are dropped, so "( A | B, C )" gives A, B, C: the node first,
                // then its parents in order.
                if (t != "," && t != "|") p.names.push_back(t);
            }
            if (tk.next() != "{") return fail("probability: expected '{'");
            for (;;) {
                std::string t = tk.next();
                if (t == "}" || t.empty()) break;
                if (t == "table") {
                    if (!ReadNumbers(tk, p.table)) return fail("probability: bad table");
                } else if (t == "default") {
                    if (!ReadNumbers(tk, p.dflt)) return fail("probability: bad default row");
                } else if (t == "(") {
                    std::vector<std::string> config;
                    for (;;) {
                        std::string s = tk.next();
                        if (s == ")" || s.empty()) break;
                        if (s != ",") config.push_back(s);
                    }
                    std::vector<double> row;
                    if (!ReadNumbers(tk, row)) return fail("probability: bad row");
                    p.rows.emplace_back(config, row);
                } else {
                    while (!tk.atEnd() && tk.next() != ";") {
                    }
                }
            }
            probs.push_back(p);
        } else if (!word.empty()) {
            return fail("unknown block '" + word + "'");
        }
    }

    std::set<std::string> taken;
    for (Var& v : vars) {
        v.legal = Unique(Legal(v.name, 'N'), taken);
        // State names need to differ only within their own variable, so each variable starts with
        // an empty set.
        std::set<std::string> st;
        for (const std::string& s : v.states) v.legalStates.push_back(Unique(Legal(s, 's'), st));
    }
    for (const Prob& p : probs) {
        if (p.names.empty() || !index.count(p.names[0])) return fail("probability of an unknown variable");
        // The reference stays valid because `vars` no longer grows after parsing.
        Var& v = vars[(size_t)index[p.names[0]]];
        const size_t n = v.states.size();
        size_t rows = 1;
        for (size_t i = 1; i < p.names.size(); ++i) {
            if (!index.count(p.names[i])) return fail("unknown parent " + p.names[i]);
            v.parents.push_back(index[p.names[i]]);
            rows *= vars[(size_t)index[p.names[i]]].states.size();
        }
        // The table is filled in layers, each overwriting the one before: uniform, the default
        // row, a whole table, then single rows. With parents of 2 and 3 states and a node of 2
        // states there are 6 rows and 12 entries, each starting at 0.5.
        v.table.assign(rows * n, 1.0 / (double)n);
        if (!p.dflt.empty()) {
            if (p.dflt.size() != n) return fail("default row of " + v.name + " has the wrong length");
            for (size_t r = 0; r < rows; ++r)
                for (size_t s = 0; s < n; ++s) v.table[r * n + s] = p.dflt[s];
        }
        if (!p.table.empty()) {
            if (p.table.size() != rows * n) return fail("table of " + v.name + " has the wrong length");
            v.table = p.table;
        }
        for (const auto& [config, row] : p.rows) {
            if (config.size() != v.parents.size() || row.size() != n) return fail("bad row in " + v.name);
            // Finds the row as a mixed-radix number with the first parent as the highest digit.
            // For parents of 2 and 3 states, the second state of the first and the third of the
            // second give 1 * 3 + 2 = 5. States are matched by the names in the file, not the
            // legal ones.
            size_t r = 0;
            for (size_t i = 0; i < config.size(); ++i) {
                const Var& pv = vars[(size_t)v.parents[i]];
                size_t k = 0;
                while (k < pv.states.size() && pv.states[k] != config[i]) ++k;
                if (k == pv.states.size()) return fail("unknown state " + config[i] + " in " + v.name);
                r = r * pv.states.size() + k;
            }
            for (size_t s = 0; s < n; ++s) v.table[r * n + s] = row[s];
        }
        v.hasTable = true;
    }

    std::string out = "// ~->[DNET-1]->~\nbnet " + Legal(netName, 'N') + " {\n";
    char num[40];
    for (const Var& v : vars) {
        out += "node " + v.legal + " {\n\tdiscrete = TRUE;\n\tstates = (";
        for (size_t s = 0; s < v.legalStates.size(); ++s) out += (s ? ", " : "") + v.legalStates[s];
        out += ");\n\tkind = NATURE;\n\tparents = (";
        for (size_t i = 0; i < v.parents.size(); ++i) out += (i ? ", " : "") + vars[(size_t)v.parents[i]].legal;
        out += ");\n";
        // A variable without a probability block is written without `probs`.
        if (v.hasTable) {
            // Nested rows: one parenthesis level per parent and one for the states.
            const size_t n = v.states.size();
            std::vector<size_t> dims;
            for (int p : v.parents) dims.push_back(vars[(size_t)p].states.size());
            out += "\tprobs = ";
            const size_t rows = v.table.size() / n;
            for (size_t r = 0; r < rows; ++r) {
                // Open the levels that start at this row.
                size_t stride = 1;
                // Goes from the last parent to the first, with `stride` the number of rows covered
                // by one state of parent d. With 2 and 3 states, row 0 opens two levels and row 3
                // opens one. A node without parents has one row and opens none here, leaving just
                // the parentheses around its states.
                int opens = 0;
                for (size_t d = dims.size(); d-- > 0;) {
                    if (r % (stride * dims[d]) == 0) ++opens;
                    stride *= dims[d];
                }
                if (r) out += ", ";
                out.append((size_t)opens, '(');
                out += "(";
                for (size_t s = 0; s < n; ++s) {
                    std::snprintf(num, sizeof num, "%.9g", v.table[r * n + s]);
                    out += (s ? ", " : "") + std::string(num);
                }
                out += ")";
                // The same walk on r + 1 finds the levels that end with this row: for 2 and 3
                // states, row 2 closes one and row 5 closes both, so the parentheses balance.
                int closes = 0;
                stride = 1;
                for (size_t d = dims.size(); d-- > 0;) {
                    if ((r + 1) % (stride * dims[d]) == 0) ++closes;
                    stride *= dims[d];
                }
                out.append((size_t)closes, ')');
            }
            out += ";\n";
        }
        out += "\t};\n";
    }
    out += "};\n";
    return out;
}
