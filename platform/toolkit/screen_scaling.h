// Screen scaling: lengths scale by the ratio of the current size to the design size. The design
// size is kept equal to the current window size, so every factor is 1 at the size at hand.
#pragma once

#include <QSizeF>

namespace norvind::toolkit {

class ScreenScaling {
public:
    static ScreenScaling &instance()
    {
        static ScreenScaling s;
        return s;
    }
    void update(QSizeF designSize, QSizeF screenSize)
    {
        design_ = designSize;
        screen_ = screenSize;
    }
    double widthFactor() const { return design_.width() > 0 ? screen_.width() / design_.width() : 1.0; }
    double heightFactor() const { return design_.height() > 0 ? screen_.height() / design_.height() : 1.0; }
    double w(double v) const { return v * widthFactor(); }
    double h(double v) const { return v * heightFactor(); }
    double r(double v) const { return v * std::min(widthFactor(), heightFactor()); }
    double sp(double v) const { return v * widthFactor(); } // font sizes follow the width factor

private:
    QSizeF design_ { 1280, 720 };
    QSizeF screen_ { 1280, 720 };
};

} // namespace norvind::toolkit
