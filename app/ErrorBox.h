#pragma once

#include <QString>

#include <functional>

namespace vetlis {

// The caption the tool's error box carries: the executable's file name without
// folder and extension, the first letter as it stands and the rest lower case.
QString ApplicationTitleFor(const QString& executablePath);
QString ApplicationTitle();

// The text with a full stop added when its last character sorts after '.'
// (a letter, a digit, '?'), so "!" , "," , "." and a space end it as they are.
QString WithFullStop(const QString& text);

// The standard error box for an error that ended a handler: OK only, error icon,
// the application title as caption.
void ShowException(const QString& text);

// The program from its start to its end: run's exit code, or, after an error
// that escaped it, the error box and a failure code, never success.
int ExitCodeOf(const std::function<int()>& run);

} // namespace vetlis
