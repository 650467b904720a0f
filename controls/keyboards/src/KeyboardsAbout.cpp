/*
 * Builds the library's about dialog: the product name in bold at 1.4 times its size, a
 * description, the version text built from the three version macros, and an OK button that accepts
 * it. showKeyboardsAbout blocks until the dialog closes.
 */
#include "KeyboardsAbout.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QString keyboardsVersionText()
{
    // For example, major 2, minor 1 and revision 0 give "Version : 2.1.0".
    return QStringLiteral("Version : %1.%2.%3")
        .arg(KEYBOARDS_VERSION_MAJOR)
        .arg(KEYBOARDS_VERSION_MINOR)
        .arg(KEYBOARDS_VERSION_REVISION);
}

void showKeyboardsAbout(QWidget* parent)
{
    // The dialog lives on the stack and its labels and button are its children, so all are freed
    // when the function returns.
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("KeyboardsAbout"));
    dialog.setWindowTitle(QStringLiteral("Acerca de Keyboards"));

    auto* product = new QLabel(QStringLiteral("Keyboards"), &dialog);
    product->setObjectName(QStringLiteral("lblProduct"));
    QFont bold = product->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.4);
    product->setFont(bold);
    auto* description = new QLabel(QStringLiteral("Teclado y teclado numérico en pantalla"), &dialog);
    auto* version = new QLabel(keyboardsVersionText(), &dialog);
    version->setObjectName(QStringLiteral("lblVersion"));
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);

    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(product);
    layout->addWidget(description);
    layout->addWidget(version);
    layout->addWidget(ok, 0, Qt::AlignRight);
    dialog.exec();
}
