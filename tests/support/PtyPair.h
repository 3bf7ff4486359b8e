#pragma once

#include <QByteArray>
#include <QString>

// A raw pseudo-terminal pair: the code under test opens the terminal side by
// its path, the test plays the programmer on the master side.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    QString terminalPath() const { return path_; }
    // The programmer's side, for a test that answers as the requests come.
    int masterFd() const { return master_; }
    void write(const QByteArray& bytes);
    // Everything that arrives until the line has been quiet for quietMs.
    QByteArray readAvailable(int quietMs = 50);

private:
    int master_ = -1;
    int slave_ = -1;   // kept open so the master never reads EIO between openings
    QString path_;
};
