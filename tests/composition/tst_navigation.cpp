/*
 * Builds the full screen registry and the navigation menu, both with and without the points-only
 * setting. It then checks that every menu item except the manual opens a registered screen, and a
 * failure names the item as group/key.
 */
#include "AllScreens.h"
#include "NavigationMenu.h"
#include "ScreenKeys.h"
#include "ScreenRegistry.h"

#include <QTest>

using namespace kavuro;

class tst_navigation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyItemOpensARegisteredScreen_data()
    {
        QTest::addColumn<bool>("pointsOnly");
        QTest::newRow("both programmes") << false;
        QTest::newRow("points only") << true;
    }

    // The manual is the main window's own item: it opens the browser.
    void everyItemOpensARegisteredScreen()
    {
        QFETCH(bool, pointsOnly);
        ScreenRegistry registry;
        registerAllScreens(registry);
        for (const NavigationGroup& group : navigationContents(pointsOnly))
            for (const NavigationItem& item : group.items)
                if (item.key != screenkeys::manual())
                    QVERIFY2(registry.find(item.key), qPrintable(group.key + u'/' + item.key));
    }
};

QTEST_MAIN(tst_navigation)
#include "tst_navigation.moc"
