// Small helpers shared by the tests that drive the main window's actions.
#pragma once

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStringList>
#include <QTreeView>
#include <QWidget>
#include <iostream>
#include <string>
#include <vector>

#include "support/app_harness.h"
#include "support/stream_capture.h"
#include "ui/drag_drop_treeview.h"

namespace pathwick::testkit {

// Clicks the main window's button with this text, as a user would: errors an
// action raises end in the button's guard, which reports them on stderr.
inline bool click_button(PathWickApp& app, const QString& text) {
    for (QPushButton* button : app.window()->findChildren<QPushButton*>()) {
        if (button->text() == text) {
            button->click();
            return true;
        }
    }
    return false;
}

// Triggers the entry of `menu` with this text.
inline void trigger(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text) action->trigger();
    }
}

// A file manager's drag of `data` entering the main window over the tree, and
// its drop there: each says whether the window took it.
inline QPoint over_the_tree(PathWickApp& app) {
    return app.tree()->mapTo(app.window(), app.tree()->rect().center());
}

inline bool drag_enters(PathWickApp& app, const QMimeData& data) {
    QDragEnterEvent enter(over_the_tree(app), Qt::CopyAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    enter.ignore();
    QApplication::sendEvent(app.window(), &enter);
    return enter.isAccepted();
}

inline bool drops(PathWickApp& app, const QMimeData& data) {
    QDropEvent drop(over_the_tree(app), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    drop.ignore();
    QApplication::sendEvent(app.window(), &drop);
    return drop.isAccepted();
}

// What the scripted dialogs showed, one "kind | title | text" line each.
inline QStringList shown_lines(const ScriptedDialogs& dialogs) {
    QStringList lines;
    for (const ScriptedDialogs::Shown& shown : dialogs.shown()) {
        lines << shown.kind + " | " + shown.title + " | " + shown.text +
                     (shown.initial.isEmpty() ? QString() : " | " + shown.initial);
    }
    return lines;
}

inline QStringList to_qt(const std::vector<std::string>& rows) {
    QStringList list;
    for (const std::string& row : rows) list << QString::fromStdString(row);
    return list;
}

// A group added behind the program's back: its section shows only once the
// tree has been rebuilt, which tells whether an action refreshed.
inline constexpr char kSneakedGroup[] = "sneaked in";

inline void sneak_in_group(AppHarness& harness) {
    harness.db().exec(std::string("INSERT INTO groups (name) VALUES ('") + kSneakedGroup + "')");
}

inline bool tree_was_refreshed(QTreeView* tree) {
    return find_section(tree, kSneakedGroup).isValid();
}

// The tree without the sneaked-in section, for comparing the rest.
inline QStringList lines_without_sneaked(QTreeView* tree) {
    QStringList lines = tree_lines(tree);
    lines.removeAll(QString("[") + kSneakedGroup + "]");
    return lines;
}

inline  // "yes"/"no" answer a question, "cancel" a text dialog, anything else is text.
    void
    script(ScriptedDialogs& dialogs, const QStringList& answers) {
    for (const QString& answer : answers) {
        if (answer == "yes" || answer == "no") {
            dialogs.answer_question(answer == "yes");
        } else if (answer == "cancel") {
            dialogs.answer_text(std::nullopt);
        } else {
            dialogs.answer_text(answer);
        }
    }
}

}  // namespace pathwick::testkit
