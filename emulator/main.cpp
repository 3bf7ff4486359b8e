/*
 * Runs the emulator as a process from command line to stop signal. It loads the contents if asked,
 * prints the port's path, waits for SIGINT or SIGTERM and then saves if asked. Bad arguments end
 * with status 64, a failed load, save or port with 1.
 */
#include "CommandLine.h"
#include "emulator/Emulator.h"
#include "link/PortError.h"

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <string_view>
#include <vector>

namespace {

constexpr int ExitFailure = 1;
constexpr int ExitUsage = 64;

} // namespace

int main(int argc, char** argv)
{
    using namespace vetlis::emu;

    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    if (!parsed.Error.empty()) {
        std::fprintf(stderr, "vetlis-emu: %s\n\n%s", parsed.Error.c_str(), UsageText);
        return ExitUsage;
    }
    const EmuSettings& settings = parsed.Settings;
    if (settings.HelpWanted) {
        std::fputs(UsageText, stdout);
        return 0;
    }

    // Blocked before the serving thread starts, so only sigwait below takes them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        Emulator emulator(settings.Emulator);
        // Done before the path is printed, so whoever waits for that line finds the contents in
        // place.
        if (!settings.LoadFile.empty() && !emulator.loadContents(settings.LoadFile)) {
            std::fprintf(stderr, "vetlis-emu: cannot read %s\n", settings.LoadFile.c_str());
            return ExitFailure;
        }
        std::printf("%s\n", emulator.portPath().c_str());
        // Standard output to a pipe is buffered in full; without the flush the path would stay
        // unseen while sigwait blocks.
        std::fflush(stdout);

        int signal = 0;
        sigwait(&stopSignals, &signal);

        // Saved while the emulator object still exists. A run that failed to load has returned
        // earlier and leaves the save file untouched.
        if (!settings.SaveFile.empty() && !emulator.saveContents(settings.SaveFile)) {
            std::fprintf(stderr, "vetlis-emu: cannot write %s\n", settings.SaveFile.c_str());
            return ExitFailure;
        }
    } catch (const vetlis::PortError& error) {
        std::fprintf(stderr, "vetlis-emu: %s\n", error.what());
        return ExitFailure;
    }
    return 0;
}
