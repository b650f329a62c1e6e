// Parameter tables: flat arrays of CPT parameters and their arithmetic.
//
// The element-wise operations are plain loops over contiguous doubles so
// that the compiler vectorises them; nothing here allocates per entry.
// Reading a node's CPT folds its scale factor in and turns a counts-form CPT
// into the form asked for first, as every reader of a relation does.
#include "learning/paramtable.h"

#include <cmath>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/errors.h"
#include "foundation/stredit.h"
#include "model/nodeops.h"
#include "foundation/numparse.h"
#include "inference/jointprob.h"
#include "foundation/random.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "model/netqueries.h"
#include "model/relation.h"
#include "tables/bnmultiarray.h"
#include "tables/pottable.h"

namespace {

// ln of the smallest normal double: the log-space value of a zero entry.
constexpr double LogOfZeroEntry = -708.3964185322641;
// ln of the float epsilon rounded to float, and its exponential: an entry
// this far below its row's largest is floored rather than let reach 0.
constexpr double LogFloorGap = -15.942384719848633;
constexpr double FloorEntry = 1.192093411720041e-7;

// Tables larger than this many bytes of parameters are refused.
constexpr double MaxParamBytes = 2147483647.0;

// Whether two nodes have tables of the same shape: the same number of
// states and parents, and each parent the same number of states as the
// other's parent at its position.
bool SameShape(const Bnode_bn& a, const Bnode_bn& b) {
    if (a.getNumStates() != b.getNumStates() || a.preds.num() != b.preds.num()) return false;
    for (int i = 0; i < a.preds.num(); ++i) {
        const Bnode_bn* pa = a.preds[i];
        const Bnode_bn* pb = b.preds[i];
        if (!pa || !pb || pa->getNumStates() != pb->getNumStates()) return false;
    }
    return true;
}

// A new array of n floats from the standard allocator (what a relation takes
// over), or null.
float* NewFloatArray(int n) {
    return new (std::nothrow) float[(size_t)(n > 0 ? n : 1)];
}

}  // namespace

// ======================= ParameterTable =======================

ParameterTable::ParameterTable(Bnode_bn* node) {
    ASSERT_hv(node != nullptr);
    nodes.add(node);
    initFromNds_();
}

ParameterTable::ParameterTable(const BndList_bn& list) : nodes(list) {
    initFromNds_();
}

ParameterTable::ParameterTable(const ParameterTable& other)
    : nodes(other.nodes),
      numStates(other.numStates),
      numParentConfigs(other.numParentConfigs),
      familySize(other.familySize),
      length(other.length) {
    parameters = new (std::nothrow) double[(size_t)(length > 0 ? length : 1)];
    if (!parameters)
        ThrowRept(newerr_mem_hv(-3379, 8.0 * length, "to make full table for >-node '%s'",
                                nodes.num() > 0 && nodes[0] ? nodes[0]->getName() : ""));
    if (length > 0) std::memcpy(parameters, other.parameters, sizeof(double) * (size_t)length);
}

ParameterTable::~ParameterTable() { delete[] parameters; }

void ParameterTable::initFromNds_() {
    ASSERT_hv(nodes.num() > 0);
    for (Bnode_bn* nd : nodes) ASSERT_hv(nd != nullptr);
    const Bnode_bn& first = *nodes[0];
    // A group sharing one CPT must have one shape, or writing the parameters
    // back would overrun the smaller tables.
    for (int i = 1; i < nodes.num(); ++i)
        if (!SameShape(first, *nodes[i]))
            ThrowRept(newerr_hv(-5936,
                                "can't share one table between >-node '%s' and >-node '%s' through their \"CPT_ID\", "
                                "because their >-CPTable-s have different shapes",
                                first.getName(), nodes[i]->getName()));
    const int states = first.getNumStates() > 0 ? first.getNumStates() : 0;
    const double configs = NumProductBig(first.preds);
    // A node without states still counts its rows, so that the number of
    // parent configurations always fits an int.
    const double bytes = configs * (states > 0 ? states : 1) * 8.0;
    if (bytes > MaxParamBytes)
        ThrowRept(newerr_mem_hv(-3379, bytes, "to make full table for >-node '%s'", first.getName()));
    numStates = states;
    numParentConfigs = (int)configs;
    familySize = first.preds.num() + 1;
    length = numParentConfigs * numStates;
    parameters = new (std::nothrow) double[(size_t)(length > 0 ? length : 1)];
    if (!parameters) ThrowRept(newerr_mem_hv(-3379, bytes, "to make full table for >-node '%s'", first.getName()));
}

void ParameterTable::checkNodeShape_(const Bnode_bn& node, bool needCPT) const {
    const Bnode_bn& first = *nodes[0];
    if (&node != &first ? !SameShape(first, node)
                        : node.getNumStates() != numStates || node.preds.num() + 1 != familySize ||
                              NumProductBig(node.preds) != (double)numParentConfigs)
        ThrowRept(newerr_hv(-5937,
                            "the >-CPTable of >-node '%s' no longer fits its parameter table, because its states or "
                            "parents changed",
                            node.getName()));
    if (needCPT && (!node.rel.hasCPT() || !node.rel.probs->data || node.rel.probs->numEntries != length))
        ThrowRept(newerr_hv(-5938, ">-node '%s' has no >-CPTable to take parameters from", node.getName()));
}

void ParameterTable::copyCPT_(const Bnode_bn& node, double* out) const {
    const PotTable_bn& t = *node.rel.probs;
    const float* d = t.data;
    const double f = t.factor;
    if (f == 1) {
        for (int i = 0; i < length; ++i) out[i] = d[i];
    } else {
        for (int i = 0; i < length; ++i) out[i] = IsTableMarker_bn(d[i]) ? (double)d[i] : d[i] * f;
    }
}

void ParameterTable::familyJoint_(Bnode_bn& node, std::vector<double>& joint) const {
    checkNodeShape_(node, false);
    if (!node.net)
        ThrowRept(newerr_hv(-5939, "can't find the family probabilities of >-node '%s', because it is in no >-net",
                            node.getName()));
    GetJointProbabilities(joint, node.preds_self, *node.net);
    if (joint.size() != (size_t)length)
        ThrowRept(newerr_hv(-5937,
                            "the >-CPTable of >-node '%s' no longer fits its parameter table, because its states or "
                            "parents changed",
                            node.getName()));
}

namespace {

// Divides each of `rows` rows of m entries by its Euclidean length, leaving
// rows whose sum of squares is 0.  With the row length known at compile time
// (M > 0) the inner loops unroll completely.
template <int M>
void NormalizeRows(double* row, int rows, int m) {
    if constexpr (M > 0) m = M;
    for (int r = 0; r < rows; ++r, row += m) {
        double ss = 0;
        for (int k = 0; k < m; ++k) ss += row[k] * row[k];
        if (ss == 0) continue;
        const double len = std::sqrt(ss);
        for (int k = 0; k < m; ++k) row[k] /= len;
    }
}

}  // namespace

void ParameterTable::normalizeMagnitude() {
    double* p = parameters;
    const int rows = numParentConfigs, m = numStates;
    // Most variables have few states: those row lengths get kernels of their own.
    switch (m) {
        case 2: NormalizeRows<2>(p, rows, m); break;
        case 3: NormalizeRows<3>(p, rows, m); break;
        case 4: NormalizeRows<4>(p, rows, m); break;
        case 5: NormalizeRows<5>(p, rows, m); break;
        case 6: NormalizeRows<6>(p, rows, m); break;
        case 7: NormalizeRows<7>(p, rows, m); break;
        case 8: NormalizeRows<8>(p, rows, m); break;
        case 9: NormalizeRows<9>(p, rows, m); break;
        case 10: NormalizeRows<10>(p, rows, m); break;
        case 11: NormalizeRows<11>(p, rows, m); break;
        case 12: NormalizeRows<12>(p, rows, m); break;
        case 13: NormalizeRows<13>(p, rows, m); break;
        case 14: NormalizeRows<14>(p, rows, m); break;
        case 15: NormalizeRows<15>(p, rows, m); break;
        case 16: NormalizeRows<16>(p, rows, m); break;
        default: NormalizeRows<0>(p, rows, m); break;
    }
}

double ParameterTable::dotProduct(const ParameterTable& other) const {
    ASSERT_hv(other.length == length);
    const double* __restrict x = parameters;
    const double* __restrict y = other.parameters;
    // Four partial sums let the loop run in vector registers without
    // reassociation flags; they are added in a fixed order.
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    int i = 0;
    for (; i + 4 <= length; i += 4) {
        s0 += x[i] * y[i];
        s1 += x[i + 1] * y[i + 1];
        s2 += x[i + 2] * y[i + 2];
        s3 += x[i + 3] * y[i + 3];
    }
    for (; i < length; ++i) s0 += x[i] * y[i];
    return (s0 + s1) + (s2 + s3);
}

void ParameterTable::scaleAndAddOn(double a, const ParameterTable* other) {
    double* __restrict x = parameters;
    const int n = length;
    if (!other) {
        if (a == 1) return;
        for (int i = 0; i < n; ++i) x[i] *= a;
        return;
    }
    ASSERT_hv(other->length == length);
    const double* __restrict y = other->parameters;
    if (x == y) {
        // The same table on both sides: each entry × a + itself.
        for (int i = 0; i < n; ++i) x[i] = a == 1 ? x[i] + x[i] : x[i] * a + x[i];
        return;
    }
    if (a == 1) {
        for (int i = 0; i < n; ++i) x[i] += y[i];
    } else {
        for (int i = 0; i < n; ++i) x[i] = x[i] * a + y[i];
    }
}

void ParameterTable::add(const ParameterTable& other, double a, double b) {
    ASSERT_hv(other.length == length);
    double* x = parameters;
    const double* y = other.parameters;
    const int n = length;
    if (x == y) {
        for (int i = 0; i < n; ++i) x[i] = x[i] * a + x[i] * b;
        return;
    }
    double* __restrict xr = x;
    const double* __restrict yr = y;
    for (int i = 0; i < n; ++i) xr[i] = xr[i] * a + yr[i] * b;
}

void ParameterTable::fillFromTable(const ParameterTable& other) {
    ASSERT_hv(other.length == length);
    if (length > 0 && other.parameters != parameters)
        std::memcpy(parameters, other.parameters, sizeof(double) * (size_t)length);
}

void ParameterTable::addConstant(double c) {
    for (int i = 0; i < length; ++i) parameters[i] += c;
}

void ParameterTable::fillUniformly(double v) {
    for (int i = 0; i < length; ++i) parameters[i] = v;
}

void ParameterTable::fillRandomly(RandGen_hv& gen, double a) {
    for (int i = 0; i < length; ++i) parameters[i] = NewRandomFrac_hv(gen) * (1 - a) + a;
}

void ParameterTable::updateExpectedFrequency(double w) {
    // One scratch array per thread, kept between calls, so that a pass over
    // many cases allocates nothing per case.
    thread_local std::vector<double> joint;
    for (Bnode_bn* nd : nodes) {
        familyJoint_(*nd, joint);
        const double* j = joint.data();
        for (int i = 0; i < length; ++i)
            if (j[i] >= 0) parameters[i] += j[i] * w;
    }
}

rept_hv* ParameterTable::checkCounts() const {
    const double share = 1.0 / nodes.num();
    const int m = numStates;
    for (int r = 0; r < numParentConfigs && m > 0; ++r) {
        const double* row = parameters + (size_t)r * m;
        double total = 0;
        for (int s = 0; s < m; ++s) {
            const double v = row[s] * share;
            if (!CountFitsEntry(v)) {
                total = v;
                break;
            }
            total += v;
        }
        if (!CountFitsEntry(total))
            return newerr_hv(INCR_PAST_RANGE,
                             "can't learn the >-CPTable of >-node '%s', because the counts of its row %d (%g cases) are "
                             "not numbers of cases a table entry can hold",
                             nodes[0]->getName(), r, total);
    }
    return nullptr;
}

rept_hv* ParameterTable::toUnnormalizedCPT() {
    if (rept_hv* r = checkCounts()) return r;
    const double share = 1.0 / nodes.num();
    for (int i = 0; i < length; ++i) parameters[i] *= share;
    rept_hv* last = nullptr;
    for (Bnode_bn* nd : nodes) {
        try {
            checkNodeShape_(*nd, false);
        } catch (rept_hv* r) {
            return r;
        }
        float* counts = NewFloatArray(length);
        if (!counts) return newerr_mem_hv(-3634, 4.0 * length, "to make CPT for >-node %s", nd->getName());
        for (int i = 0; i < length; ++i) counts[i] = ToFloatClip_hv(parameters[i]);
        last = nd->setProbsTable(counts, false, NO_CHECK);
    }
    return last;
}

void ParameterTable::fillFromUnnormalizedCPT() {
    thread_local std::vector<double> more;
    for (int n = 0; n < nodes.num(); ++n) {
        Bnode_bn& nd = *nodes[n];
        checkNodeShape_(nd, true);
        if (nd.rel.probs_norm) nd.rel.unnormalize_();
        if (n == 0) {
            copyCPT_(nd, parameters);
        } else {
            more.resize((size_t)length);
            copyCPT_(nd, more.data());
            for (int i = 0; i < length; ++i) parameters[i] += more[(size_t)i];
        }
    }
}

std::string ParameterTable::print() const {
    std::string text = nodes[0]->getName();
    text += '\n';
    char num[40];
    for (int r = 0; r < numParentConfigs; ++r) {
        for (int k = 0; k < numStates; ++k) {
            Snprintf8_hv(num, sizeof num, "%g ", parameters[(size_t)r * numStates + k]);
            text += num;
        }
        text += '\n';
    }
    text += "-------------------------\n";
    return text;
}

// ======================= Derived tables =======================

GradientTable::GradientTable(Bnode_bn* node) : ParameterTable(node) {
    joint.resize((size_t)length);
    cpt.resize((size_t)length);
}

GradientTable::~GradientTable() = default;

void GradientTable::updateGradient(double w) {
    Bnode_bn& nd = *nodes[0];
    familyJoint_(nd, joint);
    checkNodeShape_(nd, true);
    // The gradient is over probabilities, so a counts-form CPT is read as
    // its rows' probabilities.
    if (!nd.rel.probs_norm) nd.rel.normalize_();
    copyCPT_(nd, cpt.data());
    const float* raw = nd.rel.probs->data;
    const int m = numStates;
    for (int r = 0; r < numParentConfigs; ++r) {
        double* p = parameters + (size_t)r * m;
        double* j = joint.data() + (size_t)r * m;
        const double* th = cpt.data() + (size_t)r * m;
        double total = 0;
        for (int s = 0; s < m; ++s) {
            if (j[s] < 0) j[s] = 0;
            total += j[s];
        }
        for (int s = 0; s < m; ++s) {
            p[s] += w * j[s];
            // A marker (an undefined entry) is no probability: it weighs nothing.
            const double theta = IsTableMarker_bn(raw[(size_t)r * m + s]) ? 0 : th[s];
            p[s] -= w * total * theta;
        }
    }
}

FrequencyTable::FrequencyTable(Bnode_bn* node) : ParameterTable(node) {
    joint.resize((size_t)length);
    cpt.resize((size_t)length);
}

FrequencyTable::~FrequencyTable() = default;

BetaTable::~BetaTable() = default;

void BetaTable::fillFromCPT() {
    Bnode_bn& nd = *nodes[0];
    checkNodeShape_(nd, true);
    // Log-space parameters stand for probabilities.
    if (!nd.rel.probs_norm) nd.rel.normalize_();
    copyCPT_(nd, parameters);
    for (int i = 0; i < length; ++i) {
        const double a = parameters[i];
        // Zero, negative, NaN and the markers have no logarithm.
        parameters[i] = a > 0 && !IsTableMarker_bn(nd.rel.probs->data[i]) ? std::log(a) : LogOfZeroEntry;
    }
}

void BetaTable::toCPT() {
    const int m = numStates;
    for (Bnode_bn* nd : nodes) {
        try {
            checkNodeShape_(*nd, false);
        } catch (rept_hv*) {
            continue;   // raised and installed; this node keeps its CPT
        }
        float* probs = NewFloatArray(length);
        if (!probs) {
            newerr_mem_hv(-3633, 4.0 * length, "to make CPT for >-node %s", nd->getName());
            continue;
        }
        for (int r = 0; r < numParentConfigs; ++r) {
            const double* row = parameters + (size_t)r * m;
            float* out = probs + (size_t)r * m;
            double top = row[0];
            for (int s = 1; s < m; ++s)
                if (row[s] > top) top = row[s];
            // Each entry's exponential relative to the row's largest (kept in
            // the output only after the division); NaN and infinite values
            // fall to the floor, so no row holds a NaN.
            double sum = 0;
            for (int s = 0; s < m; ++s) {
                const double c = row[s] - top;
                sum += c >= LogFloorGap ? std::exp(c) : FloorEntry;
            }
            for (int s = 0; s < m; ++s) {
                const double c = row[s] - top;
                out[s] = ToFloatClip_hv((c >= LogFloorGap ? std::exp(c) : FloorEntry) / sum);
            }
        }
        nd->setProbsTable(probs, true, NO_CHECK);
    }
}

// ======================= Collections =======================

ParameterTables::ParameterTables(const BndList_bn& list, bool onlyComplete) {
    Bnode_bn* firstNode = nullptr;
    for (Bnode_bn* nd : list)
        if (nd) {
            firstNode = nd;
            break;
        }
    const int64_t label = firstNode && firstNode->net ? firstNode->net->newKlabel() : New_BN_Klabel();
    try {
        for (int i = 0; i < list.num(); ++i) {
            Bnode_bn* nd = list[i];
            if (!nd || nd->klabel == label) continue;
            // The starter is marked too, so a node listed twice is one group.
            nd->klabel = label;
            BndList_bn group;
            group.add(nd);
            if (HasCPTableID(*nd))
                for (int j = i + 1; j < list.num(); ++j) {
                    Bnode_bn* other = list[j];
                    if (other && other->klabel != label && HasSameCPTable(*nd, *other)) {
                        group.add(other);
                        other->klabel = label;
                    }
                }
            ParameterTable* table = !onlyComplete || nd->rel.isCPTableComplete() ? new ParameterTable(group) : nullptr;
            try {
                nodes.add(nd);
                tables.add(table);
            } catch (...) {
                delete table;
                throw;
            }
        }
    } catch (...) {
        for (ParameterTable* t : tables) delete t;
        tables.clear();
        throw;
    }
}

ParameterTables::~ParameterTables() {
    for (ParameterTable* t : tables) delete t;
}

void ParameterTables::checkPaired_(const ParameterTables& other) const {
    ASSERT_hv(other.tables.num() == tables.num());
}

int ParameterTables::numberParameters() const {
    long long n = 0;
    for (const ParameterTable* t : tables)
        if (t) n += t->length;
    return n > INT_MAX ? INT_MAX : (int)n;
}

void ParameterTables::normalizeMagnitude() {
    for (ParameterTable* t : tables)
        if (t) t->normalizeMagnitude();
}

double ParameterTables::dotProduct(const ParameterTables& other) const {
    checkPaired_(other);
    double sum = 0;
    for (int i = 0; i < tables.num(); ++i)
        if (tables[i] && other.tables[i]) sum += tables[i]->dotProduct(*other.tables[i]);
    return sum;
}

void ParameterTables::scaleAndAddOn(double a, const ParameterTables& other) {
    checkPaired_(other);
    for (int i = 0; i < tables.num(); ++i)
        if (tables[i]) tables[i]->scaleAndAddOn(a, other.tables[i]);
}

void ParameterTables::add(const ParameterTables& other, double a, double b) {
    checkPaired_(other);
    for (int i = 0; i < tables.num(); ++i)
        if (tables[i] && other.tables[i]) tables[i]->add(*other.tables[i], a, b);
}

void ParameterTables::fillFromTables(const ParameterTables& other) {
    checkPaired_(other);
    for (int i = 0; i < tables.num(); ++i)
        if (tables[i] && other.tables[i]) tables[i]->fillFromTable(*other.tables[i]);
}

void ParameterTables::addConstant(double c) {
    for (ParameterTable* t : tables)
        if (t) t->addConstant(c);
}

void ParameterTables::fillUniformly(double v) {
    for (ParameterTable* t : tables)
        if (t) t->fillUniformly(v);
}

void ParameterTables::fillRandomly(RandGen_hv& gen, double a) {
    for (ParameterTable* t : tables)
        if (t) t->fillRandomly(gen, a);
}

rept_hv* ParameterTables::toUnnormalizedCPT() {
    // Every table is checked before any is installed.
    for (ParameterTable* t : tables)
        if (t)
            if (rept_hv* r = t->checkCounts()) return r;
    rept_hv* last = nullptr;
    for (ParameterTable* t : tables)
        if (t) last = t->toUnnormalizedCPT();
    return last;
}

void ParameterTables::fillFromUnnormalizedCPT() {
    for (ParameterTable* t : tables)
        if (t) t->fillFromUnnormalizedCPT();
}

std::string ParameterTables::print() const {
    std::string text;
    for (const ParameterTable* t : tables)
        if (t) text += t->print();
    return text;
}

namespace {

// Fills a collection with one table of kind T per node of the list, null
// entries passed over; the tables made so far are freed when one fails.
template <class T>
void MakeOnePerNode(vec_hv<ParameterTable*>& tables, const BndList_bn& list) {
    try {
        for (Bnode_bn* nd : list) {
            if (!nd) continue;
            T* table = new T(nd);
            try {
                tables.add(table);
            } catch (...) {
                delete table;
                throw;
            }
        }
    } catch (...) {
        for (ParameterTable* t : tables) delete t;
        tables.clear();
        throw;
    }
}

}  // namespace

GradientTables::GradientTables(const BndList_bn& list) { MakeOnePerNode<GradientTable>(tables, list); }
GradientTables::~GradientTables() = default;

void GradientTables::updateGradient(double w) {
    for (ParameterTable* t : tables)
        if (t) static_cast<GradientTable*>(t)->updateGradient(w);
}

FrequencyTables::FrequencyTables(const BndList_bn& list) { MakeOnePerNode<FrequencyTable>(tables, list); }
FrequencyTables::~FrequencyTables() = default;

BetaTables::BetaTables(const BndList_bn& list) { MakeOnePerNode<BetaTable>(tables, list); }
BetaTables::~BetaTables() = default;

void BetaTables::fillFromCPT() {
    for (ParameterTable* t : tables)
        if (t) static_cast<BetaTable*>(t)->fillFromCPT();
}

void BetaTables::toCPT() {
    for (ParameterTable* t : tables)
        if (t) static_cast<BetaTable*>(t)->toCPT();
}
