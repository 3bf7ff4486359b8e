#pragma once

#include <QString>

#include <cstdint>

namespace vetlis {

enum class MessageType { Error, Information };

// How an operation speaks to the person: the window shows boxes and a progress
// bar, the command line prints, tests record.
class OperationUi {
public:
    virtual ~OperationUi() = default;
    virtual void ShowMessage(const QString& text, MessageType type) = 0;
    // The one question (overwrite); true only for an explicit Yes.
    virtual bool Ask(const QString& question) = 0;
    virtual void SetProgressRange(std::uint32_t maximum) = 0;
    virtual void SetProgress(std::uint32_t position) = 0;
};

} // namespace vetlis
