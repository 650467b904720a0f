/*
 * Wraps a help panel's contents in a margin-free column under a 28-pixel title bar, fixes the
 * panel 520 pixels wide and centres it on the primary screen.
 */
#include "HelpPanel.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <b8TitleBar.h>

namespace kavuro::helpPanel {

void build(QWidget* panel, QLayout* contents)
{
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    auto* title = new b8TitleBar(panel);
    title->setObjectName(QStringLiteral("b8TitleBar1"));
    title->setCaption(QStringLiteral("Ayuda Puntos de Lealtad"));
    title->setFixedHeight(28);
    column->addWidget(title);
    contents->setContentsMargins(12, 8, 12, 12);
    column->addLayout(contents);
    panel->setFixedWidth(520);
    // The panel is sized first, so rect() gives its final height when it is centred.
    panel->adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        panel->move(screen->availableGeometry().center() - panel->rect().center());
}

} // namespace kavuro::helpPanel
