/*
 * Holds the buffer in flat arrays indexed by address: bytes, gap flags, a baseline copy of both,
 * and a mask of differences. Each edit becomes an EditCommand pushed on the undo stack, which runs
 * it at once; redo and undo both end in Put(), the step that changes bytes, refreshes a compare
 * and tells the listeners. Load() bypasses that path and resets the arrays, the undo stack and the
 * comparison together. An address counts as edited while its byte or gap flag differs from the
 * baseline, which Load() and MarkWritten() move.
 */
#include "BufferDocument.h"

#include <QUndoCommand>

#include <algorithm>
#include <iterator>

namespace vetlis {

namespace {

// QUndoStack offers a merge only between commands with equal ids other than -1, so the cast in
// mergeWith() relies on no other command class using this id.
constexpr int TypingCommandId = 1;
constexpr std::uint8_t Erased = 0xFF;

} // namespace

// One edit: the bytes of a range before and after it. Whatever an edit puts
// in a gap is data from then on; its undo makes the gap again.
class BufferDocument::EditCommand : public QUndoCommand {
public:
    // Copies bytes, since the caller's span may point at a local, and records the old content
    // before push() runs redo(). The range must already lie inside the buffer.
    EditCommand(BufferDocument& document, std::uint32_t address, std::span<const std::uint8_t> bytes,
                const QString& text, bool typing)
        : QUndoCommand(text), document_(document), address_(address), after_(bytes.begin(), bytes.end()),
          typing_(typing)
    {
        Remember(address, bytes.size());
    }

    void redo() override
    {
        const std::vector<std::uint8_t> dataEverywhere(after_.size(), 0);
        document_.Put(address_, after_, dataEverywhere);
    }
    void undo() override { document_.Put(address_, before_, gapsBefore_); }
    int id() const override { return typing_ ? TypingCommandId : -1; }

    // The next byte typed, or the same byte's second digit, joins this step.
    bool mergeWith(const QUndoCommand* other) override
    {
        const auto& next = static_cast<const EditCommand&>(*other);
        // With bytes 0x10 and 0x11 typed, End() is 0x12: a byte at 0x10 to 0x12 joins, one at 0x13
        // starts a new step.
        if (next.after_.size() != 1 || next.address_ < address_ || next.address_ > End())
            return false;
        if (next.address_ == End()) {
            // Pushed commands have run already: next knows what the byte was.
            after_.push_back(next.after_.front());
            before_.push_back(next.before_.front());
            gapsBefore_.push_back(next.gapsBefore_.front());
        } else {
            // before_ stays as it was, so one undo takes back both digits: 0x00 typed to 0xA0,
            // then 0xA5, returns to 0x00.
            after_[next.address_ - address_] = next.after_.front();
        }
        return true;
    }

private:
    std::uint32_t End() const { return address_ + static_cast<std::uint32_t>(after_.size()); }

    void Remember(std::uint32_t address, std::size_t count)
    {
        const auto from = document_.bytes_.begin() + address;
        before_.insert(before_.end(), from, from + static_cast<std::ptrdiff_t>(count));
        const auto gapsFrom = document_.gaps_.begin() + address;
        gapsBefore_.insert(gapsBefore_.end(), gapsFrom, gapsFrom + static_cast<std::ptrdiff_t>(count));
    }

    BufferDocument& document_;
    std::uint32_t address_;
    std::vector<std::uint8_t> before_;
    std::vector<std::uint8_t> after_;
    std::vector<std::uint8_t> gapsBefore_; // 1 where a gap was
    bool typing_;
};

BufferDocument::BufferDocument(QObject* parent) : QObject(parent)
{
    // Both arrays start alike, so a new document has no unsaved edits.
    bytes_.fill(Erased);
    baseline_.fill(Erased);
}

MemoryImage BufferDocument::Image() const
{
    MemoryImage image;
    image.Image = bytes_;
    image.ImageEnd = chipSize_;
    return image;
}

void BufferDocument::SetChipSize(std::uint32_t size)
{
    chipSize_ = std::min(size, Capacity);
    // A compare covers only the chip's size, so its result must follow.
    FindDifferences();
    emit Reset();
}

void BufferDocument::Load(std::span<const std::uint8_t> bytes, const Mask* gaps)
{
    // Old commands hold bytes of the former content and would put them back into the new one.
    undo_.clear();
    bytes_.fill(Erased);
    std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), Capacity), bytes_.begin());
    if (gaps)
        gaps_ = *gaps;
    else
        gaps_.fill(false);
    baseline_ = bytes_;
    baselineGaps_ = gaps_;
    // What a compare found was of other bytes.
    comparison_ = Comparison::None;
    chip_.clear();
    FindDifferences();
    emit Reset();
}

bool BufferDocument::HasGaps() const
{
    return std::find(gaps_.begin(), gaps_.end(), true) != gaps_.end();
}

void BufferDocument::SetGapsKeptFromChip(bool kept)
{
    gapsKept_ = kept;
    FindDifferences();
    emit Reset();
}

bool BufferDocument::HasUnsavedEdits() const
{
    // Typing a gap's present value is still an edit, because its gap flag changes.
    return bytes_ != baseline_ || gaps_ != baselineGaps_;
}

void BufferDocument::MarkWritten(std::uint32_t end)
{
    end = std::min(end, Capacity);
    std::copy_n(bytes_.begin(), end, baseline_.begin());
    std::copy_n(gaps_.begin(), end, baselineGaps_.begin());
    // No byte changed, but the listeners must drop their edit marks. The undo stack stays, so
    // undoing past a save marks bytes as edited again.
    emit BytesChanged({0, end});
}

void BufferDocument::Overwrite(std::uint32_t address, std::span<const std::uint8_t> bytes, const QString& text)
{
    if (address >= Capacity || bytes.empty())
        return;
    // Four bytes at 0xFFFE are cut to two, so the command never reaches past the arrays.
    bytes = bytes.first(std::min<std::size_t>(bytes.size(), Capacity - address));
    undo_.push(new EditCommand(*this, address, bytes, text, false));
}

void BufferDocument::Type(std::uint32_t address, std::uint8_t value)
{
    if (address >= Capacity)
        return;
    undo_.push(new EditCommand(*this, address, std::span<const std::uint8_t>(&value, 1), tr("Ввод"), true));
}

void BufferDocument::Fill(ByteRange range, std::uint8_t value)
{
    const std::vector<std::uint8_t> bytes(range.Length, value);
    Overwrite(range.Address, bytes, tr("Заполнение 0x%1").arg(value, 2, 16, QLatin1Char('0')));
}

void BufferDocument::TakeChipBytes(ByteRange range)
{
    // With 256 chip bytes, a range of 32 at 0xF0 gives 16; with no chip read, end is 0 and nothing
    // happens.
    const std::uint32_t end = std::min<std::uint32_t>(range.End(), static_cast<std::uint32_t>(chip_.size()));
    if (range.Address >= end)
        return;
    Overwrite(range.Address, std::span<const std::uint8_t>(chip_).subspan(range.Address, end - range.Address),
              tr("Байты микросхемы"));
}

void BufferDocument::Put(std::uint32_t address, std::span<const std::uint8_t> bytes,
                         std::span<const std::uint8_t> gaps)
{
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + address);
    std::transform(gaps.begin(), gaps.end(), gaps_.begin() + address, [](std::uint8_t gap) { return gap != 0; });
    // Differences are refreshed before the signal so that listeners see both in step. A blank
    // check does not depend on the buffer.
    if (comparison_ == Comparison::Compare)
        FindDifferences();
    emit BytesChanged({address, static_cast<std::uint32_t>(bytes.size())});
}

std::optional<std::uint32_t> BufferDocument::Find(std::span<const std::uint8_t> pattern, std::uint32_t from,
                                                  Direction direction) const
{
    // The size check keeps the subtraction below from wrapping around.
    if (pattern.empty() || pattern.size() > Capacity)
        return std::nullopt;
    const auto lastStart = static_cast<std::uint32_t>(Capacity - pattern.size());
    if (direction == Direction::Forward) {
        if (from > lastStart)
            return std::nullopt;
        const auto begin = bytes_.begin() + from;
        const auto found = std::search(begin, bytes_.end(), pattern.begin(), pattern.end());
        if (found == bytes_.end())
            return std::nullopt;
        return static_cast<std::uint32_t>(found - bytes_.begin());
    }
    // Backward: the last match that starts at or before from, found as the
    // first one in the reversed bytes.
    const std::uint32_t start = std::min(from, lastStart);
    // A match may begin at start but not after it: for start 16 and a pattern of 4 bytes, only
    // bytes 0 to 19 are searched.
    const auto searchEnd = bytes_.begin() + start + static_cast<std::ptrdiff_t>(pattern.size());
    const auto found = std::find_end(bytes_.begin(), searchEnd, pattern.begin(), pattern.end());
    if (found == searchEnd)
        return std::nullopt;
    return static_cast<std::uint32_t>(found - bytes_.begin());
}

Checksums BufferDocument::ChecksumsOf(ByteRange range) const
{
    const std::uint32_t end = std::min(range.End(), Capacity);
    // The qualified name is needed: the member hides the free function.
    if (range.Address >= end)
        return vetlis::ChecksumsOf({});
    return vetlis::ChecksumsOf(std::span<const std::uint8_t>(bytes_).subspan(range.Address, end - range.Address));
}

void BufferDocument::SetChipContents(std::span<const std::uint8_t> chip, Comparison comparison)
{
    chip_.assign(chip.begin(), chip.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(chip.size(), Capacity)));
    comparison_ = comparison;
    FindDifferences();
}

void BufferDocument::ClearComparison()
{
    chip_.clear();
    comparison_ = Comparison::None;
    FindDifferences();
}

std::optional<std::uint8_t> BufferDocument::ChipByte(std::uint32_t address) const
{
    if (address >= chip_.size())
        return std::nullopt;
    return chip_[address];
}

// Rebuilds the range list, the per-address mask and the byte count together, so the three agree
// when the signal goes out.
void BufferDocument::FindDifferences()
{
    const std::span<const std::uint8_t> chip(chip_);
    switch (comparison_) {
    case Comparison::None:
        differences_.clear();
        break;
    case Comparison::Compare: {
        // Only what a write would put in the chip counts: the chip's size, and
        // gaps only when they are written as 0xFF.
        const std::size_t end = std::min<std::size_t>(chip.size(), chipSize_);
        differences_ = DifferingRanges(chip.first(end), std::span<const std::uint8_t>(bytes_).first(end),
                                       gapsKept_ ? std::span<const bool>(gaps_).first(end) : std::span<const bool>());
        break;
    }
    case Comparison::BlankCheck: {
        // Takes in the whole chip as read, whatever chipSize_ is.
        const std::vector<std::uint8_t> erased(chip.size(), Erased);
        differences_ = DifferingRanges(chip, erased);
        break;
    }
    }
    differs_.fill(false);
    for (const ByteRange& range : differences_)
        std::fill_n(differs_.begin() + range.Address, range.Length, true);
    differingBytes_ = CoveredBytes(differences_);
    emit DifferencesChanged();
}

} // namespace vetlis
