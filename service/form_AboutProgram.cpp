#include "form_AboutProgram.h"

#include "Interaction.h"
#include "Messages_unit.h"
#include "ProgramFolder.h"
#include "Service_unit.h"
#include "Version_unit.h"
#include "form_UserGuide.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

TformAboutProgram* formAboutProgram = nullptr;

namespace {

const char* const TitleText = "Ведение отчетных форм для обмена с ВТКУ";
// Nothing in what comes with the program names a licence, so none is claimed.
const char* const LicenceText = "не указана: в поставке программы лицензия не названа";
// Added only to the shown text; OpenUserGuide takes the path from UserGuidePath, never from the
// label.
const char* const GuideMissingMark = " (файл не найден)";

// The focus border in Label7's style sheet repeats this colour as #800000 (128 is hex 80), so
// change both together.
const QColor Maroon(128, 0, 0);

// The object name matters beyond lookup: Label7's style sheet selects the label by it. The label
// has no parent until a layout of the window takes it.
QLabel* Value(const QString& name, const QString& text) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    QPalette maroon = label->palette();
    maroon.setColor(QPalette::WindowText, Maroon);
    label->setPalette(maroon);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Needs the value label to exist already. The captions hold no ampersand, so the buddy adds no
// shortcut key and only ties the caption to its value.
QLabel* Caption(const QString& text, QLabel* value) {
    auto* label = new QLabel(text);
    label->setBuddy(value);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

TformAboutProgram::TformAboutProgram(QWidget* owner) : TModalForm(owner) {
    setObjectName("formAboutProgram");
    setWindowTitle("О программе");
    setMouseTracking(true);

    acExitAboutProgram = new QAction("Выход", this);
    // The action takes Escape ahead of QDialog's own handling; both ways end in reject().
    acExitAboutProgram->setShortcut(QKeySequence(Qt::Key_Escape));
    acExitAboutProgram->setShortcutContext(Qt::WindowShortcut);
    addAction(acExitAboutProgram);
    connect(acExitAboutProgram, &QAction::triggered, this,
            &TformAboutProgram::acExitAboutProgramExecute);

    Image1 = new QLabel;
    Image1->setObjectName("Image1");
    Image1->setPixmap(Picture());
    // The size of the pixmap that Picture paints; a change there must be made here too.
    Image1->setFixedSize(153, 201);
    Image1->setAccessibleName("Эмблема программы");

    Label1 = new QLabel(TitleText);
    Label1->setObjectName("Label1");
    QFont bold = Label1->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    Label1->setFont(bold);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);

    Label9 = Value("Label9", QString());
    Label3 = Value("Label3", LicenceText);
    Label3->setWordWrap(true);
    Label7 = Value("Label7", QString());
    QFont underlined = Label7->font();
    underlined.setUnderline(true);
    Label7->setFont(underlined);
    // Undoes the text selection that Value turned on, as a click here opens the guide. It stands
    // before setFocusPolicy because QLabel sets its focus policy anew when these flags change.
    Label7->setTextInteractionFlags(Qt::NoTextInteraction);
    Label7->setMouseTracking(true);
    // The link is reached with Tab as well and opened with Enter or the space bar.
    Label7->setFocusPolicy(Qt::StrongFocus);
    Label7->setToolTip("Открыть руководство пользователя в обозревателе");
    // The transparent border keeps the pixel that the dotted one needs, so the text does not shift
    // when the focus comes and goes.
    Label7->setStyleSheet("QLabel#Label7 { border: 1px solid transparent; }"
                          "QLabel#Label7:focus { border: 1px dotted #800000; }");
    Label7->installEventFilter(this);

    auto* pairs = new QGridLayout;
    pairs->setHorizontalSpacing(10);
    pairs->setVerticalSpacing(10);
    pairs->addWidget(Caption("Версия :", Label9), 0, 0);
    pairs->addWidget(Label9, 0, 1);
    pairs->addWidget(Caption("Лицензия :", Label3), 1, 0);
    pairs->addWidget(Label3, 1, 1);
    pairs->addWidget(Caption("Руководство :", Label7), 2, 0);
    // Left alignment keeps the label as wide as its text; otherwise the empty rest of the column
    // would react to clicks as well.
    pairs->addWidget(Label7, 2, 1, Qt::AlignLeft);
    pairs->setColumnStretch(1, 1);

    BitBtn1 = new QPushButton("ОК");
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setDefault(true);
    BitBtn1->setMinimumWidth(100);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);

    auto* text = new QVBoxLayout;
    text->addWidget(Label1);
    text->addSpacing(16);
    text->addLayout(pairs);
    text->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    text->addLayout(buttons);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 16, 12);
    row->setSpacing(16);
    row->addWidget(Image1, 0, Qt::AlignTop);
    row->addLayout(text, 1);
    setMinimumWidth(620);
    BitBtn1->setFocus(); // the link is reached with Tab
}

// Qt may also send this when a minimised window comes back, so FormShow must stay repeatable; it
// only sets texts.
void TformAboutProgram::showEvent(QShowEvent* event) {
    TModalForm::showEvent(event);
    FormShow();
}

void TformAboutProgram::FormShow() {
    Label9->setText(VersionInfoValue(3) + " от " + VersionInfoValue(4));
    const QString guide = UserGuidePath();
    Label7->setText(QDir::toNativeSeparators(guide) +
                    (QFileInfo(guide).isFile() ? QString() : QString(GuideMissingMark)));
}

// The result is not needed: OpenUserGuide reports its failures itself.
void TformAboutProgram::Label7Click() {
    OpenUserGuide(this);
}

void TformAboutProgram::Label7MouseMove() {
    Label7->setCursor(Qt::PointingHandCursor);
}

// Sets the window's cursor only; Label7 keeps the hand, since a widget's own cursor wins over its
// parent's.
void TformAboutProgram::FormMouseMove() {
    setCursor(Qt::ArrowCursor);
}

void TformAboutProgram::acExitAboutProgramExecute() {
    reject();
}

void TformAboutProgram::mouseMoveEvent(QMouseEvent* event) {
    FormMouseMove();
    TModalForm::mouseMoveEvent(event);
}

bool TformAboutProgram::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label7) {
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::MouseMove:
            Label7MouseMove();
            break;
        case QEvent::MouseButtonRelease:
            // Qt sends the release to the label where the button was pressed, even when the
            // pointer has left it. The check of the position lets a person drag away to cancel.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
                Label7->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
                Label7Click();
                return true;
            }
            break;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Consuming the key matters for Enter: passed on, it would press the default OK button
            // and close the window.
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
                Label7Click();
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return TModalForm::eventFilter(watched, event);
}

QPixmap TformAboutProgram::Picture() {
    QPixmap picture(153, 201);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);

    // A blue ground with a lighter top.
    QLinearGradient ground(0, 0, 0, 201);
    ground.setColorAt(0, QColor(70, 110, 170));
    ground.setColorAt(1, QColor(20, 45, 95));
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawRoundedRect(QRectF(0.5, 0.5, 152, 200), 10, 10);

    // A report sheet with a turned corner, a heading and a table of cells.
    const QRectF sheet(22, 18, 96, 124);
    // The sheet spans 22 to 118 across and 18 to 142 down; its outline cuts the top right corner
    // from (100, 18) to (118, 36), where the turned corner is drawn.
    QPainterPath page;
    page.moveTo(sheet.topLeft());
    page.lineTo(sheet.right() - 18, sheet.top());
    page.lineTo(sheet.right(), sheet.top() + 18);
    page.lineTo(sheet.bottomRight());
    page.lineTo(sheet.bottomLeft());
    page.closeSubpath();
    // The shadow goes first, so that the page covers all but its shifted edge.
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawPath(page.translated(4, 4));
    p.setBrush(QColor(250, 250, 245));
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.drawPath(page);
    QPainterPath corner;
    corner.moveTo(sheet.right() - 18, sheet.top());
    corner.lineTo(sheet.right() - 18, sheet.top() + 18);
    corner.lineTo(sheet.right(), sheet.top() + 18);
    corner.closeSubpath();
    p.setBrush(QColor(215, 215, 205));
    p.drawPath(corner);

    p.setPen(Qt::NoPen);
    p.setBrush(Maroon);
    p.drawRect(QRectF(sheet.left() + 10, sheet.top() + 12, 50, 6));
    p.setBrush(QColor(150, 150, 150));
    p.drawRect(QRectF(sheet.left() + 10, sheet.top() + 24, 36, 3));

    p.setPen(QPen(QColor(90, 110, 140), 1));
    const double left = sheet.left() + 10, right = sheet.right() - 10;
    const double top = sheet.top() + 36, rowHeight = 10;
    const int rows = 8;
    // Eight rows need nine lines, from 54 down to 134, which stays inside the sheet's bottom at
    // 142.
    for (int r = 0; r <= rows; ++r) {
        p.drawLine(QPointF(left, top + r * rowHeight), QPointF(right, top + r * rowHeight));
    }
    for (double x : {left, left + 14, left + 50, right}) {
        p.drawLine(QPointF(x, top), QPointF(x, top + rows * rowHeight));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 120, 60));
    for (int r = 0; r < rows; ++r) {
        // Gives bars of uneven length without random numbers: 6, 13, 7, 14, 8, 15, 9, 16. The
        // longest, with its margin of 3, takes 19 of the last column's 26 pixels.
        const double width = 6 + (r * 7) % 13;
        p.drawRect(QRectF(right - 3 - width, top + r * rowHeight + 3, width, 4));
    }

    // The database the forms are kept in: a cylinder of three discs.
    const QRectF disc(78, 120, 54, 14);
    // The cylinder's bottom comes to 120 + 14 + 38 = 172, just above the name, which starts at
    // 176.
    const double height = 38;
    QLinearGradient metal(disc.left(), 0, disc.right(), 0);
    metal.setColorAt(0, QColor(200, 160, 60));
    metal.setColorAt(0.5, QColor(250, 220, 120));
    metal.setColorAt(1, QColor(170, 120, 30));
    p.setPen(QPen(QColor(110, 75, 10), 1));
    p.setBrush(metal);
    QPainterPath body;
    body.moveTo(disc.left(), disc.center().y());
    body.lineTo(disc.left(), disc.center().y() + height);
    // Starts at the left end and sweeps counter-clockwise through the bottom to the right end.
    // QPainterPath counts in degrees, while drawArc below counts in sixteenths of a degree.
    body.arcTo(disc.translated(0, height), 180, 180);
    body.lineTo(disc.right(), disc.center().y());
    body.closeSubpath();
    p.drawPath(body);
    p.setBrush(Qt::NoBrush);
    for (double step : {height / 3, 2 * height / 3}) {
        p.drawArc(disc.translated(0, step), 180 * 16, 180 * 16);
    }
    // The top disc comes last, to cover the straight upper edge of the body.
    p.setBrush(QColor(255, 235, 160));
    p.drawEllipse(disc);

    // The name under the picture.
    QFont font;
    // A size in pixels keeps the name within its 22-pixel strip whatever the screen's resolution
    // in dots per inch.
    font.setPixelSize(20);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(235, 240, 250));
    p.drawText(QRectF(0, 176, 153, 22), Qt::AlignCenter, "tabelix");
    return picture;
}
