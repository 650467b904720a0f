/*
 * Builds the modal help dialog of the connection screen: a title bar, a scaled picture of a file
 * dialog opened on the program folder, a text naming that folder and the database file, and a
 * button that accepts. The picture and the text take the same folder, so the folder in the picture
 * is the one the text names.
 */
#include "frmAyudaConecta.h"

#include "Product.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <b8TitleBar.h>

namespace kavuro {

namespace {

const QString kTitle = QStringLiteral("Ayuda para conectar a base de datos");

// A picture of the file dialog the user is about to see, taken from a real one
// so it matches the desktop's look.
QPixmap fileDialogPicture(const QString& folder)
{
    QFileDialog dialog(nullptr, QStringLiteral("Buscar"), folder);
    // Non-native, so the dialog is a Qt widget that grab() can render without it being shown.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(QStringLiteral("Base de datos SQLite (*.mdb *.sqlite *.db)"));
    dialog.selectFile(QStringLiteral("Kavuro.mdb"));
    // Rendered at 560 by 340 and scaled to 420 wide, keeping its proportions, so it fits inside
    // the dialog's fixed width of 460.
    dialog.resize(560, 340);
    return dialog.grab().scaledToWidth(420, Qt::SmoothTransformation);
}

} // namespace

QString frmAyudaConecta::helpText(const QString& folder)
{
    // The real program folder: it is where this PC keeps Kavuro.mdb.
    return QStringLiteral(
               "Oprima Buscar para localizar la base de datos que se instalo en su disco duro esta "
               "bajo el folder ") +
           QDir::toNativeSeparators(folder) +
           QStringLiteral(" y el nombre de la base de datos es Kavuro.mdb ");
}

frmAyudaConecta::frmAyudaConecta(const QString& folder, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAyudaConecta"));
    setWindowTitle(kTitle);
    // Only a title and a close button: no minimise or maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    // Autofill paints the Window role, which the palette below sets to white.
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    auto* titleBar = new b8TitleBar(this);
    titleBar->setObjectName(QStringLiteral("b8TitleBar1"));
    titleBar->setCaption(kTitle);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("imgDialogo"));
    picture->setPixmap(fileDialogPicture(folder));
    picture->setAlignment(Qt::AlignCenter);

    auto* text = new QLabel(helpText(folder), this);
    text->setObjectName(QStringLiteral("lblAyuda"));
    text->setWordWrap(true);

    auto* close = new QPushButton(QStringLiteral("Cerrar"), this);
    close->setObjectName(QStringLiteral("cmdCerrar"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(titleBar);
    layout->addWidget(picture);
    layout->addWidget(text);
    layout->addWidget(close, 0, Qt::AlignRight);
    // The width is fixed; the height is left to the layout.
    setFixedWidth(460);
}

} // namespace kavuro
