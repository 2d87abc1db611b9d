#pragma once

#include <QProxyStyle>

// The desktop's style with a clear mark on the button that has the keyboard focus: a frame of
// the highlight colour inside its edge, so that the button Enter or Space would press is seen
// at once (the styles' own focus hint is a faint tint).
class TFocusMarkStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};

// The width of the mark, in pixels.
inline constexpr int FocusMarkWidth = 2;
