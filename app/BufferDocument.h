#pragma once

#include "ByteRanges.h"
#include "Checksums.h"

#include "image/MemoryImage.h"

#include <QObject>
#include <QString>
#include <QUndoStack>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vetlis {

// The buffer window's bytes: the 64 KiB a chip may hold, what of them was
// edited since they were loaded, read, written or saved, the gaps an Intel HEX
// file left, and what the last compare or blank check found. Every edit is a
// command on the undo stack. No widget is needed: the view and the window
// listen to its signals.
class BufferDocument : public QObject {
    Q_OBJECT
public:
    static constexpr std::uint32_t Capacity = ImageCapacity;
    using Mask = std::array<bool, Capacity>;

    enum class Direction { Forward, Backward };
    // What the marked differences are: the chip against the buffer, or the
    // chip against an erased one.
    enum class Comparison { None, Compare, BlankCheck };

    explicit BufferDocument(QObject* parent = nullptr);

    std::span<const std::uint8_t> Bytes() const { return bytes_; }
    std::uint8_t At(std::uint32_t address) const { return bytes_[address]; }
    // The bytes as the image the chip operations take, ImageEnd at the chip's size.
    MemoryImage Image() const;

    // The chip the buffer is for; bytes past it are shown but never written.
    std::uint32_t ChipSize() const { return chipSize_; }
    void SetChipSize(std::uint32_t size);

    // Replaces every byte (those bytes cannot reach are 0xFF) and forgets the
    // edits, their undo and the last compare. gaps: addresses no data came for.
    void Load(std::span<const std::uint8_t> bytes, const Mask* gaps = nullptr);

    bool IsGap(std::uint32_t address) const { return gaps_[address]; }
    bool HasGaps() const;
    // A gap holds whatever the chip holds (kept), or 0xFF (the default).
    void SetGapsKeptFromChip(bool kept);
    bool GapsKeptFromChip() const { return gapsKept_; }

    // Edited: differs from the bytes last loaded, read, written or saved.
    bool IsEdited(std::uint32_t address) const
    {
        return bytes_[address] != baseline_[address] || gaps_[address] != baselineGaps_[address];
    }
    bool HasUnsavedEdits() const;
    // The bytes below end reached the chip, or the whole buffer a file: they
    // are no longer marked.
    void MarkWritten(std::uint32_t end);
    void MarkSaved() { MarkWritten(Capacity); }

    // The edits, each undoable. Bytes beyond the buffer are dropped. Typing
    // one byte after another is one step of undo.
    void Overwrite(std::uint32_t address, std::span<const std::uint8_t> bytes, const QString& text);
    void Type(std::uint32_t address, std::uint8_t value);
    void Fill(ByteRange range, std::uint8_t value);
    // The chip's bytes (from the last compare or blank check) into range.
    void TakeChipBytes(ByteRange range);
    QUndoStack& UndoStack() { return undo_; }

    // Where pattern begins: forward, the first start at or after from;
    // backward, the last start at or before from.
    std::optional<std::uint32_t> Find(std::span<const std::uint8_t> pattern, std::uint32_t from,
                                      Direction direction) const;

    Checksums ChecksumsOf(ByteRange range) const;

    // The chip as a compare or blank check read it. A compare marks where it
    // differs from the buffer, and follows every edit; a blank check marks
    // what is not 0xFF.
    void SetChipContents(std::span<const std::uint8_t> chip, Comparison comparison);
    void ClearComparison();
    Comparison ComparisonShown() const { return comparison_; }
    const std::vector<ByteRange>& Differences() const { return differences_; }
    std::uint32_t DifferingBytes() const { return differingBytes_; }
    bool IsDifferent(std::uint32_t address) const { return differs_[address]; }
    // The chip's byte where a compare or blank check read one.
    std::optional<std::uint8_t> ChipByte(std::uint32_t address) const;

signals:
    // Bytes of range changed (an edit, its undo or redo).
    void BytesChanged(ByteRange range);
    // Everything may have changed: a load, the chip size, the gaps' meaning.
    void Reset();
    // The differences were found anew.
    void DifferencesChanged();

private:
    class EditCommand;
    friend class EditCommand;
    // What an edit and its undo do: bytes (and gaps) of a range replaced.
    void Put(std::uint32_t address, std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> gaps);
    void FindDifferences();

    std::array<std::uint8_t, Capacity> bytes_{};
    std::array<std::uint8_t, Capacity> baseline_{};
    Mask gaps_{};
    Mask baselineGaps_{};
    std::uint32_t chipSize_ = Capacity;
    bool gapsKept_ = false;

    Comparison comparison_ = Comparison::None;
    std::vector<std::uint8_t> chip_;
    std::vector<ByteRange> differences_;
    std::uint32_t differingBytes_ = 0;
    Mask differs_{};

    QUndoStack undo_;
};

} // namespace vetlis
