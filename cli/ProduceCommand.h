#pragma once

#include "options/CommandLine.h"
#include "TestSpeedUp.h"

#include "image/MemoryImage.h"

namespace vetlis {

// vetlis-cli produce: every programmer in a thread of its own, until --count
// chips have passed, every programmer is lost, or Ctrl-C. The exit code.
int RunProduce(const CliRequest& request, const MemoryImage& image, const CliTimings& timings);

} // namespace vetlis
