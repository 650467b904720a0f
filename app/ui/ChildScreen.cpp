/*
 * Gives the main window's child screens empty defaults for the commands and notices they may
 * override. The protected helpers turn requests into signals for whoever opened the screen.
 */
#include "ChildScreen.h"

#include <QMdiSubWindow>

namespace kavuro {

ChildScreen::ChildScreen(ScreenContext& context, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_context(context)
{
}

void ChildScreen::CommandPass(const QString&) {}

void ChildScreen::requestedScreenOpened(const QString&) {}

bool ChildScreen::reopenWith(const QVariantMap&)
{
    return false;
}

void ChildScreen::SetToolbarButtons(bool add, bool edit, bool del, bool print, bool close)
{
    // The buttons are stored before the signal, so a listener that connects later can still read
    // them through toolbarButtons().
    m_toolbar = ToolbarButtons{add, edit, del, print, close};
    Q_EMIT toolbarButtonsChanged(*m_toolbar);
}

void ChildScreen::CloseChildForms()
{
    Q_EMIT closeChildFormsRequested();
}

void ChildScreen::OpenScreen(const QString& key, const QVariantMap& args)
{
    Q_EMIT openScreenRequested(key, args);
}

void ChildScreen::CloseScreen()
{
    // Inside the main window, closing the frame also closes this widget; a separate window closes
    // itself.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        frame->close();
    else
        close();
}

void ChildScreen::ReloadMainWindow()
{
    Q_EMIT mainWindowReloadRequested();
}

} // namespace kavuro
