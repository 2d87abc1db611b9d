#include "StatusBar.h"

#include <QLabel>
#include <QProgressBar>

namespace {
constexpr int BarHeight = 20;
}

TStatusBar::TStatusBar(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TStatusBar::addPanel(int width) {
    auto* label = new QLabel(this);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setIndent(2);
    label->show();
    panels_.append(Panel{width, label});
    layoutPanels();
    updateGeometry();
}

int TStatusBar::panelCount() const {
    return panels_.size();
}

int TStatusBar::panelWidth(int index) const {
    return index >= 0 && index < panels_.size() ? panels_[index].width : 0;
}

void TStatusBar::setPanelWidth(int index, int width) {
    if (index < 0 || index >= panels_.size()) {
        return;
    }
    panels_[index].width = width;
    layoutPanels();
    updateGeometry();
}

int TStatusBar::panelLeft(int index) const {
    int left = 0;
    for (int i = 0; i < index && i < panels_.size(); ++i) {
        left += panels_[i].width + 1;
    }
    return left;
}

QString TStatusBar::panelText(int index) const {
    return index >= 0 && index < panels_.size() ? panels_[index].label->text() : QString();
}

void TStatusBar::setPanelText(int index, const QString& text) {
    if (index >= 0 && index < panels_.size()) {
        panels_[index].label->setText(text);
    }
}

QSize TStatusBar::sizeHint() const {
    return QSize(panelLeft(panels_.size()), BarHeight);
}

void TStatusBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPanels();
}

void TStatusBar::layoutPanels() {
    for (int i = 0; i < panels_.size(); ++i) {
        panels_[i].label->setGeometry(panelLeft(i), 0, qMax(panels_[i].width, 0), height());
    }
}

QProgressBar* CreateStatusGauge(TStatusBar* bar, int panelIndex) {
    auto* gauge = new QProgressBar(bar);
    gauge->setTextVisible(false);
    gauge->setGeometry(bar->panelLeft(panelIndex), 2, bar->panelWidth(panelIndex) - 4,
                       bar->height() - 2);
    gauge->setMinimum(0);
    // The second panel takes all the room that the first one leaves, and the gauge fills it.
    bar->setPanelWidth(1, bar->width() - bar->panelWidth(0) - 2);
    gauge->resize(bar->panelWidth(1), gauge->height());
    gauge->show();
    return gauge;
}
