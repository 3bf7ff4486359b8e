// The window's CPU during a paced 64 KiB read made through its own buttons,
// beside vetlis-cli's for the same read: the window runs offscreen in this
// process against a paced vetlis-emu, chooses the port, chip and file, clicks
// "Прочитать" and takes the "OK!" box; getrusage around the click. While the
// read runs, the window's event loop is timed: how long a posted event waits.
// Usage: bench_window --cli PATH --emu PATH --summary FILE [--runs N]
// Prints its table (Markdown) on stdout, what it is doing on stderr, and
// appends its row to FILE: | item | benchmark | measured | target | result |

#include "Figures.h"
#include "EmulatedProgrammer.h"
#include "ToolRun.h"
#include "WindowDriver.h"

#include "chip/Messages.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>

using namespace vetlis::bench;

namespace {

const ChipShape Chips[] = {{"512", 65536, 32, 1}};
const ChipShape& Chip = Chips[0];
constexpr int SummaryItem = 7;
// The person must not feel the window stop while an operation runs.
constexpr double AnswerTargetMs = 50;

struct Settings {
    std::string Cli;
    std::string Emu;
    std::string Summary;
    int Runs = 3;
};

[[noreturn]] void Usage(const char* problem)
{
    std::fprintf(stderr, "bench_window: %s\nUsage: bench_window --cli PATH --emu PATH --summary FILE [--runs N]\n",
                 problem);
    std::exit(64);
}

Settings ParseArguments(const QStringList& arguments)
{
    Settings settings;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString option = arguments.at(i);
        if (i + 1 == arguments.size())
            Usage(("no value for " + option.toStdString()).c_str());
        const std::string value = arguments.at(++i).toStdString();
        if (option == QLatin1String("--cli"))
            settings.Cli = value;
        else if (option == QLatin1String("--emu"))
            settings.Emu = value;
        else if (option == QLatin1String("--summary"))
            settings.Summary = value;
        else if (option == QLatin1String("--runs"))
            settings.Runs = std::max(1, std::atoi(value.c_str()));
        else
            Usage(("unknown option " + option.toStdString()).c_str());
    }
    if (settings.Cli.empty() || settings.Emu.empty() || settings.Summary.empty())
        Usage("--cli, --emu and --summary are needed");
    return settings;
}

double CpuSecondsSoFar()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::string Runs(const std::vector<double>& values)
{
    std::string text;
    for (const double value : values) {
        char one[16];
        std::snprintf(one, sizeof one, "%s%.2f", text.empty() ? "" : ", ", value);
        text += one;
    }
    return text;
}

struct WindowCost {
    double CpuPercent = 0;
    double WallSeconds = 0;
    // The longest a posted event waited for the window's event loop while the
    // read ran on the operation thread.
    double LongestAnswerMs = 0;
};

// Posts an event to the window every 10 ms while its operation runs and times
// each answer; the longest wait, in milliseconds.
double LongestAnswerWhileRunning(const vetlis::MainWindow& window)
{
    using Clock = std::chrono::steady_clock;
    double longest = 0;
    while (window.OperationRunning()) {
        const auto posted = Clock::now();
        bool answered = false;
        QTimer::singleShot(0, &window, [&answered] { answered = true; });
        if (!QTest::qWaitFor([&answered] { return answered; }, 10000))
            throw std::runtime_error("the window's event loop did not answer for 10 s");
        longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - posted).count());
        QTest::qWait(10);
    }
    return longest;
}

// One read through the window's buttons, timed around the click. Throws std::runtime_error when it does not end in "OK!" with the chip
// in the file.
WindowCost WindowRead(const Settings& settings, const Workspace& work)
{
    using namespace vetlis;
    const std::string target = work.path("window-read.bin");
    std::remove(target.c_str());
    EmulatedProgrammer programmer(settings.Emu, EmulatorOptions(work, Chip, true, Operation::Read));
    const QString label = QStringLiteral("emulated");
    WindowDriver window({{label, QString::fromStdString(programmer.port())}});
    if (!window.ShowActive())
        throw std::runtime_error("the window did not come up");
    QComboBox* ports = window.List("portList");
    WindowDriver::Choose(ports, ports->findText(label));
    WindowDriver::Choose(window.List("familyList"), 0);
    QComboBox* sizes = window.List("sizeList");
    WindowDriver::Choose(sizes, sizes->findText(QString::fromLatin1(Chip.SizeName)));
    WindowDriver::Choose(window.List("formatList"), 1);
    window.ChooseFile(QString::fromStdString(target));
    if (window.state->chip.ChipSize != Chip.Size)
        throw std::runtime_error("the window did not take the chip");

    const double cpuBefore = CpuSecondsSoFar();
    const auto started = std::chrono::steady_clock::now();
    QTest::mouseClick(window.Button("readButton"), Qt::LeftButton);
    const double longestAnswer = LongestAnswerWhileRunning(window.window);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double cpu = CpuSecondsSoFar() - cpuBefore;

    if (window.Boxes.isEmpty() || window.Boxes.last() != MsgDone)
        throw std::runtime_error("the window's read did not end in \"OK!\"");
    if (ReadFile(target) != work.image(Chip))
        throw std::runtime_error("the file the window read differs from the chip");
    return {100 * cpu / wall, wall, longestAnswer};
}

void Run(const Settings& settings)
{
    const Workspace work{Chips};
    std::vector<double> window, windowWall, answers, cli, cliWall;
    for (int run = 0; run < settings.Runs; ++run) {
        std::fprintf(stderr, "  window read 64 KiB, run %d of %d\n", run + 1, settings.Runs);
        const WindowCost click = WindowRead(settings, work);
        window.push_back(click.CpuPercent);
        windowWall.push_back(click.WallSeconds);
        answers.push_back(click.LongestAnswerMs);
        std::fprintf(stderr, "  vetlis-cli read 64 KiB, run %d of %d\n", run + 1, settings.Runs);
        const ChildCost cost = RunTool(settings.Cli, settings.Emu, work, Operation::Read, Chip, true);
        cli.push_back(100 * cost.CpuSeconds() / cost.WallSeconds);
        cliWall.push_back(cost.WallSeconds);
    }
    std::printf("### 7. The window's CPU during a paced 64 KiB read (24 \"512\"), %d runs each\n\n"
                "| program | CPU %% of wall, median | every run | wall s, median | every run |\n"
                "|---|---|---|---|---|\n"
                "| window (offscreen, \"Прочитать\", the click alone) | %.2f | %s | %.3f | %s |\n"
                "| vetlis-cli (whole process) | %.2f | %s | %.3f | %s |\n\n"
                "The window's event loop during the read: the longest a posted event waited, "
                "%.1f ms at most over the runs (%s; target below %.0f ms).\n\n",
                settings.Runs, Median(window), Runs(window).c_str(), Median(windowWall), Runs(windowWall).c_str(),
                Median(cli), Runs(cli).c_str(), Median(cliWall), Runs(cliWall).c_str(),
                *std::max_element(answers.begin(), answers.end()), Runs(answers).c_str(), AnswerTargetMs);
    std::FILE* summary = std::fopen(settings.Summary.c_str(), "a");
    if (!summary)
        throw std::runtime_error("cannot append to " + settings.Summary);
    // No target of its own: it is shown beside the command line's.
    std::fprintf(summary, "| %d | CPU / wall, window read through its buttons, paced 64 KiB | %.2f %% "
                          "(vetlis-cli %.2f %%) | beside vetlis-cli | shown |\n",
                 SummaryItem, Median(window), Median(cli));
    const double longest = *std::max_element(answers.begin(), answers.end());
    std::fprintf(summary, "| %d | the window's event loop during that read, longest wait of a posted event | %.1f ms "
                          "| < %.0f ms | %s |\n",
                 SummaryItem, longest, AnswerTargetMs, longest < AnswerTargetMs ? "met" : "missed");
    std::fclose(summary);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const Settings settings = ParseArguments(QApplication::arguments());
    try {
        Run(settings);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_window: %s\n", error.what());
        return 1;
    }
    return 0;
}
