#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

// A process started for a run that the test may end by SIGKILL at a moment of
// its choosing, so it is waited for by hand rather than through an event loop.
class ChildRun {
public:
    // Output and errors both go to outputFile; stdin is /dev/null.
    ChildRun(const QString& program, const QStringList& arguments, const QString& outputFile);
    ~ChildRun();
    ChildRun(const ChildRun&) = delete;
    ChildRun& operator=(const ChildRun&) = delete;

    bool Started() const { return pid_ > 0; }
    // True once the process has ended; never blocks.
    bool Ended();
    // Waits up to ms for the end; true when it came.
    bool AwaitEnd(int ms);
    void Kill();

    bool Killed() const { return killedBySignal_ == 9; }
    // The exit code of a process that ended by itself, -1 otherwise.
    int ExitCode() const { return exitCode_; }
    int Signal() const { return killedBySignal_; }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int exitCode_ = -1;
    int killedBySignal_ = 0;
};
