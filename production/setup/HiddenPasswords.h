#pragma once

namespace vetlis {

// Overwrites, in the process's own copy of its arguments, every password of a
// database URI or key=value settings with '*', so that ps and /proc/PID/cmdline
// no longer show it. Call after the arguments were read. On Linux ps reads this
// very memory; the moment between exec and this call remains, so ~/.pgpass or
// PGPASSWORD is the way to keep a password off the command line altogether.
void HidePasswords(int argc, char* argv[]);

} // namespace vetlis
