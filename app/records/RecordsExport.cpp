#include "RecordsExport.h"

#include "ProgramFolder.h"

#include <QDir>

namespace kavuro {

namespace {

constexpr qsizetype kProgressEvery = 500;

} // namespace

QString RecordsExport::fileName(const QString& folder, QDate today)
{
    return joinPath(folder, QStringLiteral("Kavuro Registros") +
                                today.toString(QStringLiteral("MM-dd-yyyy")) + QStringLiteral(".xls"));
}

QString RecordsExport::successMessage(const QString& path)
{
    return QStringLiteral("El Archivo de Excel fue exportado con exito ") + QDir::toNativeSeparators(path) +
           QStringLiteral(" ");
}

RecordsExport::Result RecordsExport::write(const QList<RecordRow>& rows, const QString& folder, QDate today,
                                           const Progress& progress)
{
    Result result;
    result.path = fileName(folder, today);
    XlsWriter writer(result.path);
    bool ok = writer.begin(recordColumns::headers());
    QList<XlsWriter::Cell> cells(recordColumns::kCount);
    for (qsizetype i = 0; ok && i < rows.size(); ++i) {
        for (int column = 0; column < recordColumns::kCount; ++column)
            cells[column] = recordColumns::cell(rows.at(i), column);
        ok = writer.addRow(cells);
        if (ok && progress && i % kProgressEvery == 0 && !progress(i, rows.size())) {
            writer.cancel();
            result.message = QStringLiteral("La exportación se interrumpió; no se escribió el archivo.");
            return result;
        }
    }
    ok = ok && writer.finish();
    result.ok = ok;
    result.message = ok ? successMessage(result.path) : writer.errorText();
    return result;
}

} // namespace kavuro
