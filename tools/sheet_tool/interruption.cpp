#include "tools/sheet_tool/interruption.h"

#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <unistd.h>

#include "platform/core/output_file.h"

namespace {

// What the signal's thread and a running batch share.
std::mutex g_reportMutex;
std::function<void()> g_report;

}  // namespace

CInterruptionReport::CInterruptionReport(std::function<void()> report)
{
    const std::lock_guard<std::mutex> lock(g_reportMutex);
    g_report = std::move(report);
}

CInterruptionReport::~CInterruptionReport()
{
    const std::lock_guard<std::mutex> lock(g_reportMutex);
    g_report = nullptr;
}

void EndCleanlyOnSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (const int nSignal : {SIGINT, SIGTERM}) {
        // A signal the caller chose to ignore (a job started in the background) stays ignored.
        struct sigaction action {};
        if (::sigaction(nSignal, nullptr, &action) == 0 && action.sa_handler != SIG_IGN)
            sigaddset(&signals, nSignal);
    }
    if (::pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0)
        return;
    std::thread([signals] {
        int nSignal = 0;
        while (::sigwait(&signals, &nSignal) != 0) {
        }
        RemoveTemporaryFiles();
        {
            const std::lock_guard<std::mutex> lock(g_reportMutex);
            if (g_report)
                g_report();
        }
        std::fflush(stdout);
        std::fflush(stderr);
        // The other threads may be anywhere: nothing more is run, not even the exit handlers.
        ::_exit(128 + nSignal);
    }).detach();
}
