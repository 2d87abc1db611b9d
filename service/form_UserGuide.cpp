#include "form_UserGuide.h"

#include "Interaction.h"
#include "Messages_unit.h"
#include "Service_unit.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QVBoxLayout>

TformUserGuide* formUserGuide = nullptr;

TformUserGuide::TformUserGuide(QWidget* owner) : TModalForm(owner) {
    setObjectName("formUserGuide");
    setWindowTitle("Руководство пользователя");
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);

    Contents = new QListWidget;
    Contents->setObjectName("Contents");
    Contents->setAccessibleName("Содержание");
    Browser = new QTextBrowser;
    Browser->setObjectName("Browser");
    Browser->setAccessibleName("Руководство пользователя");
    Browser->setOpenLinks(false);
    Browser->setOpenExternalLinks(false);

    FindText = new QLineEdit;
    FindText->setObjectName("FindText");
    FindText->setAccessibleName("Найти");
    FindText->setPlaceholderText("Текст для поиска");
    auto* findLabel = new QLabel("Найти (Ctrl+F):");
    findLabel->setBuddy(FindText);

    acFind =
        addWindowAction("acFind", "Найти", {QKeySequence::Find}, &TformUserGuide::acFindExecute);
    acFindNext = addWindowAction("acFindNext", "Найти далее", {QKeySequence(Qt::Key_F3)},
                                 &TformUserGuide::acFindNextExecute);

    auto* splitter = new QSplitter;
    splitter->addWidget(Contents);
    splitter->addWidget(Browser);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({300, 700});

    auto* find = new QHBoxLayout;
    find->addWidget(findLabel);
    find->addWidget(FindText, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(find);
    resize(1000, 700);

    connect(Contents, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { ShowHeading(Contents->row(item)); });
    connect(Contents, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { ShowHeading(Contents->row(item)); });
    connect(Browser, &QTextBrowser::anchorClicked, this, &TformUserGuide::AnchorClicked);
    connect(FindText, &QLineEdit::returnPressed, this, &TformUserGuide::acFindNextExecute);

    setTabOrder(Contents, Browser);
    setTabOrder(Browser, FindText);
    LoadGuide();
    Browser->viewport()->installEventFilter(this);
    Contents->setFocus();
}

bool TformUserGuide::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Browser->viewport() && event->type() == QEvent::Resize) {
        FitPictures();
    }
    return TModalForm::eventFilter(watched, event);
}

void TformUserGuide::FitPictures() {
    QTextDocument* document = Browser->document();
    const double room = Browser->viewport()->width() - 2 * document->documentMargin() - 72;
    if (room < 100) {
        return;
    }
    struct Placed {
        int position;
        int length;
        QTextImageFormat format;
    };
    QList<Placed> pictures;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().isImageFormat()) {
                pictures << Placed{fragment.position(), fragment.length(),
                                   fragment.charFormat().toImageFormat()};
            }
        }
    }
    for (Placed& placed : pictures) {
        const QVariant resource =
            document->resource(QTextDocument::ImageResource, QUrl(placed.format.name()));
        const QSize size = resource.typeId() == QMetaType::QPixmap
                               ? resource.value<QPixmap>().size()
                           : resource.typeId() == QMetaType::QImage
                               ? resource.value<QImage>().size()
                               : QImage::fromData(resource.toByteArray()).size();
        if (size.isEmpty()) {
            continue;
        }
        const double width = qMin<double>(size.width(), room);
        if (qAbs(placed.format.width() - width) < 0.5) {
            continue;
        }
        placed.format.setWidth(width);
        placed.format.setHeight(size.height() * width / size.width());
        QTextCursor cursor(document);
        cursor.setPosition(placed.position);
        cursor.setPosition(placed.position + placed.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(placed.format);
    }
}

void TformUserGuide::LoadGuide() {
    Browser->setSource(QUrl::fromLocalFile(QFileInfo(UserGuidePath()).absoluteFilePath()));
    // The guide's headings, as the document read them: sections and their parts.
    for (QTextBlock block = Browser->document()->begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        if (level == 2 || level == 3) {
            auto* item = new QListWidgetItem(
                (level == 3 ? QString("    ") : QString()) + block.text().trimmed(), Contents);
            item->setToolTip(block.text().trimmed());
            headingBlocks_ << block.blockNumber();
        }
    }
    if (Contents->count() > 0) {
        Contents->setCurrentRow(0);
    }
}

void TformUserGuide::ShowHeading(int row) {
    if (row < 0 || row >= headingBlocks_.size()) {
        return;
    }
    const QTextBlock block = Browser->document()->findBlockByNumber(headingBlocks_[row]);
    const QRectF place = Browser->document()->documentLayout()->blockBoundingRect(block);
    QTextCursor cursor(block);
    Browser->setTextCursor(cursor);
    Browser->verticalScrollBar()->setValue(qRound(place.top()));
}

void TformUserGuide::AnchorClicked(const QUrl& link) {
    const QString scheme = link.scheme().toLower();
    if (scheme == "http" || scheme == "https" || scheme == "mailto") {
        UserInteraction().openUrl(link.toString());
        return;
    }
    const QUrl here = Browser->source();
    const QUrl target = here.resolved(link);
    if (target.adjusted(QUrl::RemoveFragment) == here.adjusted(QUrl::RemoveFragment)) {
        if (link.hasFragment()) {
            Browser->scrollToAnchor(link.fragment());
        }
        return;
    }
    // another page or file that came with the guide
    UserInteraction().openUrl(target.toString());
}

void TformUserGuide::acFindExecute() {
    FindText->setFocus();
    FindText->selectAll();
}

void TformUserGuide::acFindNextExecute() {
    const QString text = FindText->text();
    if (text.isEmpty()) {
        acFindExecute();
        return;
    }
    if (!Browser->find(text)) {
        // from the beginning once more
        QTextCursor start(Browser->document());
        Browser->setTextCursor(start);
        Browser->find(text);
    }
}

bool OpenUserGuide(QWidget* owner) {
    if (!ShowFailure(UserGuideAtHand(), owner)) {
        return false;
    }
    ShowModalForm(formUserGuide, owner);
    return true;
}
