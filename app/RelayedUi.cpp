/*
 * Carries an operation's calls across threads by posting lambdas to an object on the window's
 * thread. Calls that need the person block the caller until their lambda has run; they must not
 * come from the window's own thread, which would then wait for itself.
 */
#include "RelayedUi.h"

#include <QObject>

namespace vetlis {

void RelayedUi::ShowMessage(const QString& text, MessageType type)
{
    QMetaObject::invokeMethod(&context_, [&] { window_.ShowMessage(text, type); }, Qt::BlockingQueuedConnection);
}

bool RelayedUi::Ask(const QString& question)
{
    bool yes = false;
    QMetaObject::invokeMethod(&context_, [&] { yes = window_.Ask(question); }, Qt::BlockingQueuedConnection);
    return yes;
}

void RelayedUi::SetProgressRange(std::uint32_t maximum)
{
    // Returns before the lambda runs, so the number goes by value, unlike the references the
    // blocking calls capture.
    QMetaObject::invokeMethod(&context_, [&window = window_, maximum] { window.SetProgressRange(maximum); }, Qt::QueuedConnection);
}

void RelayedUi::SetProgress(std::uint32_t position)
{
    QMetaObject::invokeMethod(&context_, [&window = window_, position] { window.SetProgress(position); }, Qt::QueuedConnection);
}

void RelayedUi::ShowInterrupted(const Interruption& done)
{
    QMetaObject::invokeMethod(&context_, [&] { window_.ShowInterrupted(done); }, Qt::BlockingQueuedConnection);
}

void RelayedUi::ShowMismatch(std::uint32_t address, std::uint8_t expected, std::uint8_t received)
{
    QMetaObject::invokeMethod(&context_, [&] { window_.ShowMismatch(address, expected, received); },
                              Qt::BlockingQueuedConnection);
}

} // namespace vetlis
