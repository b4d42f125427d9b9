#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace netrel {

// The most threads a run may use.
inline constexpr int kMaxThreads = 256;

// The threads the machine runs at once: at least 1, at most kMaxThreads.
int hardware_threads();

// Refuses, with a ModelError, a thread count outside 1..kMaxThreads.
void check_thread_count(int threads);

// Standard-library threads that wait between jobs, so that a run does not pay
// for starting them. A job runs task(i) for i = 0 .. tasks - 1 on a number of
// threads, the caller's among them, handing out the indices in increasing
// order. Jobs of several callers run one after another; a job asked for by a
// task of another job runs on that task's thread alone, in index order.
class TThreadPool {
public:
    TThreadPool() = default;
    ~TThreadPool();
    TThreadPool(const TThreadPool&) = delete;
    TThreadPool& operator=(const TThreadPool&) = delete;

    // Returns when every task has ended. When tasks throw, no further index
    // is handed out, the tasks already begun end, and the exception of the
    // lowest index that threw is rethrown: the one a single thread going
    // through the indices in order would have met first.
    void run(int threads, int tasks, const std::function<void(int)>& task);

private:
    struct Job {
        const std::function<void(int)>* task = nullptr;
        int tasks = 0;
        int helpers = 0;
        int next = 0;
        int failed_index = -1;
        std::exception_ptr failure;
    };

    void work(Job& job);
    void helper_loop(int index);

    std::mutex run_mutex_;  // one job at a time
    std::mutex mutex_;      // guards everything below
    std::condition_variable job_posted_;
    std::condition_variable job_done_;
    std::vector<std::thread> helpers_;
    Job* job_ = nullptr;
    std::uint64_t generation_ = 0;
    int busy_helpers_ = 0;
    bool stopping_ = false;
};

// The pool that the program's runs share; it grows to the largest number of
// threads asked for.
TThreadPool& program_thread_pool();
// The frontier method's builds' own threads (its orders and sweeps), apart
// from the runs' pool, so that a build never waits for a run's trials.
TThreadPool& build_thread_pool();

}  // namespace netrel
