// Ctrl+C and SIGTERM end a run cleanly: the temporary files it had open are removed, what the run
// has to say is said (a batch's summary of what was finished), and the process exits with 128 plus
// the signal's number (130, 143). The final names are never partial either way.
#pragma once

#include <functional>

// From this call on, the two signals (unless the process was started with them ignored) are
// taken by a thread of their own. Call it before any other thread starts, so that all of them
// inherit the blocked signals.
void EndCleanlyOnSignals();

// Sets what an interrupted run prints before it ends (nothing: an empty function), until the
// object is destroyed. One at a time.
class CInterruptionReport {
public:
    explicit CInterruptionReport(std::function<void()> report);
    ~CInterruptionReport();
    CInterruptionReport(const CInterruptionReport&) = delete;
    CInterruptionReport& operator=(const CInterruptionReport&) = delete;
};
