#include "console/terminal/write_all.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace kestrune {
namespace {

struct Pipe {
    int read_end = -1;
    int write_end = -1;
    Pipe() {
        int fds[2];
        if (::pipe(fds) == 0) {
            read_end = fds[0];
            write_end = fds[1];
        }
    }
    ~Pipe() {
        if (read_end >= 0) ::close(read_end);
        if (write_end >= 0) ::close(write_end);
    }
};

void on_interrupt(int) {}

// A pattern that shows lost, repeated or reordered bytes.
std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) % 256);
    return bytes;
}

TEST(WriteAll, EverythingArrivesThoughSignalsCutTheWritesShort) {
    // A handler without SA_RESTART: a signal during a blocked write to a
    // full pipe ends that write early, with part of the bytes taken (a short
    // write) or none (EINTR).
    struct sigaction interrupt {};
    interrupt.sa_handler = on_interrupt;
    sigemptyset(&interrupt.sa_mask);
    struct sigaction previous_interrupt {};
    ASSERT_EQ(sigaction(SIGUSR1, &interrupt, &previous_interrupt), 0);
    // A writer left blocked when the reader gives up gets EPIPE, not SIGPIPE.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous_pipe {};
    ASSERT_EQ(sigaction(SIGPIPE, &ignore, &previous_pipe), 0);

    Pipe pipe;
    ASSERT_GE(pipe.read_end, 0);
    const std::string sent = pattern(4 << 20);
    std::atomic<bool> done{false};
    bool result = false;
    std::thread writer([&] {
        result = write_all(pipe.write_end, sent);
        done = true;
    });
    std::string received;
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (received.size() < sent.size() && std::chrono::steady_clock::now() < limit) {
        // Read slowly, interrupting the writer between reads.
        if (!done) pthread_kill(writer.native_handle(), SIGUSR1);
        pollfd ready{pipe.read_end, POLLIN, 0};
        if (::poll(&ready, 1, 1000) <= 0) break;  // nothing more is coming
        char buffer[8192];
        ssize_t n = ::read(pipe.read_end, buffer, sizeof buffer);
        if (n <= 0) break;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe.read_end);
    pipe.read_end = -1;
    writer.join();
    sigaction(SIGPIPE, &previous_pipe, nullptr);
    sigaction(SIGUSR1, &previous_interrupt, nullptr);
    EXPECT_TRUE(result);
    ASSERT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent) << "the bytes arrived out of order or changed";
}

TEST(WriteAll, FailsWhenNobodyReads) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGPIPE, &ignore, &previous), 0);
    Pipe pipe;
    ::close(pipe.read_end);
    pipe.read_end = -1;
    EXPECT_FALSE(write_all(pipe.write_end, "lost"));
    sigaction(SIGPIPE, &previous, nullptr);
}

TEST(WriteAll, NothingToWriteSucceedsWithoutWriting) {
    // Not even an invalid descriptor is touched.
    EXPECT_TRUE(write_all(-1, ""));
    EXPECT_FALSE(write_all(-1, "x"));
}

}  // namespace
}  // namespace kestrune
