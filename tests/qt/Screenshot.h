// A widget's picture as a user sees it, saved when QUORVEX_SCREENSHOTS names a folder.
// Header-only, for the widget tests and the lab's GUI tests.
#pragma once

#include <QDir>
#include <QString>
#include <QTest>
#include <QWidget>

inline void screenshot(QWidget* widget, const QString& name) {
    const QString folder = qEnvironmentVariable("QUORVEX_SCREENSHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    QVERIFY(widget->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}
