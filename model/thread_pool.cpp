#include "thread_pool.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "model_error.h"

namespace netrel {

int hardware_threads() {
    const unsigned threads = std::thread::hardware_concurrency();
    return threads == 0 ? 1 : static_cast<int>(std::min(threads, static_cast<unsigned>(kMaxThreads)));
}

void check_thread_count(int threads) {
    if (threads < 1 || threads > kMaxThreads)
        throw ModelError("Количество потоков должно быть от 1 до " + std::to_string(kMaxThreads) + " (задано " +
                         std::to_string(threads) + ")");
}

TThreadPool::~TThreadPool() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    job_posted_.notify_all();
    for (std::thread& helper : helpers_) helper.join();
}

namespace {

// Whether this thread runs a task of a job: a job asked for there runs on
// this thread alone, since the pool takes one job at a time.
thread_local bool in_task = false;

struct TInTask {
    bool before = in_task;
    TInTask() { in_task = true; }
    ~TInTask() { in_task = before; }
};

}  // namespace

void TThreadPool::work(Job& job) {
    const TInTask marked;
    for (;;) {
        int index;
        {
            const std::lock_guard lock(mutex_);
            if (job.next >= job.tasks || job.failure) return;
            index = job.next++;
        }
        try {
            (*job.task)(index);
        } catch (...) {
            const std::lock_guard lock(mutex_);
            if (!job.failure || index < job.failed_index) {
                job.failure = std::current_exception();
                job.failed_index = index;
            }
        }
    }
}

void TThreadPool::helper_loop(int index) {
    std::uint64_t seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        job_posted_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) return;
        seen = generation_;
        // A helper that wakes late may find the job it was woken for already
        // ended, or a job that needs fewer helpers than it.
        Job* job = job_;
        if (job == nullptr || index >= job->helpers) continue;
        lock.unlock();
        work(*job);
        lock.lock();
        if (--busy_helpers_ == 0) job_done_.notify_one();
    }
}

void TThreadPool::run(int threads, int tasks, const std::function<void(int)>& task) {
    if (tasks <= 0) return;
    if (in_task || threads <= 1) {
        // In index order, stopping at the first that throws: what the
        // threads would have rethrown.
        for (int i = 0; i < tasks; ++i) task(i);
        return;
    }
    const std::lock_guard one_job(run_mutex_);
    Job job;
    job.task = &task;
    job.tasks = tasks;
    job.helpers = std::max(0, std::min(threads, tasks) - 1);
    {
        std::unique_lock lock(mutex_);
        while (static_cast<int>(helpers_.size()) < job.helpers) {
            const int index = static_cast<int>(helpers_.size());
            try {
                helpers_.emplace_back([this, index] { helper_loop(index); });
            } catch (const std::system_error&) {
                // No more threads to be had (a limit, or memory for their
                // stacks): the job runs on those there are, with the same results.
                job.helpers = index;
            }
        }
        job_ = &job;
        busy_helpers_ = job.helpers;
        ++generation_;
    }
    if (job.helpers > 0) job_posted_.notify_all();
    work(job);
    {
        std::unique_lock lock(mutex_);
        job_done_.wait(lock, [&] { return busy_helpers_ == 0; });
        job_ = nullptr;
    }
    if (job.failure) std::rethrow_exception(job.failure);
}

TThreadPool& program_thread_pool() {
    static TThreadPool pool;
    return pool;
}

TThreadPool& build_thread_pool() {
    static TThreadPool pool;
    return pool;
}

}  // namespace netrel
