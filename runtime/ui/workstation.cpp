#include "workstation.h"

#include <QDir>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

namespace rt {

namespace {
QString& injectedUser()
{
    static QString s;
    return s;
}
QString& injectedDesktop()
{
    static QString s;
    return s;
}
} // namespace

QString userName()
{
    if (!injectedUser().isEmpty()) return injectedUser();
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name) return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

QString desktopFolder()
{
    if (!injectedDesktop().isEmpty()) return injectedDesktop();
    // Qt reads the user's XDG directories file and falls back to
    // $HOME/Desktop, as xdg-user-dir does for the desktop.
    QString d = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (d.isEmpty()) d = QDir::homePath() + QStringLiteral("/Desktop");
    while (d.size() > 1 && d.endsWith(u'/')) d.chop(1);
    return d;
}

namespace test {
void setUserName(const QString& name) { injectedUser() = name; }
void setDesktopFolder(const QString& folder) { injectedDesktop() = folder; }
} // namespace test

} // namespace rt
