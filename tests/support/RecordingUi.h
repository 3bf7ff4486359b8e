/*
 * Stands in for the person during an operation: each call is stored in order of arrival, and
 * Answer and StopAt, set before the operation starts, decide how it responds.
 */
#pragma once

#include "chip/OperationUi.h"

#include <QStringList>

#include <vector>

// Records what an operation tells the person and answers its question as told.
class RecordingUi : public vetlis::OperationUi {
public:
    struct Message {
        QString Text;
        vetlis::MessageType Type;
    };

    void ShowMessage(const QString& text, vetlis::MessageType type) override { Messages.push_back({text, type}); }
    bool Ask(const QString& question) override
    {
        Questions.append(question);
        return Answer;
    }
    void SetProgressRange(std::uint32_t maximum) override { Maximum = maximum; }
    void SetProgress(std::uint32_t position) override
    {
        Positions.push_back(position);
        // Progress may step over StopAt, so with 20 and positions 16, 24, 32 the stop is requested
        // at 24 and again at 32.
        if (StopAt != 0 && position >= StopAt)
            RequestStop();
    }
    void ShowInterrupted(const vetlis::Interruption& done) override { Interrupted.push_back(done); }

    // Drops the message types, for tests that compare only the wording and its order.
    QStringList texts() const
    {
        QStringList list;
        for (const Message& m : Messages)
            list.append(m.Text);
        return list;
    }

    bool Answer = true;
    std::vector<Message> Messages;
    QStringList Questions;
    std::uint32_t Maximum = 0;
    std::vector<std::uint32_t> Positions;
    // The person asks to stop once the progress reaches this (0: never).
    std::uint32_t StopAt = 0;
    std::vector<vetlis::Interruption> Interrupted;
};
