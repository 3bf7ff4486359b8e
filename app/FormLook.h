#pragma once

class QWidget;

namespace vetlis {

// The windows are drawn for fonts given in pixels, so they keep their layout
// whatever the screen's dots per inch.
void SetFontPixelSize(QWidget& widget, int pixels);

// A fixed-size window with close and minimise but no maximise button.
void MakeFixedSizeWindow(QWidget& window);

void CentreOnScreen(QWidget& window);

} // namespace vetlis
