// Working sets of cases, their divisions, and likelihood scores.
#include "learning/workingdata.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <string>

#include "cases/caselists.h"
#include "foundation/stredit.h"
#include "model/caserecord.h"
#include "cases/caseset.h"
#include "cases/findingsfile.h"
#include "core/console.h"
#include "core/env.h"
#include "core/errors.h"
#include "foundation/numparse.h"
#include "foundation/random.h"
#include "foundation/strin.h"
#include "inference/junctree.h"
#include "inference/queries.h"
#include "model/bnet.h"
#include "model/bnode.h"
#include "textio/stream.h"

// ---- Working sets -----------------------------------------------------------------------------

WorkingData::WorkingData(const BndList_bn& nodes, double weight) : nodes_(&nodes), owns_(true), weight_(weight) {
    setNumberDivisions(5);
}

WorkingData::WorkingData(Cases& cases, double w)
    : nodes_(&cases.nodes), cases_(cases.cases.begin()), num_(cases.cases.num()), weight_(w * cases.freqMult) {
    setNumberDivisions(5);
}

WorkingData::WorkingData(const WorkingData& other)
    : nodes_(other.nodes_), cases_(other.cases_), num_(other.num_), weight_(other.weight_) {
    setNumberDivisions(5);
}

void WorkingData::setNumberDivisions(int n) {
    ASSERT_hv(n > 0);
    numDivisions_ = n;
    divisionSize_ = num_ / n;
    setCurrentDivisionNumber(0);
}

void WorkingData::setCurrentDivisionNumber(int divisionNumber) {
    ASSERT_hv(divisionNumber >= 0 && divisionNumber < numDivisions_);
    currentDivision_ = divisionNumber;
    divisionStart_ = divisionNumber * divisionSize_;
    divisionEnd_ = divisionSize_ * (divisionNumber + 1) - 1;
}

void WorkingData::getDataAtCurrentDivision(WorkingData& out) const {
    ASSERT_hv(divisionStart_ >= 0);
    ASSERT_hv(divisionEnd_ < num_);
    for (int i = divisionStart_; i <= divisionEnd_; ++i) out.addCase(cases_[i]);
}

void WorkingData::getRemainingData(WorkingData& out) const {
    ASSERT_hv(divisionStart_ >= 0);
    ASSERT_hv(divisionEnd_ < num_);
    for (int i = 0; i < divisionStart_; ++i) out.addCase(cases_[i]);
    for (int i = divisionEnd_ + 1; i < num_; ++i) out.addCase(cases_[i]);
}

void WorkingData::addCase(icase_bn* cs) {
    ASSERT_hv(owns_);
    owned_.push_back(cs);
    cases_ = owned_.data();
    num_ = (int)owned_.size();
}

void WorkingData::shuffle(RandGen_hv& gen) {
    if (!owns_) {
        // A shared array is copied before its order changes.
        owned_.assign(cases_, cases_ + num_);
        owns_ = true;
        cases_ = owned_.data();
    }
    for (int i = 0; i + 1 < num_; ++i) {
        const int j = i + NewRandomInt_hv(num_ - i, gen);
        std::swap(owned_[(size_t)i], owned_[(size_t)j]);
    }
}

void WorkingData::print() const {
    for (int i = 0; i < num_; ++i) DPrintfCont_hv(1, "%4d: ", i);
}

void WorkingData::writeCasesToFile(const char* path) {
    std::unique_ptr<FileSpec_hv> file(new FileSpec_hv(NewStrCopy_hv(path), CurEnv_hv));
    for (int i = 0; i < num_; ++i) {
        cases_[i]->applyToFindings();
        (void)WriteCase_ibn(*nodes_, *file, i, cases_[i]->freq);
    }
}

// ---- Score trackers ---------------------------------------------------------------------------

BestScore::BestScore() : best(DBL_MAX) {}

void BestScore::update(int iter, double score) {
    if (score < best) {
        best = score;
        iteration = iter;
    }
}

ScoreStats::ScoreStats() : minimum(DBL_MAX), maximum(-DBL_MAX), stdDev(DBL_MAX) {}

void ScoreStats::update(double x) {
    count += 1;
    sum += x;
    sumSquares += x * x;
    mean = sum / count;
    if (count > 1) {
        const double v = (sumSquares - sum * sum / count) / (count - 1);
        stdDev = std::sqrt(v > 0 ? v : 0);
    }
    if (x < minimum) minimum = x;
    if (x > maximum) maximum = x;
}

// ---- Likelihood scores ------------------------------------------------------------------------

double CalcMeanNegLogLikeli(WorkingData& data, Bnet_bn& net, double* zeroProbWeight, double* scoredWeight) {
    if (zeroProbWeight) *zeroProbWeight = 0;
    if (scoredWeight) *scoredWeight = 0;
    // A net without a junction tree would fail every case for the same
    // reason: it is compiled first, and a net that cannot be fails at once.
    if (net.junc_step < JS_TREE && net.nodes.num() > 0) {
        rept_hv* r = CompileNetCliq(&net, false, false, false, false);
        if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) ThrowRept(r);
    }
    RestoreFindingsOnExit keep(data.nodes());
    // The sums are kept as multiples of 2^scale: weights each near the
    // largest double sum past it, and the mean is a ratio that the common
    // factor leaves alone.  While the total stays below 2^1000 the sum of
    // -ln P (at most about 745 a unit of weight) stays finite too.
    double sum = 0, total = 0;
    int scale = 0;
    const double roomy = std::ldexp(1.0, 1000);
    auto scaled = [&](double w) {
        double x = std::ldexp(w, -scale);
        while (total + x >= roomy) {
            sum = std::ldexp(sum, -64);
            total = std::ldexp(total, -64);
            scale += 64;
            x = std::ldexp(w, -scale);
        }
        return x;
    };
    for (int i = 0; i < data.numCases(); ++i) {
        icase_bn& cs = *data.caseAt(i);
        if (cs.freq == 0) continue;
        cs.applyToFindings();
        // An earlier inconsistent-findings report would be taken for this case's.
        rept_hv* pending = GetNextError(ERROR_ERR, CurEnv_hv, nullptr, 0, NUM_DISPLAY_ERR, -1);
        if (pending && pending->isInCategory(INCONSIS_FINDINGS_COND) && !pending->isGeneric()) pending->clear();
        rept_hv* report = Okay_rept_hv;
        const double P = GetFindingsProbab_ibn(net, &report, false);
        if (P > 0) {
            const double w = scaled(cs.freq);
            sum -= std::log(P) * w;
            total += w;
        } else if (P == 0) {
            if (!zeroProbWeight) return InfinityDbl_hv;
            *zeroProbWeight += cs.freq;
            if (IsPosInfinity_hv(*zeroProbWeight))
                ThrowRept(newerr_hv(-5959,
                                    "the weights of the cases with findings of probability 0 sum past the largest "
                                    "number, for >-net %s",
                                    net.name));
        } else {
            if (!report || report->isGeneric() || report->severity < ERROR_ERR)
                ThrowRept(newerr_hv(-2602,
                                    "couldn't calculate log likelihood, because couldn't calculate joint probability "
                                    "of findings for >-net %s",
                                    net.name));
            // The case is left out of the mean as it is; its report tells which it was.
            const std::string old = report->mesg ? report->mesg : "";
            char id[40] = "", line[60] = "";
            if (cs.IDnum != -1) Snprintf8_hv(id, sizeof id, " #%lld", cs.IDnum);
            if (cs.rowIndex != -1) Snprintf8_hv(line, sizeof line, " (file line number %d)", cs.rowIndex);
            report->setMessage(3, 2, "%s, in case%s%s (while calculating log-likelihood)", old.c_str(), id, line);
        }
    }
    ASSERT_hv(!(total == 0 && sum != 0));   // IF (total_multiplicity == 0, likeli_score == 0)
    if (scoredWeight) *scoredWeight = scale == 0 ? total : std::min(std::ldexp(total, scale), DBL_MAX);
    return total == 0 ? 0.0 : sum / total;
}

double CalcMeanNegLogLikeli(Caseset& caseset, Bnet_bn& net, const BndList_bn* nodes, double* zeroProbWeight) {
    ASSERT_hv(nodes);
    if (zeroProbWeight) *zeroProbWeight = 0;
    const BndList_bn list(*nodes);
    double weight = 1.0;
    if (!caseset.getFileFavorText(0, &weight))
        ThrowRept(newerr_hv(-5943, "can't score >-net '%s' against >-Caseset '%s', because it has no case file",
                            net.name, caseset.name ? caseset.name : ""));
    rept_hv* r = caseset.derive(list, &net);
    if (r && r != NoReq_rept_hv && r->severity >= ERROR_ERR) ThrowRept(r);
    WorkingData data(*caseset.cases, weight);
    double scored = 0;
    const double score = CalcMeanNegLogLikeli(data, net, zeroProbWeight, &scored);
    // A mean over no case is no score (0 would read as a perfect one).  Cases
    // left out as impossible are told in *zeroProbWeight, so those stay 0.
    if (scored == 0 && score != InfinityDbl_hv && !(zeroProbWeight && *zeroProbWeight > 0))
        ThrowRept(newerr_hv(-5945,
                            "can't score >-net '%s' against >-Caseset '%s', because no case of it could be scored "
                            "(it holds none with a finding for these >-node-s and a weight above 0)",
                            net.name, caseset.name ? caseset.name : ""));
    return score;
}
