#include "FileDialog.h"

#include <QComboBox>
#include <QDateTime>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QTreeView>

namespace {

QString Size(const QLocale& russian, qint64 bytes) {
    static const char* const units[] = {"КБ", "МБ", "ГБ", "ТБ"};
    if (bytes < 1024) {
        return russian.toString(bytes) + QStringLiteral(" байт");
    }
    double value = double(bytes) / 1024;
    int unit = 0;
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    return russian.toString(value, 'f', 1) + ' ' + QString::fromUtf8(units[unit]);
}

class RussianFileColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || index.column() == 0) {
            return QIdentityProxyModel::data(index, role);
        }
        const QFileInfo info = files->fileInfo(mapToSource(index));
        const QLocale russian(QLocale::Russian, QLocale::Russia);
        switch (index.column()) {
        case 1:
            return info.isDir() ? QString() : Size(russian, info.size());
        case 2:
            if (info.isDir()) {
                return QStringLiteral("Папка");
            }
            return info.suffix().isEmpty() ? QStringLiteral("Файл")
                                           : QStringLiteral("Файл *.") + info.suffix();
        case 3:
            return russian.toString(info.lastModified(), QLocale::ShortFormat);
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }
};

} // namespace

std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* owner, const QString& caption,
                                            const QString& folder, const QString& filter) {
    auto dialog = std::make_unique<QFileDialog>(owner, caption, folder, filter);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setProxyModel(new RussianFileColumns(dialog.get()));
    // wide enough for the type and the date of a file to show whole, within 1024 x 768: the
    // name takes what the other columns leave
    dialog->resize(820, 480);
    if (auto* files = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        files->header()->setStretchLastSection(false);
        files->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        files->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    return dialog;
}

std::unique_ptr<QFileDialog> MakeFolderDialog(QWidget* owner, const QString& caption,
                                              const QString& folder) {
    auto dialog = MakeFileDialog(owner, caption, folder);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setLabelText(QFileDialog::FileName, QStringLiteral("Папка:"));
    // the kind of what is chosen stands alone in the list of kinds, which the folder mode fills
    if (auto* kinds = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
        for (int i = 0; i < kinds->count(); ++i) {
            kinds->setItemText(i, QStringLiteral("Папки"));
        }
    }
    return dialog;
}
