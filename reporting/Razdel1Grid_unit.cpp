#include "Razdel1Grid_unit.h"

#include "FbClient.h"
#include "Razdel1Rules_unit.h"
#include "Razdel1_unit.h"
#include "Strings_unit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPalette>
#include <QTimerEvent>
#include <climits>
#include <utility>

// Why a typed cell text cannot be stored as it is, or the empty text.
QString CellTextRefusal(const QString& text) {
    // The first reason found is the one given. A text of exactly CellTextLength characters still
    // passes.
    if (text.size() > CellTextLength) {
        return QStringLiteral("в ячейке помещается не больше %1 символов.").arg(CellTextLength);
    }
    const QStringList controls = ControlCharacters(text);
    if (!controls.isEmpty()) {
        return QStringLiteral("в значении есть управляющие символы %1.").arg(controls.join(", "));
    }
    const QStringList outside = CharactersOutsideWindows1251(text);
    if (!outside.isEmpty()) {
        return QStringLiteral("в значении есть символы, которых нет в кодовой странице "
                              "Windows-1251: %1. Замените их.")
            .arg(outside.join(" "));
    }
    return QString();
}

const char* const NumberLooks =
    "Число пишется цифрами, перед ними может стоять минус; дробная часть отделяется запятой или "
    "точкой, разряды целой части можно отделять пробелами по три цифры (например, 1 000 000,50 "
    "или -2.5).";

TCellText TakeCellText(int row, int column, const QString& typed) {
    TCellText taken;
    if (!IsNumberCell(row + 1, column + 1)) {
        taken.stored = typed;
        taken.refusal = CellTextRefusal(typed);
        return taken;
    }
    // The number's own form has digits, a minus and a comma only; a text that is no number
    // is told first by what no cell can hold (a character outside the code page, say), the
    // narrow no-break space that Windows-1251 lacks aside: it is told as the blank it looks.
    const NumberText number = StoredNumberText(typed, taken.stored);
    if (number == NumberText::Taken) {
        taken.refusal = CellTextRefusal(taken.stored);
        return taken;
    }
    taken.refusal = CellTextRefusal(QString(typed).replace(QChar(0x202F), u' '));
    if (!taken.refusal.isEmpty()) {
        return taken;
    }
    if (number == NumberText::TooLarge) {
        taken.refusal = QStringLiteral("число \"%1\" слишком велико, оно должно быть меньше %2 "
                                       "по модулю.")
                            .arg(typed.trimmed(), QString::fromUtf8(LargestCellValue));
    } else {
        taken.notANumber = true;
        taken.refusal =
            QStringLiteral("здесь должно быть число, а \"%1\" - не число.").arg(typed.trimmed());
    }
    return taken;
}

namespace {

// A key that types a character into a cell (not a shortcut, not a movement).
bool TypesText(const QKeyEvent& event) {
    const QString text = event.text();
    return !text.isEmpty() && text.at(0).isPrint() &&
           !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

// "Значение ячейки (строка 02, графа 3) не принято: " + why.
QString CellRefusedText(const QAbstractItemModel& model, const QModelIndex& index,
                        const QString& why) {
    return "Значение ячейки (" + CellPlace(model, index) + ") не принято: " + why;
}

} // namespace

// Takes positions from 0, as model indexes have them, and knows no lower or right edge: a caller
// with a position that may lie outside the form checks the bounds first, as PasteRefusals does.
bool IsValueCell(int row, int column) {
    return row >= FirstValueRow && column >= FirstValueColumn;
}

// Makes record `row` (from 1) the current one.
void GoToRecord(IbDataSet& table, int row) {
    // Straight to the record: an edit costs the same on the last line of a long form as on
    // the first.
    table.setRecNo(row);
}

// Here the row counts from 1, unlike in IsValueCell, so the delegate passes index.row() + 1. The
// title rows are tested before the selection and so look the same selected or not; other
// unselected cells get the default look.
TCellLook Razdel1CellLook(int row, bool selected) {
    TCellLook look;
    if (row <= 2) {
        look = {true, QColor(0, 0, 255), QColor(255, 255, 0), 12, true, false};
    } else if (selected) {
        look = {true,
                QColor(255, 0, 0),
                QApplication::palette().color(QPalette::HighlightedText),
                10,
                true,
                true};
    }
    return look;
}

// --- The grid's table --------------------------------------------------------------------

TRazdel1Source::TRazdel1Source(QObject* parent) : QAbstractTableModel(parent) {}

// Copies at most `rows` records and leaves the table on its first one. A null table empties the
// grid, and a table that is not open gives columns without rows.
void TRazdel1Source::setTable(IbTable* table, int rows, int cols) {
    beginResetModel();
    table_ = table;
    cols_ = table ? cols : 0;
    rows_.clear();
    if (table && table->active()) {
        table->first();
        // The record order becomes the row order: the first record is model row 0. setData counts
        // on this when it goes to record index.row() + 1.
        for (int r = 0; r < rows && !table->eof(); ++r, table->next()) {
            QStringList texts;
            for (int c = 1; c <= cols_; ++c) {
                // A field the table lacks gives an empty text rather than a shorter row, so each
                // row holds cols_ texts and setData can index into it directly.
                const IbField* field = table->findField(ScratchFieldName(c));
                texts << (field ? field->asString() : QString());
            }
            rows_ << texts;
        }
        table->first();
    }
    endResetModel();
}

// Lets go of the table but keeps the copied texts: the form can still be read and copied, while
// flags and setData no longer allow a change.
void TRazdel1Source::detach() {
    beginResetModel();
    table_ = nullptr;
    endResetModel();
}

// A position outside the copy gives the empty text, which headerData needs when the grid has no
// rows.
QString TRazdel1Source::text(int row, int column) const {
    return rows_.value(row).value(column);
}

// Cells have no children, so a valid parent must give 0 here and in columnCount; otherwise the
// model would describe a tree.
int TRazdel1Source::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int TRazdel1Source::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : cols_;
}

QVariant TRazdel1Source::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return QVariant();
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return text(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    default:
        return QVariant();
    }
}

bool TRazdel1Source::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || (role != Qt::EditRole && role != EarlierTextRole) ||
        !(flags(index) & Qt::ItemIsEditable) || !table_ || !table_->active()) {
        return false;
    }
    const QString typed = value.toString();
    // What is stored is what was typed, a number in its one form: a text the column or the
    // code page cannot hold, or one that is no number where a number is read, is refused here,
    // before it reaches the table, rather than cut or changed on the way or refused by F4.
    TCellText taken;
    if (role == EarlierTextRole) {
        taken.stored = typed;
    } else {
        taken = TakeCellText(index.row(), index.column(), typed);
    }
    if (!taken.refusal.isEmpty()) {
        emit cellRefused(CellRefusedText(*this, index, taken.refusal) +
                             (taken.notANumber ? QString(" ") + NumberLooks : QString()),
                         index, typed);
        return false;
    }
    if (taken.stored == text(index.row(), index.column())) {
        return true;
    }
    try {
        GoToRecord(*table_, index.row() + 1);
        IbField& field = table_->fieldByName(ScratchFieldName(index.column() + 1));
        table_->edit();
        field.setAsString(taken.stored);
        table_->post();
        rows_[index.row()][index.column()] = field.asString();
    } catch (const IbError& e) {
        table_->cancel();
        emit cellNotWritten(e.text());
        return false;
    }
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags TRazdel1Source::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    // Rows 1 and 2 (the titles and the column letters) and columns 1 and 2 (the names and the
    // line numbers) hold the template's fixed texts.
    const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Without a table, value cells can still be selected but not edited. PasteRefusals reads the
    // same flag to tell that the form must be formed again.
    return IsValueCell(index.row(), index.column()) && table_ ? flags | Qt::ItemIsEditable : flags;
}

QVariant TRazdel1Source::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) {
        return QVariant();
    }
    if (orientation == Qt::Vertical) {
        return QString::number(section + 1);
    }
    // The header stays hidden; screen readers name a column by the text of its first row.
    const QString title = text(0, section).simplified();
    // A column whose first row is blank is named by its number: section 2 becomes "Графа 3".
    return title.isEmpty() ? "Графа " + QString::number(section + 1) : title;
}

// Commits an open editor through the delegate to setData, then closes it. NoHint keeps closeEditor
// from moving the cursor down as it does after Enter.
void TDBGridEh::postEditor() {
    if (state() != QAbstractItemView::EditingState) {
        return;
    }
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

// With nothing selected the current cell is copied; with neither, the clipboard keeps what it had.
void TDBGridEh::copySelection() {
    QModelIndexList selected = selectedIndexes();
    if (selected.isEmpty() && currentIndex().isValid()) {
        selected << currentIndex();
    }
    if (!selected.isEmpty()) {
        QApplication::clipboard()->setText(CopiedText(*model(), selected));
    }
}

void TDBGridEh::pasteIntoCurrent() {
    const TPastedCells pasted = SplitPastedText(QApplication::clipboard()->text());
    if (currentIndex().isValid() && pasted.count() > 0) {
        pasteBlock(currentIndex(), pasted);
    }
}

// The editor is closed without commitData, so its half-typed text never reaches the model and only
// the block is written.
void TDBGridEh::pasteBlockFromEditor(QWidget* editor, const QModelIndex& cell,
                                     const TPastedCells& pasted) {
    // The editor, and what it held, are left; the block goes in as the grid pastes it.
    QTableView::closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    setFocus();
    setCurrentIndex(cell);
    pasteBlock(cell, pasted);
}

bool TDBGridEh::pasteBlock(const QModelIndex& at, const TPastedCells& pasted) {
    const QStringList refusals = PasteRefusals(*model(), at, pasted);
    if (!refusals.isEmpty()) {
        emit pasteRefused("Значения из буфера обмена не вставлены, ни одна ячейка не изменена:\n" +
                          refusals.join('\n'));
        return false;
    }
    // Every value fits its cell; a write the table refuses (told by the model) takes back the
    // cells written before it.
    QList<std::pair<QModelIndex, QString>> written;
    for (int r = 0; r < pasted.lines.size(); ++r) {
        const QStringList& line = pasted.lines[r];
        for (int c = 0; c < line.size(); ++c) {
            const QModelIndex cell = model()->index(at.row() + r, at.column() + c);
            const QString before = model()->data(cell, Qt::EditRole).toString();
            if (!model()->setData(cell, line[c])) {
                for (auto undo = written.crbegin(); undo != written.crend(); ++undo) {
                    model()->setData(undo->first, undo->second, EarlierTextRole);
                }
                return false;
            }
            written.append({cell, before});
        }
    }
    int columns = 0;
    for (const QStringList& line : pasted.lines) {
        columns = qMax(columns, int(line.size()));
    }
    const QModelIndex last =
        model()->index(at.row() + int(pasted.lines.size()) - 1, at.column() + columns - 1);
    setCurrentIndex(at);
    selectionModel()->select(QItemSelection(at, last), QItemSelectionModel::ClearAndSelect);
    return true;
}

void TDBGridEh::keyboardSearch(const QString& /*search*/) {
    // A digit typed on a cell that takes nothing must not send the cursor to another line.
}

bool TDBGridEh::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    if (trigger == NoEditTriggers) { // the mouse moved
        return QTableView::edit(index, trigger, event);
    }
    const EditTrigger last = std::exchange(lastTrigger_, trigger);
    if (trigger != SelectedClicked) {
        dropPendingEdit();
        return QTableView::edit(index, trigger, event);
    }
    // The view's own wait for a double-click would drop the keys typed meanwhile, or search
    // the lines with them; here the cell waits, and a key typed opens it at once.
    if (!(editTriggers() & SelectedClicked) || last == DoubleClicked || state() == EditingState ||
        !index.isValid() || !(model()->flags(index) & Qt::ItemIsEditable)) {
        return false;
    }
    pendingCell_ = index;
    pendingEdit_.start(QApplication::doubleClickInterval(), this);
    return true;
}

void TDBGridEh::dropPendingEdit() {
    pendingEdit_.stop();
    pendingCell_ = QPersistentModelIndex();
}

void TDBGridEh::timerEvent(QTimerEvent* event) {
    if (event->timerId() != pendingEdit_.timerId()) {
        QTableView::timerEvent(event);
        return;
    }
    const QPersistentModelIndex cell = pendingCell_;
    dropPendingEdit();
    if (cell.isValid() && cell == currentIndex() && state() != EditingState) {
        QTableView::edit(cell, AllEditTriggers, nullptr);
    }
}

void TDBGridEh::mousePressEvent(QMouseEvent* event) {
    dropPendingEdit(); // a second click makes a double-click, or starts a click of its own
    QTableView::mousePressEvent(event);
}

void TDBGridEh::focusOutEvent(QFocusEvent* event) {
    dropPendingEdit();
    QTableView::focusOutEvent(event);
}

void TDBGridEh::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (current != pendingCell_) {
        dropPendingEdit();
    }
    QTableView::currentChanged(current, previous);
}

void TDBGridEh::keyPressEvent(QKeyEvent* event) {
    // A key sent to the grid while the cell's editor is open is typed into the editor, where
    // the keys before it went.
    if (!passingKey_ && state() == QAbstractItemView::EditingState && TypesText(*event)) {
        if (QWidget* editor = indexWidget(currentIndex())) {
            passingKey_ = true;
            QApplication::sendEvent(editor, event);
            passingKey_ = false;
            event->accept();
            return;
        }
    }
    switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
        break;
    default:
        dropPendingEdit(); // the key does what it does on the cell now
        break;
    }
    if (event->matches(QKeySequence::Paste) && state() != QAbstractItemView::EditingState) {
        pasteIntoCurrent();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Copy) && state() != QAbstractItemView::EditingState) {
        copySelection();
        event->accept();
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const QModelIndex current = currentIndex();
    if (enter && state() != QAbstractItemView::EditingState && current.isValid() &&
        (model()->flags(current) & Qt::ItemIsEditable)) {
        edit(current);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

// Tab walks through the cells and leaves the grid only at its ends, so the keyboard is not caught
// in it. QWidget's version moves the focus to another widget, QTableView's moves within the table.
// Without a current cell both directions leave.
bool TDBGridEh::focusNextPrevChild(bool next) {
    const QModelIndex current = currentIndex();
    const int lastRow = model() ? model()->rowCount() - 1 : -1;
    const int lastColumn = model() ? model()->columnCount() - 1 : -1;
    const bool atLast =
        !current.isValid() || (current.row() == lastRow && current.column() == lastColumn);
    // Backwards the grid is left at the first value cell already, since only fixed texts come
    // before it.
    const bool atFirst = !current.isValid() || current.row() < FirstValueRow ||
                         (current.row() == FirstValueRow && current.column() <= FirstValueColumn);
    if ((next && atLast) || (!next && atFirst)) {
        return QWidget::focusNextPrevChild(next);
    }
    return QTableView::focusNextPrevChild(next);
}

void TDBGridEh::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // Enter in the editor: the value is taken and the cursor goes down to the next line.
    const QModelIndex cell = currentIndex();
    QTableView::closeEditor(editor, hint);
    // Only the submit hint moves down; other ways of closing keep what the base class did. On the
    // last row the cursor stays.
    if (hint == QAbstractItemDelegate::SubmitModelCache && cell.isValid() &&
        cell.row() + 1 < model()->rowCount()) {
        setCurrentIndex(model()->index(cell.row() + 1, cell.column()));
    }
}

// --- The editor and the look -------------------------------------------------------------

int TPastedCells::count() const {
    int values = 0;
    for (const QStringList& line : lines) {
        values += int(line.size());
    }
    return values;
}

QString TPastedCells::first() const {
    return lines.isEmpty() ? QString() : lines.first().value(0);
}

// Lines end in "\n" or "\r\n" and values are parted by tabs: "1\t2\r\n3\t4\r\n" gives two lines of
// two values. Only one closing line end is dropped, so "5\n\n" gives "5" and a second line with
// one empty value.
TPastedCells SplitPastedText(const QString& text) {
    TPastedCells pasted;
    QString body = text;
    body.replace("\r\n", "\n");
    if (body.endsWith('\n')) {
        body.chop(1);
    }
    // Splitting an empty text would give one empty value, and pasting it would clear the cell;
    // with no lines the callers do nothing.
    if (body.isEmpty()) {
        return pasted;
    }
    for (const QString& line : body.split('\n')) {
        pasted.lines << line.split('\t');
    }
    return pasted;
}

namespace {

// The place of grid row `row` (from 0) and column `column` as the form names it: a line by
// its number ("строка 01, графа 3"; row R holds line R - 2), a header row, which has no line,
// by its own row. `numbered` is the text of the row's numbers' column, when it has one.
QString FormPlace(int row, int column, const QString& numbered) {
    QString line = numbered;
    if (row < FirstValueRow) {
        line = QString::number(row + 1);
    } else if (line.isEmpty()) {
        line = QStringLiteral("%1").arg(row - 1, 2, 10, QChar('0'));
    }
    return QStringLiteral("строка %1, графа %2").arg(line, QString::number(column + 1));
}

} // namespace

QString CellPlace(const QAbstractItemModel& model, const QModelIndex& index) {
    // the header rows have titles, not line numbers, in the numbers' column
    const QString line = index.row() < FirstValueRow
                             ? QString()
                             : model.data(model.index(index.row(), 1)).toString().trimmed();
    return FormPlace(index.row(), index.column(), line);
}

QStringList PasteRefusals(const QAbstractItemModel& model, const QModelIndex& at,
                          const TPastedCells& pasted) {
    constexpr int Named = 20;
    QStringList refusals;
    int refused = 0;
    bool notANumber = false;
    for (int r = 0; r < pasted.lines.size(); ++r) {
        for (int c = 0; c < pasted.lines[r].size(); ++c) {
            const int row = at.row() + r;
            const int column = at.column() + c;
            QString why;
            if (row >= model.rowCount() || column >= model.columnCount()) {
                why = FormPlace(row, column, QString()) + ": за пределами отчетной формы.";
            } else {
                const QModelIndex cell = model.index(row, column);
                if (!IsValueCell(row, column)) {
                    why = CellPlace(model, cell) + ": заголовок отчетной формы, наименования и "
                                                   "номера строк не меняются.";
                } else if (!(model.flags(cell) & Qt::ItemIsEditable)) {
                    why = CellPlace(model, cell) +
                          ": форма больше не изменяется здесь, сформируйте ее заново (F2).";
                } else if (const TCellText taken = TakeCellText(row, column, pasted.lines[r][c]);
                           !taken.refusal.isEmpty()) {
                    why = CellPlace(model, cell) + ": " + taken.refusal;
                    notANumber = notANumber || taken.notANumber;
                }
            }
            if (!why.isEmpty() && ++refused <= Named) {
                refusals << why;
            }
        }
    }
    if (refused > Named) {
        refusals << "и еще " + CountText(refused - Named, "ячейка", "ячейки", "ячеек") + '.';
    }
    if (notANumber) {
        refusals << NumberLooks;
    }
    return refusals;
}

// Copies the smallest rectangle around the selection, including cells in it that are not selected:
// (2,2) and (3,4) give two lines of three values. Each line ends with a line feed, and
// SplitPastedText drops the last one, so a copied block pastes back in the same shape. An empty
// selection gives an empty text.
QString CopiedText(const QAbstractItemModel& model, const QModelIndexList& selected) {
    int top = INT_MAX;
    int left = INT_MAX;
    int bottom = -1;
    int right = -1;
    for (const QModelIndex& index : selected) {
        top = qMin(top, index.row());
        left = qMin(left, index.column());
        bottom = qMax(bottom, index.row());
        right = qMax(right, index.column());
    }
    QString text;
    for (int r = top; r <= bottom; ++r) {
        QStringList line;
        for (int c = left; c <= right; ++c) {
            line << model.data(model.index(r, c), Qt::DisplayRole).toString();
        }
        text += line.join('\t') + '\n';
    }
    return text;
}

TCellEditor::TCellEditor(QWidget* parent, const QModelIndex& cell)
    : QLineEdit(parent), cell_(cell) {}

// One value goes in at the cursor of this editor; several go to the grid as a block starting at
// the edited cell.
void TCellEditor::pasteCells() {
    const TPastedCells pasted = SplitPastedText(QApplication::clipboard()->text());
    if (pasted.count() == 0 || !cell_.isValid()) {
        return;
    }
    if (pasted.count() > 1) {
        // The grid closes this editor while it handles the signal, so nothing of the editor is
        // used afterwards.
        emit blockPasted(cell_, pasted);
        return;
    }
    const QString before = text();
    const QString value = pasted.first();
    insert(value);
    // The editor takes what a cell can hold; a value it refuses is named, not dropped unseen.
    const QString refusal = CellTextRefusal(value);
    if (text() == before && !value.isEmpty() && !refusal.isEmpty()) {
        emit pasteRefused(CellRefusedText(*cell_.model(), cell_, refusal));
    }
}

void TCellEditor::keyPressEvent(QKeyEvent* event) {
    // Taken over because the line edit's own paste would offer the whole clipboard text, tabs and
    // line ends included, to this one cell.
    if (event->matches(QKeySequence::Paste)) {
        pasteCells();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TCellEditor::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    if (QAction* paste = menu->findChild<QAction*>("edit-paste")) {
        // The standard link to the line edit's paste is cut first, or the menu would paste twice.
        // Afterwards the menu and the keyboard share pasteCells.
        disconnect(paste, &QAction::triggered, nullptr, nullptr);
        connect(paste, &QAction::triggered, this, &TCellEditor::pasteCells);
    }
    // popup returns while the menu is still open, so the menu deletes itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// Control characters at either end are trimmed, so "12\r\n" becomes "12"; one that is left inside
// makes the input Invalid, and the line edit does not take it. Spaces are kept.
QValidator::State TCellValidator::validate(QString& input, int& pos) const {
    qsizetype begin = 0;
    while (begin < input.size() && input[begin].unicode() < 0x20) {
        ++begin;
    }
    qsizetype end = input.size();
    while (end > begin && input[end - 1].unicode() < 0x20) {
        --end;
    }
    if (begin > 0 || end < input.size()) {
        input = input.mid(begin, end - begin);
        // The cursor moves with the removed front and stays within the text: for "\t123\n" with
        // the cursor at 5, the text becomes "123" and the cursor 3.
        pos = int(qBound<qsizetype>(0, pos - begin, input.size()));
    }
    return ControlCharacters(input).isEmpty() ? Acceptable : Invalid;
}

QWidget* TRazdel1Delegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    auto* line = new TCellEditor(parent, index);
    line->setFrame(false);
    // The editor's signals reach the grid only when the delegate's parent is a TDBGridEh; under
    // another parent a pasted block goes nowhere.
    if (auto* grid = qobject_cast<TDBGridEh*>(this->parent())) {
        connect(line, &TCellEditor::pasteRefused, grid, &TDBGridEh::pasteRefused);
        connect(line, &TCellEditor::blockPasted, grid,
                [grid, line](const QPersistentModelIndex& cell, const TPastedCells& pasted) {
                    grid->pasteBlockFromEditor(line, cell, pasted);
                });
    }
    line->setMaxLength(CellTextLength);
    line->setValidator(new TCellValidator(line));
    // typed where it will stand: centred, in the cell's own font
    QStyleOptionViewItem look = option;
    // The same function that prepares painting gives the font, so the text does not change its
    // look when the editor opens.
    initStyleOption(&look, index);
    line->setAlignment(Qt::AlignCenter);
    line->setFont(look.font);
    return line;
}

bool TRazdel1Delegate::eventFilter(QObject* object, QEvent* event) {
    auto* editor = qobject_cast<TCellEditor*>(object);
    if (editor && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Taken at once rather than once the keys already typed are read: those belong
            // to the next line.
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::SubmitModelCache);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

void TRazdel1Delegate::initStyleOption(QStyleOptionViewItem* option,
                                       const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    const TCellLook look =
        Razdel1CellLook(index.row() + 1, option->state.testFlag(QStyle::State_Selected));
    // Cells without a look of their own keep the standard painting, selection shading included.
    if (!look.custom) {
        return;
    }
    // Painted as a cell that is not selected, with the look's own colours: the style's
    // selection shading would change them.
    option->state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    option->backgroundBrush = look.background;
    option->palette.setColor(QPalette::Text, look.text);
    option->palette.setColor(QPalette::HighlightedText, look.text);
    option->font.setPointSize(look.pointSize);
    option->font.setBold(look.bold);
    option->font.setItalic(look.italic);
    // The option holds the metrics apart from the font; left as they were, the text would be
    // measured in the old font.
    option->fontMetrics = QFontMetrics(option->font);
}
