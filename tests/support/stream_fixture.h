// A fixture for tests that make streams: every stream a test keeps is
// deleted after it, unless the test deleted it itself and said so.
#pragma once
#include <vector>

#include "support/library_fixture.h"
#include "textio/stream.h"

class StreamsMadeTest : public FilesTest {
protected:
    void TearDown() override {
        for (stream_hv* s : made) DeleteStream_hv(s);
        made.clear();
        FilesTest::TearDown();
    }
    stream_hv* Keep(stream_hv* s) {
        made.push_back(s);
        return s;
    }
    void Forget(stream_hv* s) {
        for (auto& m : made)
            if (m == s) m = nullptr;
    }
    std::vector<stream_hv*> made;
};
