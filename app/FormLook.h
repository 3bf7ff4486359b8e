#pragma once

class QWidget;

namespace vetlis {

// The windows are laid out for a face narrower than the usual sans faces of a
// Linux desktop: there their texts are set condensed so that the longest of
// them ("93 (MicroWire)", the longest help line) show whole in the designed
// widths; on Windows the system's dialog face fits them as it is.
// Sizes are in pixels, so the layout holds whatever the screen's dots per inch.
void UseFormFont(QWidget& window, int pixels);
void SetFontPixelSize(QWidget& widget, int pixels);

// A fixed-size window with close and minimise but no maximise button.
void MakeFixedSizeWindow(QWidget& window);

void CentreOnScreen(QWidget& window);

} // namespace vetlis
