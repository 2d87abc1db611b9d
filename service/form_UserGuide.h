#pragma once

#include "ModalForm.h"

#include <QList>
#include <QUrl>

class QAction;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QTextBrowser;

// The window "Руководство пользователя": the guide that comes with the program, read by the
// program itself with its pictures, its headings listed on the left as its contents. A link
// inside the guide is followed in the window; a link out of it (a web page, an e-mail address)
// is handed to the desktop.
class TformUserGuide : public TModalForm {
    Q_OBJECT
public:
    explicit TformUserGuide(QWidget* owner);

    QListWidget* Contents; // the guide's headings; Enter or a click shows one
    QTextBrowser* Browser; // the guide
    QLineEdit* FindText;   // Ctrl+F: the text to find, Enter finds the next
    QAction* acFind;
    QAction* acFindNext;

    // Shows the heading of the contents' row `row` at the top of the guide.
    void ShowHeading(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadGuide();
    // A picture wider than the text shown narrower, to fit it; the others as they are.
    void FitPictures();
    void AnchorClicked(const QUrl& link);
    void acFindExecute();
    void acFindNextExecute();
    QList<int> headingBlocks_; // the block of the guide's document for each row of Contents
};

extern TformUserGuide* formUserGuide;

// Shows the user's guide in its window over `owner`. When the guide is missing
// (UserGuideAtHand), a box over `owner` says where it should be, and the same text goes to the
// log; false then.
bool OpenUserGuide(QWidget* owner);
