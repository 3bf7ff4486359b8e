#pragma once

#include <QString>

namespace vetlis {

// Why a file the line writes (a counter, a log) could not be opened, in the
// person's words, from what the file system shows of it: the libraries' own
// reasons are the system's English.
// otherwise: what is said when the file system shows nothing wrong.
QString WhyNotWritable(const QString& path, const QString& otherwise);

// What is wrong with the image named, or empty when it is there to be read.
QString ImageTrouble(const QString& path);

} // namespace vetlis
