#include "FocusMarkStyle.h"

#include <QPainter>
#include <QStyleOption>

void TFocusMarkStyle::drawControl(ControlElement element, const QStyleOption* option,
                                  QPainter* painter, const QWidget* widget) const {
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element != CE_PushButton || !(option->state & State_HasFocus) ||
        !(option->state & State_Enabled)) {
        return;
    }
    painter->save();
    QPen pen(option->palette.color(QPalette::Active, QPalette::Highlight), FocusMarkWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    const int inset = 2 + FocusMarkWidth / 2;
    painter->drawRect(QRectF(option->rect).adjusted(inset, inset, -inset - 1, -inset - 1));
    painter->restore();
}
