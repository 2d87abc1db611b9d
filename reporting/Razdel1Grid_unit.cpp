#include "Razdel1Grid_unit.h"

#include "FbClient.h"
#include "Razdel1_unit.h"
#include "Strings_unit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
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
    // Straight to the record: an edit costs the same on the last line of a long form as on
    // the first.
    table.setRecNo(row);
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

void TDBGridEh::keyPressEvent(QKeyEvent* event) {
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
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->setMaxLength(CellTextLength);
        line->setValidator(new TCellValidator(line));
        // typed where it will stand: centred, in the cell's own font
        QStyleOptionViewItem look = option;
        initStyleOption(&look, index);
        line->setAlignment(Qt::AlignCenter);
        line->setFont(look.font);
    }
    return editor;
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
