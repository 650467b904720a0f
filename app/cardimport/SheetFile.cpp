/*
 * Checks that a path names an existing file of at most 512 MB and hands it to the reader for its
 * lowercased extension. It also writes doubles as plain decimal text for the spreadsheet readers.
 * XLS, XLSX and ODS readers take the path and open the file themselves; .csv and .txt files are
 * loaded whole here and passed to readCsv as bytes. Each refusal comes back as a SheetRead with no
 * table and a Spanish message.
 */
#include "SheetFile.h"

#include <QFile>
#include <QFileInfo>
#include <charconv>

namespace kavuro {

namespace {

// Checked before any reader opens the file: 512 × 1024 × 1024 = 536,870,912 bytes.
constexpr qint64 kLargestFile = 512LL * 1024 * 1024;

} // namespace

QString numberText(double value)
{
    // std::to_chars with a format and no precision writes the shortest digits that read back as
    // the same double. The largest double has 309 digits before the point in fixed form, so 400
    // bytes hold any finite value.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    // to_chars writes no terminator; result.ptr marks the end of its output, so the length is
    // passed explicitly.
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

SheetRead readSheet(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {std::nullopt, QStringLiteral("No se encuentra el archivo %1").arg(path)};
    if (info.size() > kLargestFile)
        return {std::nullopt, QStringLiteral("El archivo %1 es demasiado grande para importarlo (más de 512 MB).")
                                  .arg(info.fileName())};
    // Lowercasing lets "Clientes.XLSX" match; .txt files go to the CSV reader.
    const QString suffix = info.suffix().toLower();
    if (suffix == QLatin1String("xls"))
        return readXls(path);
    if (suffix == QLatin1String("xlsx"))
        return readXlsx(path);
    if (suffix == QLatin1String("ods"))
        return readOds(path);
    if (suffix != QLatin1String("csv") && suffix != QLatin1String("txt"))
        return {std::nullopt, QStringLiteral("El archivo %1 no es de un tipo que se pueda importar: use CSV, "
                                             "XLS, XLSX u ODS.")
                                  .arg(info.fileName())};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, QStringLiteral("No se pudo abrir el archivo %1: %2").arg(path, file.errorString())};
    // The size check above bounds how much readAll can load.
    return readCsv(file.readAll());
}

} // namespace kavuro
