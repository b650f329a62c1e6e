// A fixture for tests that read and write nets through streams they make:
// the clock that stamps what is written is held at "no time" for each test,
// so that written text carries no date and two writings agree; helpers read
// a net from text and write it out again.
#pragma once
#include <ctime>
#include <string>

#include "formats/netwrite.h"
#include "jovira.h"
#include "model/bnet.h"
#include "support/net_text.h"
#include "support/stream_fixture.h"

class UndatedStreamsTest : public StreamsMadeTest {
protected:
    void SetUp() override {
        StreamsMadeTest::SetUp();
        savedClock_ = StampClock_bn;
        StampClock_bn = [] { return (time_t)-1; };
    }
    void TearDown() override {
        StampClock_bn = savedClock_;
        StreamsMadeTest::TearDown();
    }
    // A kept memory stream named "mem.dne" holding `text`.
    stream_hv* Memory(const std::string& text) {
        stream_hv* s = Keep(NewMemoryStream_hv("mem.dne", env, nullptr));
        SetStreamContents_hv(s, text.data(), (long long)text.size(), 1);
        return s;
    }
    // The net read from `text` through such a stream.
    net_bn* Read(const std::string& text, int options = 0) { return ReadNet_bn(Memory(text), options); }
    // The text the net writes.
    std::string Write(net_bn* net) { return WrittenNetText(env, static_cast<Bnet_bn*>(net)); }

private:
    time_t (*savedClock_)() = nullptr;
};
