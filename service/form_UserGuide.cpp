#include "form_UserGuide.h"

#include "Interaction.h"
#include "form_AboutProgram.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QTextBrowser>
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
    splitter->setSizes({260, 760});

    auto* find = new QHBoxLayout;
    find->addWidget(findLabel);
    find->addWidget(FindText, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(find);
    resize(1040, 720);

    connect(Contents, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { ShowHeading(Contents->row(item)); });
    connect(Contents, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { ShowHeading(Contents->row(item)); });
    connect(Browser, &QTextBrowser::anchorClicked, this, &TformUserGuide::AnchorClicked);
    connect(FindText, &QLineEdit::returnPressed, this, &TformUserGuide::acFindNextExecute);

    setTabOrder(Contents, Browser);
    setTabOrder(Browser, FindText);
    LoadGuide();
    Contents->setFocus();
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
