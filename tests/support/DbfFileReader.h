#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A dBase III file as its bytes give it, read without the program's DBF layer so that what
// the program writes is checked against the format: the header, the field descriptors and
// the records with their texts decoded as Windows-1251 (character fields without their
// filling blanks, the others trimmed).
struct DbfFile {
    struct Field {
        QString name;
        char type;
        int width;
        int decimals;
    };
    bool valid = false;
    QString problem;
    uchar version = 0;
    uchar languageDriver = 0;
    QList<Field> fields;
    QList<QStringList> records;
    QList<bool> deleted;

    explicit DbfFile(const QString& path);

    // "R C V" of every record of an exchange file, the way the checks compare them.
    QStringList cells() const;
    // "NAME T width decimals" of every field.
    QStringList fieldTexts() const;
};
