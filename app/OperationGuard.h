#pragma once

#include "BusyFlag.h"

#include "image/FileChoice.h"

class QWidget;

namespace vetlis {

enum class OperationKind { Identify, Write, Compare, Read };

// "i", "Записать", "Сравнить", "Прочитать".
struct OperationButtons {
    QWidget* Identify = nullptr;
    QWidget* Write = nullptr;
    QWidget* Compare = nullptr;
    QWidget* Read = nullptr;
};

// Lets one operation run at a time. Write and compare need a loaded file; every
// operation is refused while another holds Busy. A guard that was entered sets
// Busy (write, read and compare also disable the four buttons) and gives both
// back at every way out of the handler, an error included.
class OperationGuard {
public:
    OperationGuard(OperationKind kind, BusyFlag& busy, const FileState& file,
                   const OperationButtons& buttons);
    ~OperationGuard();
    OperationGuard(const OperationGuard&) = delete;
    OperationGuard& operator=(const OperationGuard&) = delete;

    bool Entered() const { return entered_; }

private:
    static bool Allows(OperationKind kind, const BusyFlag& busy, const FileState& file);

    OperationKind kind_;
    BusyFlag& busy_;
    const FileState& file_;
    OperationButtons buttons_;
    bool entered_ = false;
};

} // namespace vetlis
