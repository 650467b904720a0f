#include "frmLogin.h"

#include "AdminPasswordSetup.h"
#include "Database.h"
#include "Dialogs.h"
#include "EditScreen.h"
#include "ErrorReports.h"
#include "LoginService.h"
#include "MDIForm1.h"
#include "ScreenContext.h"
#include "ScreenKeys.h"
#include "ScreenRegistry.h"
#include "TillCode.h"
#include "ui_frmLogin.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <xcKeyboard.h>

namespace kavuro {

namespace {

constexpr int kWidth = 560;

// A small keyboard drawn for the keyboard button.
QIcon keyboardIcon()
{
    QPixmap pixmap(40, 26);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 60, 110), 1.5));
    painter.setBrush(QColor(235, 240, 250));
    painter.drawRoundedRect(QRectF(1, 1, 38, 24), 4, 4);
    painter.setBrush(QColor(40, 60, 110));
    painter.setPen(Qt::NoPen);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 7; ++column)
            painter.drawRect(QRectF(5 + column * 4.4, 5 + row * 5, 3, 3));
    painter.drawRect(QRectF(10, 19, 20, 3));
    return QIcon(pixmap);
}

} // namespace

frmLogin::frmLogin(ScreenContext& context, const ScreenRegistry& registry, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::frmLogin>()), m_context(context), m_registry(registry)
{
    setObjectName(QStringLiteral("frmLogin"));
    // Borderless and out of the task bar.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setUpForm();
    m_tillCode = computeTillCode();
    m_context.setSession({.user = {}, .tillCode = m_tillCode, .companyHeader = {}});
    Fillcombo();
    setFixedSize(kWidth, ShortHeight);
}

frmLogin::~frmLogin() = default;

std::unique_ptr<frmLogin> frmLogin::showLoginScreen(ScreenContext& context, const ScreenRegistry& registry)
{
    Database& database = context.database();
    if (database.MainConnected()) {
        AdminPassword admin = AdminPassword::AlreadySet;
        runGuarded(context.dialogs(), QStringLiteral("frmLogin"), QStringLiteral("Form_Load"),
                   [&] { admin = ensureAdminPassword(LoginService(context.data()), context.dialogs()); });
        // Nobody could log in: the run ends, and the next start asks again.
        if (admin == AdminPassword::NotChosen)
            return nullptr;
        // The administrator's role does not see the company screen: a new
        // shop names itself and its points rule here.
        if (admin == AdminPassword::Chosen)
            runGuarded(context.dialogs(), QStringLiteral("frmLogin"), QStringLiteral("Form_Load"),
                       [&] { registry.runStep(screenkeys::companyBasics(), context); });
    }
    auto login = std::make_unique<frmLogin>(context, registry);
    if (QScreen* screen = login->screen())
        login->move(screen->availableGeometry().center() - login->rect().center());
    login->show();
    return login;
}

void frmLogin::setUpForm()
{
    // Fixed places: the keyboard sits below the short window's edge and
    // comes into view when the window grows.
    m_ui->setupUi(this);
    m_ui->cmdKeyboard->setIcon(keyboardIcon());
    m_ui->cboUser->installEventFilter(this);
    m_ui->cboUser->lineEdit()->installEventFilter(this);
    m_ui->txtPassword->installEventFilter(this);

    connect(m_ui->cmdOK, &QPushButton::clicked, this, &frmLogin::cmdOK_Click);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &frmLogin::reject);
    connect(m_ui->cmdKeyboard, &QToolButton::clicked, this, &frmLogin::cmdKeyboard_Click);
}

// Its fifty styled keys cost more than the rest of the window: they are
// built the first time the keyboard is opened, not on the way to the log-in.
xcKeyboard* frmLogin::keyboard()
{
    if (!m_keyboard) {
        m_keyboard = new xcKeyboard(this);
        m_keyboard->setObjectName(QStringLiteral("xcKeyboard1"));
        m_keyboard->setGeometry(12, ShortHeight, kWidth - 24, TallHeight - ShortHeight - 10);
        connect(m_keyboard, &xcKeyboard::Keyboard, this, &frmLogin::xcKeyboard1_Keyboard);
    }
    return m_keyboard;
}

LoginService frmLogin::service() const
{
    return LoginService(m_context.data());
}

void frmLogin::Fillcombo()
{
    m_ui->cboUser->clear();
    runGuarded(m_context.dialogs(), QStringLiteral("frmLogin"), QStringLiteral("Fillcombo"),
               [this] { m_ui->cboUser->addItems(service().userNames()); });
    m_ui->cboUser->setEditText(QStringLiteral("admin"));
}

void frmLogin::cmdOK_Click()
{
    runGuarded(m_context.dialogs(), QStringLiteral("frmLogin"), QStringLiteral("cmdOK_Click"),
               [this] { logIn(); });
}

void frmLogin::logIn()
{
    // Used exactly as typed: no trimming, and bound, so no character can
    // change the statement.
    const auto user = service().authenticate(m_ui->cboUser->currentText(), m_ui->txtPassword->text());
    if (!user) {
        refuse();
        return;
    }
    CurrentUserInfo current = *user;
    current.LoginTime = LoginService::toMinute(m_context.now());
    m_context.setSession({.user = current, .tillCode = m_tillCode, .companyHeader = {}});
    caja();
    record_login();
    hide();
}

void frmLogin::refuse()
{
    m_context.dialogs().message(QStringLiteral("Claves Eqivocadas intente de nuevo!"), MessageIcon::Critical,
                                QStringLiteral("Confirmación"), MessageButtons::Ok);
    m_ui->cboUser->setEditText(QString());
    m_ui->txtPassword->clear();
}

void frmLogin::caja()
{
    if (service().tillRowExists(m_tillCode)) {
        openMainWindow();
        return;
    }
    // The PC's first log-in: its till and printers come first. Without a
    // tills screen the main window opens at once.
    auto* tills = qobject_cast<EditScreen*>(
        m_registry.create(screenkeys::tills(), m_context, {{screenkeys::firstUseArg(), true}}));
    if (!tills) {
        openMainWindow();
        return;
    }
    auto saved = std::make_shared<bool>(false);
    connect(tills, &EditScreen::rowAdded, this, [this, saved] {
        *saved = true;
        openMainWindow();
    });
    connect(tills, &QObject::destroyed, this, [this, saved] {
        if (!*saved)
            tillsScreenClosedUnsaved();
    });
    tills->show();
}

// Without its till the PC cannot work: the run ends as a log-out does, rather
// than going on with no window at all.
void frmLogin::tillsScreenClosedUnsaved()
{
    if (m_context.database().programEnding())
        return;
    record_logout();
    reject();
}

void frmLogin::openMainWindow()
{
    if (!m_main)
        m_main = std::make_unique<MDIForm1>(m_context, m_registry, [this] { record_logout(); });
    m_main->showMaximizedOnScreen();
    // Once the log-in has closed: what it says is read over the main window.
    QTimer::singleShot(0, m_main.get(), [this] { m_registry.runStep(screenkeys::pointExpiryOfTheDay(), m_context); });
}

void frmLogin::record_login()
{
    const CurrentUserInfo& user = m_context.session().user;
    try {
        m_logId = service().recordLogin(user.LoginName, user.LoginTime);
    } catch (const std::exception&) {
        // The log is a record, not a gate: the log-in goes on without it.
    }
}

void frmLogin::record_logout()
{
    CurrentUserInfo user = m_context.session().user;
    user.LogoutTime = LoginService::toMinute(m_context.now());
    try {
        if (m_logId)
            service().recordLogout(*m_logId, user.LogoutTime);
    } catch (const std::exception&) {
        // The farewell is shown even when the row cannot be written.
    }
    m_context.dialogs().message(
        user.LoginName + QStringLiteral(" a salido exitosamente del sistema."), MessageIcon::Information,
        QStringLiteral("Hora de Salida: ") + QLocale().toString(user.LogoutTime, QLocale::ShortFormat),
        MessageButtons::Ok);
}

void frmLogin::reject()
{
    m_ui->cboUser->setEditText(QString());
    m_ui->txtPassword->clear();
    if (m_endProgram) {
        m_endProgram();
        return;
    }
    Database& database = m_context.database();
    database.CloseConfigDatabase();
    database.ShutDownDatabase();
}

void frmLogin::cmdKeyboard_Click()
{
    // A window manager may re-place a window whose size limits change: the
    // window keeps its place and grows downwards.
    const QPoint place = pos();
    if (m_ui->lblTeclado->text() == QLatin1String("Abrir Teclado")) {
        setFixedSize(kWidth, TallHeight);
        move(place);
        keyboard()->setVisible(true);
        m_ui->lblTeclado->setText(QStringLiteral("Cerrar Teclado"));
        m_ui->cboUser->setFocus();
        m_keyboardTarget = 1;
    } else {
        m_ui->lblTeclado->setText(QStringLiteral("Abrir Teclado"));
        if (m_keyboard)
            m_keyboard->setVisible(false);
        setFixedSize(kWidth, ShortHeight);
        move(place);
    }
}

bool frmLogin::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        if (watched == m_ui->txtPassword)
            m_keyboardTarget = 2;
        else if (watched == m_ui->cboUser || watched == m_ui->cboUser->lineEdit())
            m_keyboardTarget = 1;
    }
    return QDialog::eventFilter(watched, event);
}

QLineEdit* frmLogin::keyboardBox() const
{
    if (m_keyboardTarget == 1)
        return m_ui->cboUser->lineEdit();
    if (m_keyboardTarget == 2)
        return m_ui->txtPassword;
    return nullptr;
}

void frmLogin::xcKeyboard1_Keyboard(const QString& KeyPressed)
{
    QLineEdit* box = keyboardBox();
    if (!box)
        return;
    if (KeyPressed == QLatin1String("BS"))
        box->setText(box->text().chopped(box->text().isEmpty() ? 0 : 1));
    else if (KeyPressed == QLatin1String("CR"))
        box->clear();
    else
        box->setText(box->text() + KeyPressed);
}

void frmLogin::paintEvent(QPaintEvent* event)
{
    // The background picture: a deep blue gradient with a light frame.
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor(36, 64, 140));
    gradient.setColorAt(1, QColor(10, 24, 70));
    painter.fillRect(rect(), gradient);
    painter.setPen(QPen(QColor(150, 180, 240), 2));
    painter.drawRect(rect().adjusted(1, 1, -1, -1));
    QDialog::paintEvent(event);
}

} // namespace kavuro
