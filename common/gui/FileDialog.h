#pragma once

#include <QFileDialog>
#include <memory>

// The program's file dialog: Qt's own one on every desktop, so that it looks and reads the
// same everywhere, with the kind, size and date of what it lists in Russian whatever the
// session's language (Qt names a folder "Folder" and sizes "KiB" otherwise).
std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* owner, const QString& caption,
                                            const QString& folder, const QString& filter = {});
// The same dialog choosing a folder: its field and its kind say "Папка", the program's word,
// where Qt's translation says "Каталог".
std::unique_ptr<QFileDialog> MakeFolderDialog(QWidget* owner, const QString& caption,
                                              const QString& folder);
