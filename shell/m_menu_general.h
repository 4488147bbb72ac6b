#pragma once
// The frame's menu: a single item, "&Salir", created hidden; nothing shows
// it, so the menu bar offers no command. Its click would end the program.

#include <QMenuBar>

class QAction;

class m_menu_general : public QMenuBar {
    Q_OBJECT
public:
    explicit m_menu_general(QWidget* parent = nullptr);
    QAction* m_archivo;
};
