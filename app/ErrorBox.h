#pragma once

#include <QString>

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

} // namespace vetlis
