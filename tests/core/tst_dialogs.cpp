/*
 * Checks that after installSpanishTranslation on the running application, a QMessageBox built with
 * Yes, No and Cancel labels those buttons Sí, No and Cancelar.
 */
#include "QtDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>

using namespace kavuro;

// The real message boxes speak Spanish.
class tst_dialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void standardButtonsAreSpanish()
    {
        installSpanishTranslation(*QCoreApplication::instance());
        QMessageBox box(QMessageBox::Question, QStringLiteral("Kavuro"), QStringLiteral("¿Desea continuar?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // remove(u'&') drops the mnemonic marker, so the check does not depend on which letter is
        // the shortcut.
        QCOMPARE(box.button(QMessageBox::Yes)->text().remove(u'&'), QStringLiteral("Sí"));
        QCOMPARE(box.button(QMessageBox::No)->text().remove(u'&'), QStringLiteral("No"));
        QCOMPARE(box.button(QMessageBox::Cancel)->text().remove(u'&'), QStringLiteral("Cancelar"));
    }
};

QTEST_MAIN(tst_dialogs)
#include "tst_dialogs.moc"
