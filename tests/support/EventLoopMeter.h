// Watches the calling thread's event loop while something runs on it: a timer that should tick every 10 ms records
// the longest time between two of its ticks, and the largest resident memory of the process seen at a tick.
// Header-only for the Qt Test programs.
#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>

namespace blanq::test {

// What the watch may judge on any machine the tests run on, the slowest being two cores under a sanitizer with other
// tests beside it. There a sound event loop pauses for some hundreds of milliseconds now and then; a loop that stops
// for seconds is a fault (a blocking call, a busy loop, work on the wrong thread) wherever it runs. Shorter pauses are
// figures to print, and the benchmarks measure them.
constexpr std::int64_t kStallThatIsAFaultMs = 5000;

// A sanitizer's allocator holds freed memory back for a while to catch late uses, so resident memory then grows with
// every allocation whatever the program does; a bound on growth only means something without one.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kFreedMemoryIsKeptBack = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kFreedMemoryIsKeptBack = true;
#else
constexpr bool kFreedMemoryIsKeptBack = false;
#endif
#else
constexpr bool kFreedMemoryIsKeptBack = false;
#endif

// Resident memory of this process in bytes, from /proc/self/statm; 0 when it cannot be read.
inline std::int64_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::int64_t size = 0, resident = 0;
    if (!(statm >> size >> resident)) return 0;
    return resident * static_cast<std::int64_t>(::sysconf(_SC_PAGESIZE));
}

// Runs the event loop as the program does, without the pauses of QTest::qWaitFor between its rounds, until done()
// holds or the time is up; true when it holds.
inline bool RunEventLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds most) {
    if (done()) return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(most, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

class EventLoopMeter {
public:
    static constexpr int kPeriodMs = 10;

    EventLoopMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(kPeriodMs);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Tick(); });
        startResident_ = peakResident_ = ResidentBytes();
        clock_.start();
        last_ = 0;
        timer_.start();
    }

    // Ends the watch; the figures stay. The time since the last tick counts as a gap too.
    void Stop() {
        if (!timer_.isActive()) return;
        Tick();
        timer_.stop();
    }

    std::int64_t LongestGapMs() const { return longest_; }
    int Ticks() const { return ticks_; }
    std::int64_t StartResident() const { return startResident_; }
    std::int64_t PeakResident() const { return peakResident_; }
    std::int64_t ResidentGrowth() const { return peakResident_ - startResident_; }

private:
    void Tick() {
        const std::int64_t now = clock_.elapsed();
        if (now - last_ > longest_) longest_ = now - last_;
        last_ = now;
        ++ticks_;
        const std::int64_t resident = ResidentBytes();
        if (resident > peakResident_) peakResident_ = resident;
    }

    QTimer timer_;
    QElapsedTimer clock_;
    std::int64_t last_ = 0;
    std::int64_t longest_ = 0;
    int ticks_ = 0;
    std::int64_t startResident_ = 0;
    std::int64_t peakResident_ = 0;
};

}  // namespace blanq::test
