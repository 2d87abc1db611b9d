#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;

// A status bar of panels of fixed widths laid side by side, each with a text; panel i
// starts at the sum of (width + 1) of the panels before it. Progress gauges are placed
// into a panel by CreateStatusGauge.
class TStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit TStatusBar(QWidget* parent = nullptr);

    void addPanel(int width);
    int panelCount() const;
    int panelWidth(int index) const;
    void setPanelWidth(int index, int width);
    int panelLeft(int index) const;
    QString panelText(int index) const;
    void setPanelText(int index, const QString& text);

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutPanels();
    struct Panel {
        int width;
        QLabel* label;
    };
    QList<Panel> panels_;
};

// A progress gauge in the given panel of the status bar (every caller passes panel 1): it
// fills the second panel, which takes all the room the first one leaves. The caller sets
// its maximum and position and deletes it when done.
QProgressBar* CreateStatusGauge(TStatusBar* bar, int panelIndex);
