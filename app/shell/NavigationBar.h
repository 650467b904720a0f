#pragma once

#include <QIcon>
#include <QScrollArea>
#include <QStringList>

class QToolButton;
class QVBoxLayout;

namespace kavuro {

// A vertical list of collapsible groups holding clickable items, both
// identified by text keys. Group frames and item buttons carry their key as
// object name.
class NavigationBar : public QScrollArea
{
    Q_OBJECT

public:
    explicit NavigationBar(QWidget* parent = nullptr);

    void addGroup(const QString& key, const QString& title, const QString& hint, const QIcon& icon);
    void addItem(const QString& groupKey, const QString& key, const QString& caption, const QString& hint,
                 const QIcon& icon);
    void removeGroup(const QString& key);
    void clearGroups();
    void setExpanded(const QString& groupKey, bool expanded);

    QStringList groupKeys() const;
    QStringList itemKeys(const QString& groupKey) const;
    QString groupTitle(const QString& key) const;
    QString itemCaption(const QString& key) const;
    QString itemHint(const QString& key) const;

Q_SIGNALS:
    void ItemClick(const QString& key);

private:
    QWidget* group(const QString& key) const;
    QWidget* itemBody(const QString& groupKey) const;
    QToolButton* item(const QString& key) const;

    QWidget* m_content = nullptr;
    QVBoxLayout* m_layout = nullptr;
};

} // namespace kavuro
