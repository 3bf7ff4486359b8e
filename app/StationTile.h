#pragma once

#include "production/ProductionObserver.h"

#include <QString>

namespace vetlis {

// One programmer of the line as its tile shows it.
struct StationTile {
    QString SystemName;    // what is opened ("/dev/ttyUSB0")
    QString Port;          // as the person knows it ("COM5", "эмулятор 2")
    QString Programmer;    // its serial number once identified ("00 1c a5 07")
    StationState State;
    int Passed = 0;
    int Failed = 0;
    int Interrupted = 0;
    // The station paused itself after its rejects in a row, and nobody has
    // said yet that they saw it.
    bool Alarm = false;
};

// The tile's colour, which is what is read from across the bench.
enum class TileLook { Quiet, Working, Passed, Failed, Interrupted, Lost };

// What the tile's own button does now.
enum class TileAction { None, Pause, Resume, Acknowledge, AcceptProgrammer };

struct TileView {
    QString Title;         // the port and the programmer
    QString Headline;      // large: what happens, or what to do now
    QString Detail;        // small: the chip's number, why, what is being done
    int Progress = -1;     // 0..100 while writing or verifying; -1: no bar
    TileLook Look = TileLook::Quiet;
    TileAction Action = TileAction::None;
};

// The button's caption for an action; empty for none.
QString ActionText(TileAction action);

TileView ViewOf(const StationTile& tile);
// A programmer chosen for the line, before the line starts.
TileView BeforeStart(const StationTile& tile);

// "несовпадение по адресу 0x0010" and the like; empty for a chip that passed.
QString FailureReason(const ChipResult& result);

} // namespace vetlis
