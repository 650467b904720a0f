#pragma once

#include <QDialog>

namespace kavuro {

class Dialogs;

// "About Kavuro": the title, the version and a line about the product, with
// a button that starts the desktop's system information tool.
class AboutBox : public QDialog
{
    Q_OBJECT

public:
    explicit AboutBox(Dialogs& dialogs, QWidget* parent = nullptr);

    static QString versionText();

private:
    void startSysInfo();
    Dialogs& m_dialogs;
};

} // namespace kavuro
