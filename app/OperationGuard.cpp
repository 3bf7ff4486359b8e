/*
 * Claims the busy flag in the constructor and gives it back in the destructor, so the claim lasts
 * as long as the guard's scope. The caller has to ask Entered() before working, since a refused
 * guard changes neither flag nor buttons. The flag and the file state are held by reference and
 * must outlive the guard.
 */
#include "OperationGuard.h"

#include <QWidget>

namespace vetlis {

OperationGuard::OperationGuard(OperationKind kind, BusyFlag& busy, const FileState& file,
                               const OperationButtons& buttons)
    : kind_(kind), busy_(busy), file_(file), buttons_(buttons)
{
    if (!Allows(kind, busy, file))
        return;
    entered_ = true;
    busy_.Busy = true;
    if (kind_ != OperationKind::Identify) {
        buttons_.Identify->setEnabled(false);
        buttons_.Write->setEnabled(false);
        buttons_.Compare->setEnabled(false);
        buttons_.Read->setEnabled(false);
    }
}

OperationGuard::~OperationGuard()
{
    // Busy may belong to the operation that caused the refusal, so it is not cleared here.
    if (!entered_)
        return;
    busy_.Busy = false;
    if (kind_ == OperationKind::Identify)
        return;
    // The flags as they stand now: a read that succeeded has cleared FileIsNew.
    if (!file_.FileIsNew) {
        buttons_.Write->setEnabled(true);
        buttons_.Compare->setEnabled(true);
    }
    buttons_.Identify->setEnabled(true);
    buttons_.Read->setEnabled(true);
}

bool OperationGuard::Allows(OperationKind kind, const BusyFlag& busy, const FileState& file)
{
    const bool needsLoadedImage = kind == OperationKind::Write || kind == OperationKind::Compare;
    if (needsLoadedImage && (!file.FileReady || file.FileIsNew))
        return false;
    return !busy.Busy;
}

} // namespace vetlis
