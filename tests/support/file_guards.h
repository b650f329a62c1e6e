// Guards for tests that play a full disk or a FIFO nobody writes to.
#pragma once
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

// While alive, files may grow to `bytes` only; a write past that fails (with
// EFBIG) as on a full disk, instead of raising a signal.
class FileSizeLimit {
    struct rlimit old_{};
    void (*oldHandler_)(int) = SIG_DFL;

public:
    explicit FileSizeLimit(rlim_t bytes) {
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        struct rlimit lim = old_;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
};

// While alive, and after 3 s, keeps opening the FIFO for writing, so that a
// test blocked in opening it for reading is freed (and its time shows the
// fault) instead of hanging.
class FifoRescuer {
    std::string path_;
    std::atomic<bool> done_{false};
    std::thread thread_;

public:
    explicit FifoRescuer(std::string path) : path_(std::move(path)) {
        thread_ = std::thread([this] {
            for (int i = 0; i < 300 && !done_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            while (!done_) {
                int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) close(fd);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    ~FifoRescuer() {
        done_ = true;
        thread_.join();
    }
    FifoRescuer(const FifoRescuer&) = delete;
    FifoRescuer& operator=(const FifoRescuer&) = delete;
};
