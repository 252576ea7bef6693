// Work made on several threads and taken in order on the calling one.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

// Makes results 0 to n - 1 with make(i) on nThreads threads, this one and nThreads - 1 of their
// own, and gives each to take(i, result) on this thread, in order of i. At most nAhead results are
// made and not yet taken at a time, which bounds what they hold. This thread makes results while
// the one it is to take next is not ready, so that it does not sleep while there is work. make may
// run on several threads at once; it must share nothing it writes. With one thread, or when no
// other can be had, everything runs here. The first failure of make or take is raised here once
// every thread has stopped.
template <class Make, class Take>
void RunInOrder(std::size_t n, unsigned nThreads, std::size_t nAhead, const Make& make, const Take& take)
{
    using Result = std::invoke_result_t<const Make&, std::size_t>;
    nAhead = std::max<std::size_t>(nAhead, 1);
    struct CState {
        std::mutex mutex;
        std::condition_variable room;   // a result was taken, or the work stopped
        std::condition_variable ready;  // a result was made, or a thread failed
        std::vector<std::optional<Result>> slots;  // result i in slot i % nAhead
        std::size_t nNext = 0;   // the next result to make
        std::size_t nTaken = 0;  // results taken so far
        bool bStopped = false;
        std::exception_ptr failure;
    } state;
    state.slots.resize(nAhead);

    auto work = [&] {
        try {
            for (;;) {
                std::size_t i = 0;
                {
                    std::unique_lock lock(state.mutex);
                    state.room.wait(lock, [&] {
                        return state.bStopped || state.nNext >= n || state.nNext < state.nTaken + nAhead;
                    });
                    if (state.bStopped || state.nNext >= n)
                        return;
                    i = state.nNext++;
                }
                Result result = make(i);
                const std::lock_guard lock(state.mutex);
                state.slots[i % nAhead].emplace(std::move(result));
                state.ready.notify_all();
            }
        } catch (...) {
            const std::lock_guard lock(state.mutex);
            if (!state.failure)
                state.failure = std::current_exception();
            state.bStopped = true;
            state.room.notify_all();
            state.ready.notify_all();
        }
    };

    std::vector<std::jthread> workers;
    // Declared after the workers, so that it stops them before they are joined, however this ends.
    struct CStopOnExit {
        CState& state;
        ~CStopOnExit()
        {
            const std::lock_guard lock(state.mutex);
            state.bStopped = true;
            state.room.notify_all();
        }
    } stop{state};
    for (unsigned t = 1; t < nThreads && t < n; ++t) {
        try {
            workers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // the threads started do the work
        }
    }
    if (workers.empty()) {
        for (std::size_t i = 0; i < n; ++i)
            take(i, make(i));
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        std::optional<Result> result;
        std::unique_lock lock(state.mutex);
        while (!result) {
            if (state.failure)
                std::rethrow_exception(state.failure);
            if (state.slots[i % nAhead].has_value()) {
                result.swap(state.slots[i % nAhead]);
                state.nTaken = i + 1;
                state.room.notify_all();
            } else if (state.nNext < n && state.nNext < state.nTaken + nAhead) {
                const std::size_t j = state.nNext++;
                lock.unlock();
                Result made = make(j);
                lock.lock();
                state.slots[j % nAhead].emplace(std::move(made));
            } else {
                state.ready.wait(lock, [&] { return state.failure || state.slots[i % nAhead].has_value(); });
            }
        }
        lock.unlock();
        take(i, std::move(*result));
    }
}
