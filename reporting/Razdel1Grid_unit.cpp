#include "Razdel1Grid_unit.h"

#include "FbClient.h"
#include "Razdel1_unit.h"
#include "Strings_unit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>

// Why a typed cell text cannot be stored as it is, or the empty text.
QString CellTextRefusal(const QString& text) {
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

bool IsValueCell(int row, int column) {
    return row >= FirstValueRow && column >= FirstValueColumn;
}

// Makes record `row` (from 1) the current one.
void GoToRecord(IbDataSet& table, int row) {
    table.first();
    for (int i = 1; i < row && !table.eof(); ++i) {
        table.next();
    }
}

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

void TRazdel1Source::setTable(IbTable* table, int rows, int cols) {
    beginResetModel();
    table_ = table;
    cols_ = table ? cols : 0;
    rows_.clear();
    if (table && table->active()) {
        table->first();
        for (int r = 0; r < rows && !table->eof(); ++r, table->next()) {
            QStringList texts;
            for (int c = 1; c <= cols_; ++c) {
                const IbField* field = table->findField(ScratchFieldName(c));
                texts << (field ? field->asString() : QString());
            }
            rows_ << texts;
        }
        table->first();
    }
    endResetModel();
}

void TRazdel1Source::detach() {
    beginResetModel();
    table_ = nullptr;
    endResetModel();
}

QString TRazdel1Source::text(int row, int column) const {
    return rows_.value(row).value(column);
}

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
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable) ||
        !table_ || !table_->active()) {
        return false;
    }
    const QString typed = value.toString();
    if (typed == text(index.row(), index.column())) {
        return true;
    }
    // What is stored is what was typed: a text the column or the code page cannot hold is
    // refused here, before it reaches the table, rather than cut or changed on the way.
    const QString refusal = CellTextRefusal(typed);
    if (!refusal.isEmpty()) {
        const QString line = text(index.row(), 1).trimmed();
        const QString shown = QStringLiteral("Значение ячейки (строка %1, графа %2) не принято: %3")
                                  .arg(line.isEmpty() ? QString::number(index.row() + 1) : line,
                                       QString::number(index.column() + 1), refusal);
        emit cellRefused(shown, index, typed);
        return false;
    }
    try {
        GoToRecord(*table_, index.row() + 1);
        IbField& field = table_->fieldByName(ScratchFieldName(index.column() + 1));
        table_->edit();
        field.setAsString(typed);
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
    return title.isEmpty() ? "Графа " + QString::number(section + 1) : title;
}

void TDBGridEh::postEditor() {
    if (state() != QAbstractItemView::EditingState) {
        return;
    }
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void TDBGridEh::pasteIntoCurrent() {
    const QModelIndex current = currentIndex();
    const TPastedCells pasted = SplitPastedText(QApplication::clipboard()->text());
    if (!current.isValid() || pasted.count() == 0) {
        return;
    }
    if (!(model()->flags(current) & Qt::ItemIsEditable)) {
        emit pasteNotice("Значение из буфера обмена не вставлено: заголовок отчетной формы, "
                         "наименования и номера строк не меняются. Выберите ячейку значения.");
        return;
    }
    // A refused value is told by the model, and its text comes back in the cell's editor.
    model()->setData(current, pasted.first());
    const QString notice = PasteNotTakenText(pasted, CellPlace(*model(), current));
    if (!notice.isEmpty()) {
        emit pasteNotice(notice);
    }
}

void TDBGridEh::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Paste) && state() != QAbstractItemView::EditingState) {
        pasteIntoCurrent();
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

bool TDBGridEh::focusNextPrevChild(bool next) {
    const QModelIndex current = currentIndex();
    const int lastRow = model() ? model()->rowCount() - 1 : -1;
    const int lastColumn = model() ? model()->columnCount() - 1 : -1;
    const bool atLast =
        !current.isValid() || (current.row() == lastRow && current.column() == lastColumn);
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

TPastedCells SplitPastedText(const QString& text) {
    TPastedCells pasted;
    QString body = text;
    body.replace("\r\n", "\n");
    if (body.endsWith('\n')) {
        body.chop(1);
    }
    if (body.isEmpty()) {
        return pasted;
    }
    for (const QString& line : body.split('\n')) {
        pasted.lines << line.split('\t');
    }
    return pasted;
}

QString CellPlace(const QAbstractItemModel& model, const QModelIndex& index) {
    const QString line = model.data(model.index(index.row(), 1)).toString().trimmed();
    return QStringLiteral("строка %1, графа %2")
        .arg(line.isEmpty() ? QString::number(index.row() + 1) : line,
             QString::number(index.column() + 1));
}

QString PasteNotTakenText(const TPastedCells& pasted, const QString& place) {
    const int values = pasted.count();
    if (values <= 1) {
        return QString();
    }
    constexpr int Named = 10;
    constexpr int Shown = 40;
    const auto quoted = [](const QString& value) {
        const QString shown = value.simplified();
        return "«" + (shown.size() > Shown ? shown.left(Shown) + "…" : shown) + "»";
    };
    QStringList rest;
    int columns = 0;
    for (const QStringList& line : pasted.lines) {
        columns = qMax(columns, int(line.size()));
        for (const QString& value : line) {
            rest << quoted(value);
        }
    }
    rest.removeFirst();
    const int notTaken = int(rest.size());
    if (rest.size() > Named) {
        rest = rest.mid(0, Named) << "…";
    }
    return QStringLiteral("В буфере обмена несколько значений (строк: %1, граф: %2). В ячейку "
                          "(%3) вставлено только первое, %4: ячейки вставляются по одной. Не "
                          "вставлены остальные %5: %6.")
        .arg(QString::number(pasted.lines.size()), QString::number(columns), place,
             quoted(pasted.first()), QString::number(notTaken), rest.join(", "));
}

TCellEditor::TCellEditor(QWidget* parent, const QModelIndex& cell)
    : QLineEdit(parent), cell_(cell) {}

void TCellEditor::pasteCells() {
    const TPastedCells pasted = SplitPastedText(QApplication::clipboard()->text());
    if (pasted.count() == 0 || !cell_.isValid()) {
        return;
    }
    const QString before = text();
    const QString value = pasted.first();
    insert(value);
    // The editor takes what a cell can hold; a value it refuses is named, not dropped unseen.
    const QString refusal = CellTextRefusal(value);
    if (text() == before && !value.isEmpty() && !refusal.isEmpty()) {
        emit pasteNotice("Значение ячейки (" + CellPlace(*cell_.model(), cell_) +
                         ") не принято: " + refusal);
        return;
    }
    const QString notice = PasteNotTakenText(pasted, CellPlace(*cell_.model(), cell_));
    if (!notice.isEmpty()) {
        emit pasteNotice(notice);
    }
}

void TCellEditor::keyPressEvent(QKeyEvent* event) {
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
        disconnect(paste, &QAction::triggered, nullptr, nullptr);
        connect(paste, &QAction::triggered, this, &TCellEditor::pasteCells);
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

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
        pos = int(qBound<qsizetype>(0, pos - begin, input.size()));
    }
    return ControlCharacters(input).isEmpty() ? Acceptable : Invalid;
}

QWidget* TRazdel1Delegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    auto* line = new TCellEditor(parent, index);
    line->setFrame(false);
    if (auto* grid = qobject_cast<TDBGridEh*>(this->parent())) {
        connect(line, &TCellEditor::pasteNotice, grid, &TDBGridEh::pasteNotice);
    }
    line->setMaxLength(CellTextLength);
    line->setValidator(new TCellValidator(line));
    // typed where it will stand: centred, in the cell's own font
    QStyleOptionViewItem look = option;
    initStyleOption(&look, index);
    line->setAlignment(Qt::AlignCenter);
    line->setFont(look.font);
    return line;
}

void TRazdel1Delegate::initStyleOption(QStyleOptionViewItem* option,
                                       const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    const TCellLook look =
        Razdel1CellLook(index.row() + 1, option->state.testFlag(QStyle::State_Selected));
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
    option->fontMetrics = QFontMetrics(option->font);
}
