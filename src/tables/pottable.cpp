// The dense probability table: storage and ownership, allocation with its
// limits, indexing, the scale factor, and the operations on one table's
// entries.
#include "tables/pottable.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/env.h"
#include "core/errors.h"
#include "core/memory.h"
#include "foundation/ProbUtils.h"
#include "foundation/arrays.h"
#include "foundation/numparse.h"
#include "foundation/random.h"
#include "model/caserecord.h"
#include "tables/legal.h"
#include "tables/bnmultiarray.h"
#include "tables/multiarray.h"

namespace {

// A rescaled ordinary value stored as float: it saturates rather than
// becoming an infinity or falling among the negative markers.
inline float StoreScaled(double v) {
    if (v > FLT_MAX) return FLT_MAX;
    if (v < (double)MinRealFloat_hv) return MinRealFloat_hv;
    return (float)v;
}

inline bool IsMarker(float e, float minReal, float inf) { return e < minReal || e == inf; }

// A marker read out into a double array: the double form of the same marker.
double MarkerToDouble(float e) {
    if (e == UndefFloat_hv) return UndefDbl_hv;
    if (e == ImpossFloat_hv) return ImpossDbl_hv;
    if (e == BadFloat_hv) return BadDbl_hv;
    if (e == WildFloat_hv) return WildDbl_hv;
    if (e == NegInfinityFloat_hv) return NegInfinityDbl_hv;
    if (e == InfinityFloat_hv) return InfinityDbl_hv;
    return (double)e;
}

// The generator of stochastic rounding: that of the net of the table's first
// node, else the net's environment's, else the current environment's.
RandGen_hv& TableRandGen(const BndList_bn& nodes) {
    const Bnode_bn* nd = nodes.num() > 0 ? nodes[0] : nullptr;
    RandGen_hv* gen = nullptr;
    if (nd && nd->net) {
        gen = nd->net->randGen;
        if (!gen && nd->net->env) gen = nd->net->env->randGen;
    }
    if (!gen && CurEnv_hv) gen = CurEnv_hv->randGen;
    ASSERT_hv(gen != nullptr);
    return *gen;
}

rept_hv* TableMemError(int number, const PotTable0_bn& t) {
    return newerr_mem_hv(number, t.getRequiredBytes(), "to make full %d dimensional table", t.nodes.num());
}

}  // namespace

bool IsTableMarker_bn(float e) { return IsMarker(e, MinRealFloat_hv, InfinityFloat_hv); }

// ---- Construction and release ------------------------------------------------------

PotTable0_bn::PotTable0_bn(const BndList_bn& list) { init_(list); }

PotTable0_bn::PotTable0_bn(const BndList_bn& list, float* array) {
    nodes.arr = list.arr;
    nodes.N = list.N;
    nodes.cap = list.cap;
    ownsData = false;
    data = array;
    factor = 1;
    numEntries = size_space_();
    capacity = numEntries > 0 ? numEntries : 0;
}

PotTable0_bn::PotTable0_bn(const Varbls& vs) {
    BndList_bn list(vs);
    init_(list);
}

PotTable0_bn::PotTable0_bn(const PotTable0_bn& other) { copyInit_(other); }

PotTable0_bn::PotTable0_bn(PotTable0_bn& other, bool move) {
    if (move) {
        other.makeOwnsData();
        moveInit_(other);
    } else {
        copyInit_(other);
    }
}

PotTable0_bn::~PotTable0_bn() {
    free_();
    if (!ownsData) releaseNodeArray();
}

// Forgets the node array without freeing it (it is shared, or already freed).
void PotTable0_bn::releaseNodeArray() {
    nodes.arr = nullptr;
    nodes.N = 0;
    nodes.cap = 0;
}

// Replaces a shared node array by a private copy of it.
void PotTable0_bn::takePrivateNodeArray() {
    vect_hv<Bnode_bn*> shared = nodes;
    releaseNodeArray();
    nodes.copyInit_(shared);
}

void PotTable0_bn::init_(const BndList_bn& list) {
    releaseNodeArray();
    vars.clear();
    nodes.copyInit_(list);
    data = nullptr;
    ownsData = true;
}

rept_hv* PotTable0_bn::copyInit_(const PotTable0_bn& other, const BndList_bn* list) {
    if (list) ASSERT_hv(list->num() == other.nodes.num());
    init_(list ? *list : other.nodes);
    numEntries = other.numEntries;
    factor = other.factor;
    capacity = 0;
    if (!other.isAllocated()) return nullptr;
    ASSERT_hv(other.numEntries >= 0);
    data = static_cast<float*>(xmallocf_hv(4LL * numEntries));
    if (!data) return TableMemError(-2183, *this);
    if (numEntries > 0) std::memcpy(data, other.data, 4 * (size_t)numEntries);
    capacity = numEntries;
    return nullptr;
}

void PotTable0_bn::moveInit_(PotTable0_bn& other) {
    nodes.arr = other.nodes.arr;
    nodes.N = other.nodes.N;
    nodes.cap = other.nodes.cap;
    data = other.data;
    capacity = other.capacity;
    numEntries = other.numEntries;
    factor = other.factor;
    ownsData = other.ownsData;
    other.ownsData = false;
}

void PotTable0_bn::swap(PotTable0_bn& other, bool keepLists) {
    if (&other == this) return;
    // One flag covers the data and the node array, so keeping the lists while
    // exchanging ownership would leave a table owning a list it doesn't hold.
    if (keepLists && ownsData != other.ownsData) {
        makeOwnsData();
        other.makeOwnsData();
    }
    std::swap(data, other.data);
    std::swap(capacity, other.capacity);
    std::swap(numEntries, other.numEntries);
    std::swap(factor, other.factor);
    std::swap(ownsData, other.ownsData);
    if (!keepLists) {
        std::swap(nodes.arr, other.nodes.arr);
        std::swap(nodes.N, other.nodes.N);
        std::swap(nodes.cap, other.nodes.cap);
        std::swap(vars.arr, other.vars.arr);
        std::swap(vars.N, other.vars.N);
        std::swap(vars.cap, other.vars.cap);
    }
}

void PotTable0_bn::free_() {
    if (!ownsData) return;
    xfree_hv(data);
    data = nullptr;
    capacity = 0;
    nodes.freeArr();
    vars.freeArr();
}

void PotTable0_bn::freeOrphan_() {
    free_();
    vars.freeArr();
}

void PotTable_bn::dealloc() {
    free_();
    releaseNodeArray();
    data = nullptr;
    capacity = 0;
    ownsData = true;
}

void PotTable_bn::reset(const BndList_bn& list) {
    if (ownsData && list.arr != nullptr && list.arr == nodes.arr) {
        BndList_bn keep(list);   // the list is this table's own, about to be freed
        free_();
        init_(keep);
        return;
    }
    free_();
    init_(list);
}

rept_hv* PotTable_bn::copy(const PotTable0_bn& other) {
    if (&other == this) return nullptr;
    free_();
    return copyInit_(other);
}

void PotTable_bn::moveFrom(PotTable0_bn& other) {
    if (&other == this) return;
    free_();
    moveInit_(other);
}

// ---- Ownership and node list --------------------------------------------------------

void PotTable0_bn::makeOwnsData() {
    if (ownsData) return;
    takePrivateNodeArray();
    if (data) {
        float* shared = data;
        data = nullptr;
        capacity = 0;
        if (numEntries >= 0) {
            data = static_cast<float*>(xmallocf_hv(4LL * numEntries));
            if (data) {
                if (numEntries > 0) std::memcpy(data, shared, 4 * (size_t)numEntries);
                capacity = numEntries;
            }
        }
    }
    ownsData = true;
}

void PotTable0_bn::setTable(float* array, PotTable0_bn* receiver) {
    if (receiver) {
        ASSERT_hv(receiver != this);
        ASSERT_hv(!receiver->isAllocated());
        makeOwnsData();
        receiver->makeOwnsData();   // its node list becomes its own, as its data will be
        receiver->data = data;
        receiver->numEntries = numEntries;
        receiver->capacity = capacity;
        receiver->factor = factor;
        data = nullptr;
        capacity = 0;
    } else if (ownsData && data) {
        xfree_hv(data);
        data = nullptr;
        capacity = 0;
    }
    if (array && !data) {
        alloc_init_();
        ASSERT_hv(numEntries >= 0);
    }
    data = array;
    capacity = data ? numEntries : 0;
    factor = 1;
}

float* PotTable0_bn::giveTable() {
    makeOwnsData();
    if (!data) return nullptr;
    make_factor_do_(1);
    float* d = data;
    data = nullptr;
    capacity = 0;
    return d;
}

void PotTable0_bn::switchInputs(const BndList_bn& list) {
    if (&list == &nodes) return;
    vars.clear();
    if (ownsData) {
        nodes.N = 0;
        nodes.copy(list);
    } else {
        nodes.arr = list.arr;
        nodes.N = list.N;
        nodes.cap = list.cap;
    }
}

void PotTable0_bn::switchInput(int i, Bnode_bn* node) {
    ASSERT_hv(0 <= i && i < nodes.num());
    makeOwnsData();
    nodes[i] = node;
    vars.clear();
}

void PotTable0_bn::fixup_node_list(Bnode_bn* node) {
    ASSERT_hv(nodes.num() >= 1);
    ASSERT_hv(node != nullptr);
    ASSERT_hv(!isAllocated() || node->getNumStates() == nodes[nodes.num() - 1]->getNumStates());
    makeOwnsData();
    nodes[nodes.num() - 1] = node;
    vars.clear();
}

void PotTable0_bn::changeToTableFor(const BndList_bn& list) {
    switchInputs(list);
    numEntries = size_space_();
    factor = 1;
    if (!ownsData) {
        data = nullptr;
        capacity = 0;
    } else if (data && !(numEntries >= 0 && capacity >= numEntries)) {
        xfree_hv(data);
        data = nullptr;
        capacity = 0;
    }
    allocateNoThrow();
}

void PotTable0_bn::deallocIfAllAbsent() {
    if (!data) return;
    const float undef = UndefFloat_hv;
    for (int i = 0; i < numEntries; ++i)
        if (data[i] != undef) return;
    if (ownsData) xfree_hv(data);
    data = nullptr;
    capacity = 0;
}

// ---- Allocation and sizes --------------------------------------------------------------

int PotTable0_bn::size_space_() const {
    for (int i = 0; i < nodes.num(); ++i) ASSERT_hv(nodes[i] != nullptr);
    double p = NumProductBig(nodes);
    return p > (double)INT_MAX ? -1 : (int)p;
}

void PotTable0_bn::alloc_init_() {
    numEntries = size_space_();
    factor = 1;
    if (!ownsData) takePrivateNodeArray();
    ownsData = true;
}

void PotTable0_bn::allocateNoThrow() {
    if (data) return;
    alloc_init_();
    capacity = 0;
    if (numEntries < 0 || numEntries > MaxTableEntries_bn) return;
    data = static_cast<float*>(xmallocf_hv(4LL * numEntries));
    if (data) capacity = numEntries;
}

rept_hv* PotTable0_bn::allocate() {
    allocateNoThrow();
    if (data) return nullptr;
    return TableMemError(-2183, *this);
}

void PotTable0_bn::allocateOrThrow() {
    allocateNoThrow();
    if (!data) ThrowRept(TableMemError(-2717, *this));
}

double PotTable0_bn::getNumEntries() const {
    int n = data ? numEntries : size_space_();
    return n >= 0 ? (double)n : NumProductBig(nodes);
}

double PotTable0_bn::getRequiredBytes() const { return 4 * getNumEntries(); }

int PotTable0_bn::getMemUsed() const {
    if (!ownsData) return 0;
    long long used = 8LL * nodes.capacity() + (data ? 4LL * capacity : 0);
    return used > INT_MAX ? INT_MAX : (int)used;
}

// ---- Indexing and rows ------------------------------------------------------------------

int PotTable0_bn::multidimn_index_(const int* states) const { return MultiArrIndexBN_bn(states, nodes); }

int PotTable0_bn::multidimn_no_last_index_(const int* states) const {
    ASSERT_hv(nodes.num() >= 1);
    long long idx = 0;
    int last = nodes.num() - 1;
    for (int i = 0; i < last; ++i) idx = idx * nodes[i]->getNumStates() + states[i];
    return (int)(idx * nodes[last]->getNumStates());
}

int PotTable0_bn::rowLength() const {
    return nodes.num() > 0 ? nodes[nodes.num() - 1]->getNumStates() : 1;
}

// A flat index checked against the table (a state out of range would
// otherwise reach outside the entries).
int PotTable0_bn::checkedIndex(int index) const {
    ASSERT_hv(0 <= index && index < numEntries);
    return index;
}

float* PotTable0_bn::getVecOverLastVar(const int* states) {
    ASSERT_hv(isAllocated());
    ASSERT_hv(nodes.num() >= 1);
    int first = multidimn_no_last_index_(states);
    ASSERT_hv(0 <= first && first + rowLength() <= numEntries);
    make_factor_do_(1);
    return data + first;
}

void PotTable0_bn::setVecOverLastVar(int firstIndex, const float* vec) {
    ASSERT_hv(isAllocated());
    ASSERT_hv(nodes.num() >= 1);
    int n = rowLength();
    ASSERT_hv(0 <= firstIndex && firstIndex + n <= numEntries);
    float* row = data + firstIndex;
    if (factor == 1) {
        std::memcpy(row, vec, 4 * (size_t)n);
        return;
    }
    const float minReal = MinRealFloat_hv, inf = InfinityFloat_hv;
    double k = 1 / factor;
    for (int i = 0; i < n; ++i) {
        float v = vec[i];
        row[i] = (v == 0 || IsMarker(v, minReal, inf)) ? v : StoreScaled(v * k);
    }
}

void PotTable0_bn::setVecOverLastVar(const int* states, const float* vec) {
    ASSERT_hv(nodes.num() >= 1);
    setVecOverLastVar(multidimn_no_last_index_(states), vec);
}

// ---- Scale factor ---------------------------------------------------------------------------

// Multiplies every ordinary entry by ratio; 0 and the markers stay.
void PotTable0_bn::scaleEntries(double ratio) {
    const float minReal = MinRealFloat_hv, inf = InfinityFloat_hv;
    for (int i = 0; i < numEntries; ++i) {
        float e = data[i];
        if (e == 0 || IsMarker(e, minReal, inf)) continue;
        data[i] = StoreScaled(e * ratio);
    }
}

void PotTable0_bn::make_factor_do_(double new_factor) {
    ASSERT_hv(new_factor > 0);
    if (!data || factor == new_factor) return;
    scaleEntries(factor / new_factor);
    factor = new_factor;
}

void PotTable0_bn::make_factors_same_(PotTable0_bn& other) {
    if (factor < other.factor) make_factor_do_(other.factor);
    else if (other.factor < factor) other.make_factor_do_(factor);
}

void PotTable0_bn::updateSharedTable() {
    if (factor != 1) make_factor_do_(1);
}

void PotTable0_bn::factor_fixes_underflow_() {
    if (!data) return;
    // The ordinary entries' sum, stopping once it is plainly large enough.
    const float minReal = MinRealFloat_hv, inf = InfinityFloat_hv;
    const double limit = 1e-10;
    double s = 0;
    for (int i = 0; i < numEntries; ++i) {
        float e = data[i];
        if (IsMarker(e, minReal, inf)) continue;
        s += e;
        if (s >= limit) return;
    }
    double m = std::fabs(s);
    if (m == 0 || !(m < limit)) return;
    double nf = m * factor;
    if (nf > 0 && nf != factor) make_factor_do_(nf);
}

void PotTable0_bn::checkOverflow() {
    ASSERT_hv(isAllocated());
    const float minReal = MinRealFloat_hv, inf = InfinityFloat_hv;
    double s = 0;
    for (int i = 0; i < numEntries; ++i)
        if (!IsMarker(data[i], minReal, inf)) s += data[i];
    if (s > 1e10) {
        scaleEntries(1 / s);
        factor *= s;
    }
}

// ---- Queries ------------------------------------------------------------------------------

bool PotTable0_bn::hasZero() const {
    if (!data) return false;
    for (int i = 0; i < numEntries; ++i)
        if (data[i] == 0) return true;
    return false;
}

template <bool undefIsZero>
bool PotTable0_bn::hasOnlyOneNonzeroPerRow() const {
    if (!data) return undefIsZero;
    int n = rowLength();
    if (n <= 0) return true;
    const float undef = UndefFloat_hv;
    for (int r = 0; r + n <= numEntries; r += n) {
        int count = 0;
        for (int k = 0; k < n; ++k) {
            float e = data[r + k];
            if (e == 0 || (undefIsZero && e == undef)) continue;
            if (++count > 1) return false;
        }
    }
    return true;
}
template bool PotTable0_bn::hasOnlyOneNonzeroPerRow<true>() const;
template bool PotTable0_bn::hasOnlyOneNonzeroPerRow<false>() const;

bool PotTable0_bn::isAllOnes(double tolerance) const {
    if (!data) return false;
    auto clip = [](double v) {
        if (!(v >= FLT_MIN)) return FLT_MIN;
        if (v > FLT_MAX) return FLT_MAX;
        return (float)v;
    };
    float lo = clip((1 - tolerance) / factor), hi = clip((1 + tolerance) / factor);
    for (int i = 0; i < numEntries; ++i)
        if (!(data[i] >= lo && data[i] <= hi)) return false;
    return true;
}

bool PotTable0_bn::isAllZeros() const {
    if (!data) return false;
    for (int i = 0; i < numEntries; ++i)
        if (data[i] != 0) return false;
    return true;
}

bool PotTable0_bn::isAllDefined(int* first) const {
    if (!data) {
        if (first) *first = 0;
        return false;
    }
    const float undef = UndefFloat_hv;
    for (int i = 0; i < numEntries; ++i)
        if (data[i] == undef) {
            if (first) *first = i;
            return false;
        }
    return true;
}

bool PotTable0_bn::isEqualAndSameRepn(const PotTable0_bn& other) const {
    if (!data || !other.data) return false;
    if (data == other.data) return true;
    if (numEntries != other.numEntries) return false;
    return numEntries <= 0 || std::memcmp(data, other.data, 4 * (size_t)numEntries) == 0;
}

double PotTable0_bn::findMinValue() const {
    ASSERT_hv(isAllocated());
    if (numEntries <= 0) return 0;
    float m = MinArrValue_hv(data, numEntries);
    return IsTableMarker_bn(m) ? MarkerToDouble(m) : m * factor;
}

double PotTable0_bn::sumOfElements() const {
    ASSERT_hv(isAllocated());
    return SumOf_hv(data, numEntries) * factor;
}

void PotTable0_bn::copyToArray(double* out) const {
    ASSERT_hv(isAllocated());
    const float minReal = MinRealFloat_hv, inf = InfinityFloat_hv;
    for (int i = 0; i < numEntries; ++i) {
        float e = data[i];
        out[i] = IsMarker(e, minReal, inf) ? MarkerToDouble(e) : e * factor;
    }
}

void PotTable0_bn::sumToArray(double* out) const {
    ASSERT_hv(isAllocated());
    for (int i = 0; i < numEntries; ++i) out[i] += data[i] * factor;
}

// ---- Scalar arithmetic ------------------------------------------------------------------

void PotTable0_bn::multBy(double x) {
    ASSERT_hv(isAllocated());
    ASSERT_hv(!std::isnan(x));
    if (x == 1) return;
    if (x == 0) {
        for (int i = 0; i < numEntries; ++i) data[i] = 0;
        return;
    }
    if (x < 0) {
        // The factor stays positive: the sign goes into the entries.
        const float minReal = MinRealFloat_hv, inf = InfinityFloat_hv;
        for (int i = 0; i < numEntries; ++i) {
            float e = data[i];
            if (e != 0 && !IsMarker(e, minReal, inf)) data[i] = -e;
        }
        x = -x;
    }
    double nf = factor * x;
    if (nf == 0) {
        MultArrByScalar_hv(data, numEntries, x);   // the product underflows
    } else if (std::isinf(nf)) {
        // Past the double range: move what fits into the entries.
        double k = x / (DBL_MAX / factor);
        factor = DBL_MAX;
        scaleEntries(k);
    } else {
        factor = nf;
    }
}

void PotTable0_bn::multAndAdd(double a, double b) {
    ASSERT_hv(isAllocated());
    const float minReal = MinRealFloat_hv, inf = InfinityFloat_hv;
    double add = b / factor;
    for (int i = 0; i < numEntries; ++i) {
        float e = data[i];
        if (e >= 0 && !IsMarker(e, minReal, inf)) data[i] = StoreScaled(e * a + add);
    }
}

void PotTable0_bn::addNum(double x) {
    ASSERT_hv(isAllocated());
    double a = x / factor;
    if (!(std::fabs(a) >= FLT_MIN)) return;
    const float minReal = MinRealFloat_hv, inf = InfinityFloat_hv;
    for (int i = 0; i < numEntries; ++i) {
        float e = data[i];
        if (IsMarker(e, minReal, inf)) continue;
        double v = e + a;
        data[i] = std::fabs(v / a) < 1e-5 ? 0.0f : StoreScaled(v);
    }
}

void PotTable0_bn::addProbab(double x) {
    ASSERT_hv(isAllocated());
    double a = x / factor;
    if (!(std::fabs(a) >= FLT_MIN)) return;
    const float minReal = MinRealFloat_hv, inf = InfinityFloat_hv;
    float t = (float)(std::fabs(a) * 2e-6 * 2);
    for (int i = 0; i < numEntries; ++i) {
        float e = data[i];
        if (!(e >= 0) || IsMarker(e, minReal, inf)) continue;
        double v = e + a;
        data[i] = v < t ? 0.0f : StoreScaled(v);
    }
}

void PotTable0_bn::fill(float v) {
    allocateOrThrow();
    factor = 1;
    if (v != UndefFloat_hv && v != ImpossFloat_hv && numEntries > 0) {
        double m = std::fabs((double)numEntries * v);
        if (m != 0 && m < 1e-10) {
            factor = m;
            v = (float)((v > 0 ? 1.0 : -1.0) / numEntries);
        }
    }
    for (int i = 0; i < numEntries; ++i) data[i] = v;
}

// ---- Special values -----------------------------------------------------------------------

void PotTable0_bn::substUndefWithZero() {
    if (!data) {
        allocateNoThrow();
        if (data) std::memset(data, 0, 4 * (size_t)numEntries);
        return;
    }
    const float undef = UndefFloat_hv;
    for (int i = 0; i < numEntries; ++i)
        if (data[i] == undef) data[i] = 0;
}

void PotTable0_bn::substUndefImpossWithZero() {
    if (!data) {
        allocateNoThrow();
        if (data) std::memset(data, 0, 4 * (size_t)numEntries);
        return;
    }
    for (int i = 0; i < numEntries; ++i)
        if (!(data[i] >= 0)) data[i] = 0;
}

void PotTable0_bn::substUndefWithUniform() {
    if (nodes.num() < 1) FailAssert_hv("nodes.hasSome()", __FILE__, __LINE__);
    int n = rowLength();
    if (!data) {
        allocateNoThrow();
        if (data)
            for (int i = 0; i < numEntries; ++i) data[i] = 1.0f / (float)n;
        return;
    }
    if (n <= 0) return;
    make_factor_do_(1);
    for (int r = 0; r + n <= numEntries; r += n) FillUndefWithUniformBelvec(data + r, n);
}

void PotTable0_bn::substZeroWithImposs() {
    if (!data) return;
    const float imposs = ImpossFloat_hv;
    for (int i = 0; i < numEntries; ++i)
        if (data[i] == 0) data[i] = imposs;
}

void PotTable0_bn::putImpossWhereZerosIn(const PotTable0_bn& other) {
    ASSERT_hv(isAllocated());
    ASSERT_hv(other.isAllocated());
    ASSERT_hv(other.numEntries == numEntries);
    const float imposs = ImpossFloat_hv;
    for (int i = 0; i < numEntries; ++i)
        if (other.data[i] == 0) data[i] = imposs;
}

// ---- Normalisation -------------------------------------------------------------------------

void PotTable0_bn::normalizeToSumOne() {
    ASSERT_hv(isAllocated());
    const float minReal = MinRealFloat_hv, inf = InfinityFloat_hv;
    double s = 0;
    for (int i = 0; i < numEntries; ++i)
        if (!IsMarker(data[i], minReal, inf)) s += data[i];
    if (s != 0 && s != 1) {
        for (int i = 0; i < numEntries; ++i) {
            float e = data[i];
            if (e != 0 && !IsMarker(e, minReal, inf)) data[i] = StoreScaled(e / s);
        }
    }
    factor = 1;
}

namespace {
// The rest of one row of normalizeProbsCheck once its sum is known and every
// entry is an ordinary number >= 0: what NormalizeBelvecCheck_hv does with
// such a row, giving the same floats (the caller adds from the last entry
// to the first in double, as it does, and each quotient is rounded alike).
inline float SlotFloat(double x) { return x >= FLT_MIN && x <= FLT_MAX ? (float)x : ToFloatClip_hv(x); }

// The slot gets the row's true total: the sum as a float, times the
// table's factor `fac`.
inline int FinishPlainRow(float* row, int n, double sum, float* slot, double fac) {
    if (slot) {
        float f = SlotFloat(sum);
        *slot = fac != 1 ? SlotFloat(f * fac) : f;
    }
    if (sum == 0) return -20;
    if (sum > 0.999999 && sum < 1.000001) return 20;
    // Every quotient lies in [0, 1]; one too small for a normal float is
    // raised to the smallest normal one, as the clipping conversion does.
    double k = 1 / sum;
    int i = 0;
#if defined(__SSE2__)
    // Four entries at a time, with the same double products and the same
    // roundings.  With a finite sum, k is at least 1 / (n FLT_MAX), so a
    // product is 0 exactly when its entry is; an infinite sum (an infinite
    // entry) takes the scalar loop.
    if (sum <= DBL_MAX && n >= 4) {
        const __m128d kk = _mm_set1_pd(k);
        const __m128 lo = _mm_set1_ps(FLT_MIN), zero = _mm_setzero_ps();
        auto scale = [&](__m128 x) {
            __m128d p0 = _mm_mul_pd(_mm_cvtps_pd(x), kk);
            __m128d p1 = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(x, x)), kk);
            __m128 f = _mm_movelh_ps(_mm_cvtpd_ps(p0), _mm_cvtpd_ps(p1));
            f = _mm_max_ps(lo, f);   // lo where f < lo, else f
            return _mm_and_ps(f, _mm_cmpneq_ps(x, zero));
        };
        // The last four entries are scaled from their old values before the
        // loop overwrites any of them, and stored after it: the entries both
        // cover get the same value twice, and no entry is left to a scalar
        // tail.
        const __m128 last = scale(_mm_loadu_ps(row + n - 4));
        for (; i + 4 <= n; i += 4) _mm_storeu_ps(row + i, scale(_mm_loadu_ps(row + i)));
        _mm_storeu_ps(row + n - 4, last);
        return 0;
    }
#endif
    for (; i < n; ++i) {
        double p = row[i] * k;
        float f = std::max((float)p, FLT_MIN);
        row[i] = p != 0 ? f : 0.0f;
    }
    return 0;
}
}  // namespace

namespace {
// Whether some of the m floats has its sign bit set.
inline bool AnySignBit(const float* p, long long m) {
    long long i = 0;
#if defined(__SSE2__)
    __m128 acc = _mm_setzero_ps();
    for (; i + 4 <= m; i += 4) acc = _mm_or_ps(acc, _mm_loadu_ps(p + i));
    if (_mm_movemask_ps(acc)) return true;
#endif
    unsigned bits = 0;
    for (; i < m; ++i) {
        unsigned b;
        std::memcpy(&b, p + i, sizeof b);
        bits |= b;
    }
    return bits >> 31;
}

inline bool RowNonNegative(const float* p, int n) {
    bool q = true;
    for (int i = 0; i < n; ++i) q &= p[i] >= 0;
    return q;
}
}  // namespace

int PotTable0_bn::normalizeProbsCheck(float* sums, int rowLen) {
    ASSERT_hv(isAllocated());
    ASSERT_hv(rowLen > 0 && numEntries % rowLen == 0);
    // Locals, so that the stores into the rows need not be assumed to change them.
    float* const d = data;
    const double fac = factor;
    const int n = rowLen;
    const long long nrows = numEntries / rowLen;
    int code = 0;
    bool same = true;
    // Everything after the sum: a row holding a marker or a negative entry
    // goes the general way.
    auto finish = [&](long long r, double sum, bool plain) {
        float* row = d + r * n;
        float* slot = sums ? sums + r : nullptr;
        int c;
        if (plain) {
            c = FinishPlainRow(row, n, sum, slot, fac);
        } else {
            c = NormalizeBelvecCheck_hv(row, n, slot);
            // The slot becomes the row's true total; an impossible row's 1
            // is a placeholder and stays.
            if (slot && fac != 1 && c != -16) *slot = SlotFloat(*slot * fac);
        }
        if (r == 0) code = c;
        else same &= c == code;
    };
    // Rows are short, and each sum is a chain of dependent additions: four
    // rows are summed side by side so that their chains overlap.  Whether a
    // row is plain (every entry a number >= 0) is settled for the four rows
    // at once: no entry of the block has its sign bit set, and no sum is a
    // NaN (which a NaN entry makes it).  Only a block with a sign bit set
    // looks at its rows one by one (-0 is plain there).
    long long r = 0;
    for (; r + 4 <= nrows; r += 4) {
        const float* p = d + r * n;
        double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        for (int i = n - 1; i >= 0; --i) {
            s0 += p[i];
            s1 += p[n + i];
            s2 += p[2 * n + i];
            s3 += p[3 * n + i];
        }
        bool q0 = true, q1 = true, q2 = true, q3 = true;
        if (AnySignBit(p, 4 * n)) {
            q0 = RowNonNegative(p, n);
            q1 = RowNonNegative(p + n, n);
            q2 = RowNonNegative(p + 2 * n, n);
            q3 = RowNonNegative(p + 3 * n, n);
        }
        finish(r, s0, q0 && s0 == s0);
        finish(r + 1, s1, q1 && s1 == s1);
        finish(r + 2, s2, q2 && s2 == s2);
        finish(r + 3, s3, q3 && s3 == s3);
    }
    for (; r < nrows; ++r) {
        const float* p = d + r * n;
        double s = 0;
        bool q = true;
        for (int i = n - 1; i >= 0; --i) {
            q &= p[i] >= 0;
            s += p[i];
        }
        finish(r, s, q);
    }
    factor = 1;
    return same ? code : 0;
}

bool PotTable0_bn::postpareLinkReversal() {
    ASSERT_hv(isAllocated());
    make_factor_do_(1);
    int n = rowLength();
    if (n <= 0) return true;
    int nrows = numEntries / n, counted = 0;
    for (int r = 0; r < nrows; ++r) {
        float* row = data + (long long)r * n;
        double s = 0;
        for (int k = 0; k < n; ++k) {
            s += row[k];
            if (row[k] > 1) row[k] = 1;
        }
        if (s < 0.999998) {
            ++counted;
            if (s != 0)
                for (int k = 0; k < n; ++k) row[k] = 0;
        }
    }
    return counted == nrows;
}

namespace {
// A destination of multToUnnormalize: its own data, as large as the source's.
void PrepareUnnormalizeDest(PotTable0_bn& dest, const PotTable0_bn& src) {
    if (!dest.ownsData) {
        dest.data = nullptr;
        dest.capacity = 0;
    }
    if (!dest.isAllocated()) dest.allocateOrThrow();
    ASSERT_hv(dest.numEntries == src.numEntries);
}
}  // namespace

void PotTable0_bn::multToUnnormalize(PotTable0_bn& dest, double ncases) const {
    ASSERT_hv(isAllocated());
    const double UNDEF_DBL = UndefDbl_hv;
    ASSERT_hv(ncases != UNDEF_DBL);
    PrepareUnnormalizeDest(dest, *this);
    if (dest.data != data && numEntries > 0) std::memcpy(dest.data, data, 4 * (size_t)numEntries);
    dest.factor = factor;
    dest.multBy(ncases);   // keeps the factor positive when ncases is 0 or negative
}

void PotTable0_bn::multToUnnormalize(PotTable0_bn& dest, const float* weights, int rowLen) const {
    ASSERT_hv(isAllocated());
    ASSERT_hv(rowLen > 0 && numEntries % rowLen == 0);
    PrepareUnnormalizeDest(dest, *this);
    const float minReal = MinRealFloat_hv, inf = InfinityFloat_hv;
    int nrows = numEntries / rowLen;
    for (int r = 0; r < nrows; ++r) {
        float w = weights[r];
        const float* src = data + (long long)r * rowLen;
        float* dst = dest.data + (long long)r * rowLen;
        for (int k = 0; k < rowLen; ++k) {
            float e = src[k];
            dst[k] = (e >= 0 && !IsMarker(e, minReal, inf)) ? e * w : e;
        }
    }
    dest.factor = factor;
}

// ---- Guarded increments --------------------------------------------------------------------

int PotTable0_bn::incrEntry(const int* states, float amount, float* old, float** where) {
    ASSERT_hv(isAllocated());
    float* cell = data + checkedIndex(multidimn_index_(states));
    float c = (float)(amount / factor);
    if (old) {
        *old = *cell;
        if (where) *where = cell;
    }
    float e = *cell + c;
    if (e > 0 && !CountFitsEntry((double)e * factor)) return INCR_PAST_RANGE;
    if (e >= 0) *cell = e;
    else if (e >= -2e-6f) *cell = 0;
    else return -2458;   // the cell keeps its value, bit for bit
    return 0;
}

int PotTable0_bn::incrEntrySlow(int index, float amount, float* old, float** where) {
    ASSERT_hv(isAllocated());
    float* cell = data + checkedIndex(index);
    double cd = amount / factor;
    float c = (float)cd;
    float o = *cell;
    if (old) {
        *old = o;
        if (where) *where = cell;
    }
    float e = o + c;
    if (e > 0 && !CountFitsEntry((double)e * factor)) return INCR_PAST_RANGE;
    if (cd > 0 && !(e > o)) {
        // The increment is lost to float rounding: raise the cell by a step
        // of 1e-5 of its value with probability increment / step, so that the
        // expected total stays right.
        float f = (float)(e * 1e-5);
        double r = NewRandomFrac_hv(TableRandGen(nodes)) * f;
        if (!(cd > r)) return 0;
        e = e + f;
        if (!(e > o)) return -2457;
        *cell = e;
        return 0;
    }
    if (e >= 0) *cell = e;
    else if (e >= -2e-6f) *cell = 0;
    else return -2458;
    return 0;
}

long long PotTable0_bn::firstRowPastRange() const {
    if (!isAllocated() || numEntries <= 0) return -1;
    const int n = rowLength();
    if (n <= 0) return -1;
    const long long rows = numEntries / n;
    for (long long r = 0; r < rows; ++r) {
        const float* row = data + r * n;
        double sum = 0;
        for (int k = 0; k < n; ++k)
            if (!IsTableMarker_bn(row[k]) && row[k] > 0) sum += row[k];
        if (!CountFitsEntry(sum * factor)) return r;
    }
    return -1;
}

void PotTable0_bn::undoIncrEntry(float* where, float* old) {
    ASSERT_hv(isAllocated());
    std::swap(*where, *old);
}

// ---- Variables, iterator, checks and lookups ------------------------------------------

const Varbls& PotTable0_bn::fillVars() {
    NodesToVarbls(vars, nodes);
    return vars;
}

Maiter_hv* PotTable0_bn::getMaiterTry() const {
    Bnode_bn* first = FirstNode_hv(nodes);
    return first && first->net ? &first->net->maiter : nullptr;
}

namespace {
// Whether `prefix` is the first nodes of `nodes`, in order.
bool IsPrefixOf(const BndList_bn& prefix, const BndList_bn& nodes) {
    if (prefix.num() > nodes.num()) return false;
    for (int i = 0; i < prefix.num(); ++i)
        if (prefix[i] != nodes[i]) return false;
    return true;
}

// NormalizeFloatMulti_hv over consecutive blocks of n floats (the blocks of
// a table conditioned on its first nodes), in the same order and with the
// same roundings, without the walk's per-block overhead for short blocks.
void NormalizeBlocks(float* data, int numEntries, int n, double* commonsum) {
    const double undef = UndefDbl_hv, bad = BadDbl_hv;
    if (commonsum) *commonsum = undef;
    if (n <= 0) return;
    for (long long b = 0; b + n <= numEntries; b += n) {
        float* blk = data + b;
        double sum = 0;
        for (int i = 0; i < n; ++i) sum += blk[i];
        if (commonsum) {
            if (*commonsum == undef) *commonsum = sum;
            else if (*commonsum == bad || !eqf_hv(*commonsum, sum, 1e-6)) *commonsum = bad;
        }
        if (sum == 0 || (sum > 0.999999 && sum < 1.000001)) continue;
        const double recip = 1 / sum;
        for (int i = 0; i < n; ++i) {
            float x = blk[i];
            if (x != 0) blk[i] = (float)(recip * x);
        }
    }
}
}  // namespace

void PotTable0_bn::normalizeConditionals(const BndList_bn& condnodes, double* commonsum) {
    ASSERT_hv(isAllocated());
    if (IsPrefixOf(condnodes, nodes) && numEntries > 0) {
        double outer = NumProductBig(condnodes);
        NormalizeBlocks(data, numEntries, outer > 0 ? (int)(numEntries / outer) : 0, commonsum);
    } else {
        NormalizeConditionals(data, nodes, condnodes, commonsum);
    }
    const double bad = BadDbl_hv, undef = UndefDbl_hv;
    if (commonsum && *commonsum != bad && *commonsum != undef) *commonsum *= factor;
    factor = 1;
}

rept_hv* PotTable0_bn::checkProbs(bool normalized, bool named, bool fix, bool fixSmall, bool zeroOk,
                                  bool undefOk, bool* hadUndef) {
    ASSERT_hv(nodes.num() >= 1);
    if (data) make_factor_do_(1);   // the check reads probabilities
    int np = nodes.num() - 1;
    vec_hv<int> counts;
    vec_hv<const char*> names;
    for (int i = 0; i < np; ++i) {
        counts.add(nodes[i]->getNumStates());
        names.add(nodes[i]->getName());
    }
    TableShape shape;
    shape.nodeName = nodes[np]->getName();
    shape.numStates = nodes[np]->getNumStates();
    shape.numParents = np;
    shape.parentStates = counts.arr;
    shape.parentNames = names.arr;
    return CheckProbabs(data, shape, normalized, named, fix, fixSmall, zeroOk, undefOk, hadUndef);
}

double PotTable0_bn::lookup(const icase_bn& cs, int st) const {
    ASSERT_hv(isAllocated());
    int index = cs.getMultiDimnIndex();
    if (index < 0) {
        newerr_hv(-2565, "case does not contain a state value for each >-node");
        return -1;
    }
    // A state past its node's count would pick another configuration's cell.
    for (int i = 0; i < cs.numVars(); ++i) ASSERT_hv(cs.getState(i) < cs.nodes[i]->getNumStates());
    if (cs.numVars() == nodes.num() - 1) {
        int n = rowLength();
        ASSERT_hv(0 <= st && st < n);
        index = (int)((long long)index * n + st);
    } else {
        ASSERT_hv(cs.numVars() == nodes.num());
    }
    float e = data[checkedIndex(index)];
    if (e == UndefFloat_hv) return e;
    return e * factor;
}
