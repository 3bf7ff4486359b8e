#pragma once

#include <initializer_list>
#include <map>
#include <set>
#include <string>

namespace vetlis::bench {

// A benchmark's command line: options with a value, and bare flags.
struct BenchArguments {
    std::map<std::string, std::string> Values;
    std::set<std::string> Flags;

    // The option's value; empty when it was not given.
    std::string Text(const std::string& option) const;
    // A count of at least 1; fallback when the option was not given.
    int Count(const std::string& option, int fallback) const;
    bool Has(const std::string& flag) const { return Flags.count(flag) > 0; }
};

// Parses argv; an unknown option, a missing value or a missing required option
// prints the problem and the usage line on stderr and exits with 64.
BenchArguments ParseBenchArguments(int argc, char** argv, const char* usage,
                                   std::initializer_list<const char*> valued,
                                   std::initializer_list<const char*> required,
                                   std::initializer_list<const char*> flags = {});

} // namespace vetlis::bench
