#include "ShiftKeeper.h"

#include "ProductionBoard.h"
#include "ShiftFile.h"

namespace vetlis {

namespace {

// Chips finish many times a second on a full line; the disk hears of them in batches.
constexpr int SaveAfterMs = 2000;

} // namespace

ShiftKeeper::ShiftKeeper(ProductionBoard& board, QString path, QObject* parent)
    : QObject(parent), board_(board), path_(std::move(path))
{
    ShiftFileLoad kept = LoadShiftFile(path_);
    const bool resumed = kept.Shift.has_value();
    if (resumed)
        board_.ResumeShift(std::move(*kept.Shift));
    if (!kept.Trouble.isEmpty())
        board_.Tell(kept.Trouble);

    pending_.setSingleShot(true);
    pending_.setInterval(SaveAfterMs);
    connect(&pending_, &QTimer::timeout, this, &ShiftKeeper::SaveNow);
    connect(&board_, &ProductionBoard::ShiftUpdated, this, [this] {
        if (!pending_.isActive())
            pending_.start();
    });
    connect(&board_, &ProductionBoard::RunOver, this, &ShiftKeeper::SaveNow);
    // The shift begins when the window first opens, not when its first chip passes.
    if (!resumed)
        SaveNow();
}

ShiftKeeper::~ShiftKeeper()
{
    if (pending_.isActive())
        SaveNow();
}

void ShiftKeeper::SaveNow()
{
    pending_.stop();
    const QString trouble = SaveShiftFile(path_, board_.Shift());
    if (trouble.isEmpty())
        return;
    // Said once among the notices: a full disk is not repeated at every chip,
    // and said again once a new run has cleared them.
    const QString notice = QStringLiteral("Не могу сохранить итоги смены в %1: %2.").arg(path_, trouble);
    if (!board_.Notices().contains(notice))
        board_.Tell(notice);
}

} // namespace vetlis
