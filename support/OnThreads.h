#pragma once

#include <exception>
#include <thread>
#include <vector>

// Runs work(t) for t = 0 .. threads - 1: t = 0 on the calling thread, the
// others on threads of their own. Waits for all of them, then passes on the
// first error (by t) that any of them threw.
template <typename Work>
void onThreads(int threads, Work work)
{
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(threads > 1 ? threads : 1));
    const auto run = [&](int t) {
        try {
            work(t);
        } catch (...) {
            errors[static_cast<std::size_t>(t)] = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t)
        helpers.emplace_back(run, t);
    run(0);
    for (std::thread &helper : helpers)
        helper.join();
    for (const std::exception_ptr &error : errors) {
        if (error)
            std::rethrow_exception(error);
    }
}
