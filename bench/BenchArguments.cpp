/*
 * Reads a benchmark's command line into values by option name and a set of flags, against the
 * lists of names the caller allows. Parsing either returns a complete result or ends the process
 * through Refuse, so callers handle no error.
 */
#include "BenchArguments.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace vetlis::bench {

namespace {

[[noreturn]] void Refuse(const char* usage, const std::string& problem)
{
    std::fprintf(stderr, "%s\nUsage: %s\n", problem.c_str(), usage);
    std::exit(64);
}

bool Listed(std::initializer_list<const char*> names, const std::string& option)
{
    // Comparing with a std::string compares the characters, not the pointers.
    return std::any_of(names.begin(), names.end(), [&](const char* name) { return option == name; });
}

} // namespace

std::string BenchArguments::Text(const std::string& option) const
{
    const auto found = Values.find(option);
    return found == Values.end() ? std::string() : found->second;
}

int BenchArguments::Count(const std::string& option, int fallback) const
{
    const auto found = Values.find(option);
    // Text that is no number counts as 0 and is raised to 1, as is "-5"; the fallback is returned
    // unchanged.
    return found == Values.end() ? fallback : std::max(1, std::atoi(found->second.c_str()));
}

BenchArguments ParseBenchArguments(int argc, char** argv, const char* usage,
                                   std::initializer_list<const char*> valued,
                                   std::initializer_list<const char*> required,
                                   std::initializer_list<const char*> flags)
{
    BenchArguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (Listed(flags, option)) {
            arguments.Flags.insert(option);
            continue;
        }
        if (!Listed(valued, option))
            Refuse(usage, "unknown option " + option);
        if (i + 1 == argc)
            Refuse(usage, "no value for " + option);
        // Steps over the value, so one that looks like an option is still taken as a value. A
        // repeated option keeps its last value.
        arguments.Values[option] = argv[++i];
    }
    for (const char* option : required) {
        // An option given with an empty value is refused too.
        if (arguments.Text(option).empty())
            Refuse(usage, std::string(option) + " is needed");
    }
    return arguments;
}

} // namespace vetlis::bench
