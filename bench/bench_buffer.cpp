// The buffer window's hex view over a full 64 KiB buffer, offscreen in this
// process: the first paint, a page of scrolling (PageDown and its paint), a
// find across the whole buffer, and the memory over 1,000 edits and undos.
// Each time is the median and the longest of many; the target is one frame.
// Usage: bench_buffer [--summary FILE]
// Prints its table (Markdown) on stdout and appends its rows to FILE:
// | item | benchmark | measured | target | result |

#include "Figures.h"

#include "app/BufferDocument.h"
#include "app/HexView.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace vetlis;
using namespace vetlis::bench;

namespace {

constexpr int SummaryItem = 9;
constexpr double FrameMs = 16;
constexpr int Repeats = 200;
constexpr int Edits = 1000;

double MillisecondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The resident set as the system counts it, in KiB.
long ResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

struct Figure {
    std::string Name;
    double Median;
    double Longest;
};

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    std::string summaryFile;
    const QStringList arguments = QApplication::arguments();
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i)
        if (arguments.at(i) == QLatin1String("--summary"))
            summaryFile = arguments.at(i + 1).toStdString();

    // Bytes of every value in no pattern, as firmware holds them; a compare
    // marks one byte in sixteen, and half the buffer is past the chip.
    auto document = std::make_unique<BufferDocument>();
    std::vector<std::uint8_t> bytes(BufferDocument::Capacity);
    std::uint32_t random = 12345;
    for (std::uint8_t& byte : bytes) {
        random = random * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(random >> 16);
    }
    document->Load(bytes);
    document->SetChipSize(32768);
    std::vector<std::uint8_t> chip = bytes;
    for (std::size_t i = 0; i < chip.size(); i += 16)
        chip[i] = static_cast<std::uint8_t>(~chip[i]);
    document->SetChipContents(chip, BufferDocument::Comparison::Compare);

    HexView view;
    view.SetDocument(document.get());
    view.resize(view.sizeHint().width(), 900);
    view.show();
    QApplication::processEvents();
    // Painted into an image of the viewport's size, as the backing store is:
    // every paint draws every row in sight.
    QImage frame(view.viewport()->size() * view.devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(view.devicePixelRatio());
    const auto paint = [&] { view.viewport()->render(&frame); };

    std::vector<Figure> figures;
    const double first = MillisecondsOf(paint);
    std::vector<double> paints;
    for (int i = 0; i < Repeats; ++i)
        paints.push_back(MillisecondsOf(paint));
    figures.push_back({"first paint, " + std::to_string(view.RowsInSight()) + " rows", first, first});
    figures.push_back({"a repaint of the same", Median(paints), *std::max_element(paints.begin(), paints.end())});

    std::vector<double> pages;
    QKeyEvent pageDown(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    for (int i = 0; i < Repeats; ++i)
        pages.push_back(MillisecondsOf([&] {
            QApplication::sendEvent(&view, &pageDown);
            paint();
        }));
    figures.push_back({"a page of scrolling (PageDown and its paint)", Median(pages),
                       *std::max_element(pages.begin(), pages.end())});

    // Found only in the last bytes: the whole buffer is searched.
    const std::vector<std::uint8_t> pattern(bytes.end() - 8, bytes.end());
    std::vector<double> finds;
    std::uint32_t found = 0;
    for (int i = 0; i < Repeats; ++i)
        finds.push_back(MillisecondsOf(
            [&] { found = document->Find(pattern, 0, BufferDocument::Direction::Forward).value_or(0); }));
    figures.push_back({"find 8 bytes across 64 KiB (found at 0x" + QString::number(found, 16).toStdString() + ")",
                       Median(finds), *std::max_element(finds.begin(), finds.end())});

    std::printf("### %d. The buffer window's hex view, 64 KiB buffer, offscreen\n\n", SummaryItem);
    std::printf("| figure | median | longest | target |\n|---|---|---|---|\n");
    for (const Figure& figure : figures)
        std::printf("| %s | %.3f ms | %.3f ms | ≤ %.0f ms |\n", figure.Name.c_str(), figure.Median, figure.Longest,
                    FrameMs);

    // Edits undone one by one, then typed runs and fills undone as a whole:
    // the undo stack holds what can still be redone, nothing more.
    const auto editAndUndo = [&] {
        for (int i = 0; i < Edits; ++i) {
            document->Type(static_cast<std::uint32_t>(i * 61 % BufferDocument::Capacity), static_cast<std::uint8_t>(i));
            document->UndoStack().undo();
        }
    };
    const long before = ResidentKiB();
    editAndUndo();
    const long afterFirstRound = ResidentKiB();
    editAndUndo();
    const long afterSingles = ResidentKiB();
    for (int i = 0; i < Edits; ++i)
        document->Fill({static_cast<std::uint32_t>(i * 64), 64}, static_cast<std::uint8_t>(i));
    const long afterFills = ResidentKiB();
    const int commands = document->UndoStack().count();
    for (int i = 0; i < Edits; ++i)
        document->UndoStack().undo();
    document->Type(0, 0);
    const long afterUndo = ResidentKiB();
    std::printf("\nMemory (VmRSS): %ld KiB at start; %ld KiB after %d edits each undone, %ld KiB after %d more; "
                "%ld KiB with %d fills of 64 bytes on the undo stack (%d commands); %ld KiB once they were undone "
                "and a new edit dropped them (%d command left; the allocator keeps the pages)\n",
                before, afterFirstRound, Edits, afterSingles, Edits, afterFills, Edits, commands, afterUndo,
                document->UndoStack().count());

    if (!summaryFile.empty()) {
        std::FILE* summary = std::fopen(summaryFile.c_str(), "a");
        if (!summary)
            return 1;
        for (const Figure& figure : figures)
            std::fprintf(summary, "| %d | hex view, 64 KiB: %s, longest | %.3f ms | ≤ %.0f ms | %s |\n", SummaryItem,
                         figure.Name.c_str(), figure.Longest, FrameMs, figure.Longest <= FrameMs ? "met" : "missed");
        // The first round settles the allocator; the second shows the growth.
        std::fprintf(summary, "| %d | buffer memory over %d more edits and undos | %+ld KiB | flat | %s |\n",
                     SummaryItem, Edits, afterSingles - afterFirstRound,
                     afterSingles - afterFirstRound <= 64 ? "met" : "missed");
        std::fclose(summary);
    }
    return 0;
}
