/*
 * Builds and runs the about dialog: an enlarged bold title, the version line and a product line
 * above OK and System Info buttons. OK accepts the dialog. System Info tries the listed desktop
 * tools in order and starts the first one that launches. When none launches, it shows a message
 * through the shared Dialogs service.
 */
#include "AboutBox.h"

#include "Dialogs.h"
#include "Product.h"
#include "ProgramVersion.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace kavuro {

namespace {

// The desktops' system information tools, most likely first.
const QStringList kSysInfoPrograms = {QStringLiteral("gnome-system-monitor"),
                                      QStringLiteral("plasma-systemmonitor"),
                                      QStringLiteral("ksysguard"),
                                      QStringLiteral("xfce4-taskmanager"),
                                      QStringLiteral("mate-system-monitor"),
                                      QStringLiteral("lxtask")};

} // namespace

AboutBox::AboutBox(Dialogs& dialogs, QWidget* parent) : QDialog(parent), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About ") + appTitle());
    auto* title = new QLabel(appTitle(), this);
    title->setObjectName(QStringLiteral("lblTitle"));
    QFont big = title->font();
    // The title is six points larger than the label's default font and bold, so it stands above
    // the version and description lines.
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    title->setFont(big);
    auto* version = new QLabel(versionText(), this);
    version->setObjectName(QStringLiteral("lblVersion"));
    auto* description = new QLabel(
        QStringLiteral("Monedero electrónico y puntos de lealtad para tarjetas de clientes."), this);
    description->setObjectName(QStringLiteral("lblDescription"));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    // OK is the default button, so Enter accepts the dialog from the moment it opens.
    ok->setDefault(true);
    auto* sysInfo = new QPushButton(QStringLiteral("&System Info..."), this);
    sysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Enter after the tool (or its message) is OK's, never a second start.
    sysInfo->setAutoDefault(false);
    connect(sysInfo, &QPushButton::clicked, this, [this, ok] {
        startSysInfo();
        // Focus returns to OK whether or not a tool started, so the next Enter closes the dialog.
        ok->setFocus();
    });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(sysInfo);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(version);
    layout->addWidget(description);
    layout->addSpacing(12);
    layout->addLayout(buttons);
}

QString AboutBox::versionText()
{
    // Joins the three program version numbers with dots; for example, major 1, minor 2 and
    // revision 3 give "Version 1.2.3".
    return QStringLiteral("Version %1.%2.%3").arg(version::kMajor).arg(version::kMinor).arg(version::kRevision);
}

void AboutBox::startSysInfo()
{
    for (const QString& program : kSysInfoPrograms) {
        // findExecutable searches the PATH and gives an empty string when the program is not
        // installed.
        const QString path = QStandardPaths::findExecutable(program);
        // A program that is installed but fails to launch is skipped, and the next one in the list
        // is tried.
        if (!path.isEmpty() && QProcess::startDetached(path, {}))
            return;
    }
    // Reached only when no listed program was found and launched.
    m_dialogs.information(QStringLiteral("System Information Is Unavailable At This Time"));
}

} // namespace kavuro
