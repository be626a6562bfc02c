// The desktop program's settings (the remembered adapter) in a folder of the test's own, as INI,
// never the user's. Header-only, for the widget tests and the lab's GUI tests.
#pragma once

#include <QSettings>
#include <QTemporaryDir>

class TemporarySettings {
  public:
    /// Sends every QSettings of the program to the folder; false when it could not be made.
    bool install() {
        if (!m_folder.isValid()) return false;
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_folder.path());
        return true;
    }

  private:
    QTemporaryDir m_folder;
};
