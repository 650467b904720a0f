/*
 * Forwards toolbar and close-all requests to the main window found through MDIForm1::instance();
 * without an open main window both calls do nothing.
 */
#include "ChildScreen.h"

#include "MDIForm1.h"

namespace kavuro {

ChildScreen::ChildScreen(QWidget* parent) : QWidget(parent) {}

void ChildScreen::SetToolbarButtons(bool add, bool edit, bool del, bool print, bool close)
{
    if (MDIForm1* main = MDIForm1::instance())
        main->SetToolbarButtons(add, edit, del, print, close);
}

void ChildScreen::CloseChildForms()
{
    if (MDIForm1* main = MDIForm1::instance())
        main->CloseChildForms();
}

} // namespace kavuro
