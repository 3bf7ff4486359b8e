/*
 * Spawns a process with its output sent to a file, then tracks it by polling. AwaitEnd, Kill and
 * the destructor go through Ended, which reaps the process and stores its exit code or signal.
 */
#include "ChildRun.h"

#include <QElapsedTimer>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

ChildRun::ChildRun(const QString& program, const QStringList& arguments, const QString& outputFile)
{
    const QByteArray output = outputFile.toLocal8Bit();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Comes after the open of stdout, so errors share that file and its offset instead of
    // overwriting output.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);

    std::vector<QByteArray> words{program.toLocal8Bit()};
    for (const QString& argument : arguments)
        words.push_back(argument.toLocal8Bit());
    // Pointers are taken only once words is complete, since growing it could move the byte arrays.
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

ChildRun::~ChildRun()
{
    if (Started() && !Ended()) {
        Kill();
        AwaitEnd(10000);
    }
}

bool ChildRun::Ended()
{
    // A reaped pid may be reused by the system, so it is never waited for or signalled again. A
    // process that failed to start counts as ended.
    if (ended_ || !Started())
        return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_)
        return false;
    ended_ = true;
    if (WIFEXITED(status))
        exitCode_ = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        killedBySignal_ = WTERMSIG(status);
    return true;
}

bool ChildRun::AwaitEnd(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!Ended()) {
        if (clock.elapsed() > ms)
            return false;
        QThread::msleep(2);
    }
    return true;
}

void ChildRun::Kill()
{
    if (!Ended())
        ::kill(pid_, SIGKILL);
}
