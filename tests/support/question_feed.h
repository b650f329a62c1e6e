// Console questions answered from a text: a pipe stands in for the console
// until the guard goes.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/questions.h"

class QuestionFeed {
public:
    QuestionFeed() = default;
    ~QuestionFeed() { close(); }
    QuestionFeed(const QuestionFeed&) = delete;
    QuestionFeed& operator=(const QuestionFeed&) = delete;
    // Makes `text` the whole of the console input still to come; false when
    // the pipe could not be made.
    bool feed(const std::string& text) {
        close();
        int fds[2];
        if (pipe(fds) != 0) return false;
        const bool written = write(fds[1], text.data(), text.size()) == (ssize_t)text.size();
        ::close(fds[1]);
        in_ = fdopen(fds[0], "r");
        SetQuestionInput_hv(in_);
        return written && in_;
    }
    // Input left unread by the questions.
    std::string rest() {
        std::string r;
        int c;
        while (in_ && (c = std::getc(in_)) != EOF) r += (char)c;
        return r;
    }
    void close() {
        SetQuestionInput_hv(nullptr);
        if (in_) std::fclose(in_);
        in_ = nullptr;
    }

private:
    FILE* in_ = nullptr;
};
