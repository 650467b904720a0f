/*
 * Builds a scrolling column of collapsible groups and reports item clicks by key through
 * ItemClick. Each group is a frame with a checkable title button above a body of item buttons.
 * Every lookup goes by object name: group frames are direct children of the content widget named
 * by their key, and item buttons are direct children of a group body named by theirs. Removing a
 * group takes it out of the layout and the widget tree at once, but deletes it later.
 */
#include "NavigationBar.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavuro {

namespace {

const char* const kGroupTitle = "groupTitle";
const char* const kGroupBody = "groupBody";

// The type selector writes the namespace separator as "--", which is how Qt style sheets name a
// class inside a namespace; the object-name selectors match the names set below.
const QString kStyle = QStringLiteral(
    "kavuro--NavigationBar, #navigationContent { background: white; border: none; }"
    "QToolButton#groupTitle { border: 1px solid #7f9db9; border-top-left-radius: 6px;"
    "  border-top-right-radius: 6px; padding: 4px 6px; font-weight: bold; color: #1c3f94;"
    "  background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #ffffff, stop:1 #c6d3f7); text-align: "
    "left; }"
    "QToolButton#groupTitle:hover { color: #3c6ee8; }"
    "QWidget#groupBody { background: #eef3ff; border: 1px solid #7f9db9; border-top: none; }"
    "QWidget#groupBody QToolButton { border: none; background: transparent; color: #1c3f94; padding: 3px 8px;"
    "  text-align: left; }"
    "QWidget#groupBody QToolButton:hover { color: #3c6ee8; text-decoration: underline; }");

QFont itemFont()
{
    return QFont(QStringLiteral("Century Gothic"), 9);
}

} // namespace

NavigationBar::NavigationBar(QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("vbalExplorerBarCtl1"));
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("navigationContent"));
    m_layout = new QVBoxLayout(m_content);
    m_layout->setContentsMargins(10, 10, 10, 10);
    m_layout->setSpacing(12);
    m_layout->addStretch(1);
    setWidget(m_content);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(kStyle);
}

void NavigationBar::addGroup(const QString& key, const QString& title, const QString& hint, const QIcon& icon)
{
    auto* frame = new QWidget(m_content);
    frame->setObjectName(key);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QToolButton(frame);
    header->setObjectName(QLatin1String(kGroupTitle));
    header->setText(title);
    header->setToolTip(hint);
    header->setIcon(icon);
    header->setIconSize(QSize(24, 24));
    header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header->setCheckable(true);
    header->setChecked(true);
    header->setFont(itemFont());

    auto* body = new QWidget(frame);
    body->setObjectName(QLatin1String(kGroupBody));
    // A plain QWidget paints a style-sheet background only with this attribute.
    body->setAttribute(Qt::WA_StyledBackground);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(4, 6, 4, 6);
    bodyLayout->setSpacing(2);
    // The title starts checked, so the body shows; unchecking the title hides the body, and
    // setExpanded works through this same signal.
    connect(header, &QToolButton::toggled, body, &QWidget::setVisible);

    layout->addWidget(header);
    layout->addWidget(body);
    // count() - 1 is the position of the trailing stretch, so groups appear above it, in the order
    // they were added, and stay packed at the top.
    m_layout->insertWidget(m_layout->count() - 1, frame);
}

void NavigationBar::addItem(const QString& groupKey, const QString& key, const QString& caption,
                            const QString& hint, const QIcon& icon)
{
    QWidget* body = itemBody(groupKey);
    // An unknown group key drops the item without notice.
    if (!body)
        return;
    auto* button = new QToolButton(body);
    button->setObjectName(key);
    button->setText(caption);
    button->setToolTip(hint);
    button->setIcon(icon);
    button->setIconSize(QSize(16, 16));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(itemFont());
    connect(button, &QToolButton::clicked, this, [this, key] { Q_EMIT ItemClick(key); });
    body->layout()->addWidget(button);
}

void NavigationBar::removeGroup(const QString& key)
{
    if (QWidget* frame = group(key)) {
        // Later: the click that asked for this may come from one of its items.
        m_layout->removeWidget(frame);
        frame->hide();
        // Unparenting now makes group() and groupKeys stop seeing the frame before deleteLater
        // runs, so a group with the same key can be added again straight away.
        frame->setParent(nullptr);
        frame->deleteLater();
    }
}

void NavigationBar::clearGroups()
{
    // groupKeys returns a copy, so removing groups while iterating does not disturb the loop.
    for (const QString& key : groupKeys())
        removeGroup(key);
}

void NavigationBar::setExpanded(const QString& groupKey, bool expanded)
{
    // Checking or unchecking the title emits toggled, which shows or hides the body; a missing
    // group is ignored.
    if (QWidget* frame = group(groupKey))
        frame->findChild<QToolButton*>(QLatin1String(kGroupTitle), Qt::FindDirectChildrenOnly)
            ->setChecked(expanded);
}

QStringList NavigationBar::groupKeys() const
{
    QStringList keys;
    for (int i = 0; i < m_layout->count(); ++i) {
        // Only widget items give a key, so the trailing stretch is skipped.
        if (QWidget* frame = m_layout->itemAt(i)->widget())
            keys << frame->objectName();
    }
    return keys;
}

QStringList NavigationBar::itemKeys(const QString& groupKey) const
{
    QStringList keys;
    if (QWidget* body = itemBody(groupKey)) {
        for (int i = 0; i < body->layout()->count(); ++i)
            keys << body->layout()->itemAt(i)->widget()->objectName();
    }
    return keys;
}

QString NavigationBar::groupTitle(const QString& key) const
{
    QWidget* frame = group(key);
    return frame ? frame->findChild<QToolButton*>(QLatin1String(kGroupTitle))->text() : QString();
}

QString NavigationBar::itemCaption(const QString& key) const
{
    QToolButton* button = item(key);
    return button ? button->text() : QString();
}

QString NavigationBar::itemHint(const QString& key) const
{
    QToolButton* button = item(key);
    return button ? button->toolTip() : QString();
}

QWidget* NavigationBar::group(const QString& key) const
{
    return m_content->findChild<QWidget*>(key, Qt::FindDirectChildrenOnly);
}

QWidget* NavigationBar::itemBody(const QString& groupKey) const
{
    QWidget* frame = group(groupKey);
    return frame ? frame->findChild<QWidget*>(QLatin1String(kGroupBody), Qt::FindDirectChildrenOnly)
                 : nullptr;
}

QToolButton* NavigationBar::item(const QString& key) const
{
    for (const QString& groupKey : groupKeys()) {
        // Groups are searched in layout order and the first button with the key wins, so a key
        // used in two groups resolves to the earlier group.
        if (auto* button = itemBody(groupKey)->findChild<QToolButton*>(key, Qt::FindDirectChildrenOnly))
            return button;
    }
    return nullptr;
}

} // namespace kavuro
