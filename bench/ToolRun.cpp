/*
 * Runs one whole-chip operation against a fresh emulator, through the command-line tool or the
 * in-process reference client, and checks a write by comparing the emulator's saved file with the
 * image. Both paths take their options from EmulatorOptions and share written.bin in the
 * workspace, so runs on one workspace must not overlap. The emulator has to be stopped before that
 * file is read, since stopping is what makes it save.
 */
#include "ToolRun.h"

#include "EmulatedProgrammer.h"
#include "ReferenceClient.h"

#include <stdexcept>

#include <sys/resource.h>
#include <unistd.h>

namespace vetlis::bench {

namespace {

// Covers all threads of this process but no child, so the emulator's time stays out.
double CpuSecondsSoFar()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

std::vector<std::string> EmulatorOptions(const Workspace& work, const ChipShape& chip, bool paced,
                                         Operation operation)
{
    std::vector<std::string> options{"--family", chip.Family, "--size", chip.SizeName};
    if (paced)
        options.insert(options.end(), {"--paced", "--page-time", PacedPageTimeOption});
    if (operation == Operation::Write)
        options.insert(options.end(), {"--save", work.path("written.bin")});
    else
        options.insert(options.end(), {"--load", work.imagePath(chip)});
    return options;
}

ChildCost RunTool(const std::string& cli, const std::string& emu, const Workspace& work, Operation operation,
                  const ChipShape& chip, bool paced, const std::vector<std::string>& prefix)
{
    const std::string readTarget = work.path("read.bin");
    const std::string written = work.path("written.bin");
    // Files left by an earlier run could otherwise pass the checks below.
    unlink(readTarget.c_str());
    unlink(written.c_str());

    EmulatedProgrammer programmer(emu, EmulatorOptions(work, chip, paced, operation));
    // With a prefix, its first word is the program started, and the exit code and cost returned
    // are that process's.
    std::vector<std::string> command = prefix;
    command.insert(command.end(), {cli, "--port", programmer.port(), "--family", chip.Family, "--size",
                                   chip.SizeName, "--format", "bin", OperationName(operation)});
    if (operation == Operation::Read)
        command.insert(command.end(), {"--yes", readTarget});
    else
        command.push_back(work.imagePath(chip));

    const std::string log = work.path("cli.log");
    const ChildCost cost = RunToEnd(command, log);
    const bool saved = programmer.stop();
    const auto& image = work.image(chip);
    const std::string what = std::string("vetlis-cli ") + OperationName(operation) + " " + chip.Family + " \"" +
                             chip.SizeName + "\"";
    // Checked first, so a failed tool is reported with its own output and not as a file mismatch.
    if (cost.ExitCode != 0) {
        const auto output = ReadFile(log);
        throw std::runtime_error(what + " failed: " + std::string(output.begin(), output.end()));
    }
    // ReadFile gives no bytes for a missing file, which therefore differs from any non-empty
    // image.
    if (operation == Operation::Read && ReadFile(readTarget) != image)
        throw std::runtime_error(what + ": the file read differs from the chip");
    if (operation == Operation::Write && (!saved || ReadFile(written) != image))
        throw std::runtime_error(what + ": the chip written differs from the image");
    return cost;
}

ReferenceCost RunReference(const std::string& emu, const Workspace& work, Operation operation,
                           const ChipShape& chip, bool paced)
{
    const std::string written = work.path("written.bin");
    unlink(written.c_str());
    EmulatedProgrammer programmer(emu, EmulatorOptions(work, chip, paced, operation));
    // Taken once the emulator is up, so that starting it is not counted.
    const double cpuBefore = CpuSecondsSoFar();
    ReferenceCost cost;
    cost.WallSeconds = ReferenceRun(programmer.port(), operation, chip, work.image(chip));
    cost.CpuSeconds = CpuSecondsSoFar() - cpuBefore;
    // The order matters: stop() runs first, and the file is read only after a clean exit.
    if (operation == Operation::Write && (!programmer.stop() || ReadFile(written) != work.image(chip)))
        throw std::runtime_error("reference client: the chip written differs from the image");
    return cost;
}

} // namespace vetlis::bench
