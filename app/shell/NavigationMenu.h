#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kavuro {

struct NavigationItem
{
    QString key;
    QString caption;
    int icon = 0;
    QString hint;
};

struct NavigationGroup
{
    QString key;
    QString title;
    QString hint;
    int icon = 0;
    QList<NavigationItem> items;
};

// What the main window's navigation bar offers, in order. With pointsOnly
// (the "ETYPE" setting "2") the wallet item is left out.
QList<NavigationGroup> navigationContents(bool pointsOnly);

// The groups a role does not see; the role is compared exactly, so an
// unknown role (or one written in another letter case) loses none.
QStringList groupsRemovedFor(const QString& role);

} // namespace kavuro
