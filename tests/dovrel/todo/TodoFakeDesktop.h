/*
 * Gives to-do code a host window, a desktop window and a box manager to call without a real
 * desktop. The host holds the desktop by value and the desktop holds the box manager, so a test
 * sets the answers and reads the records through host.desk and host.desk.boxes. The calls that
 * have nothing to do with boxes or links do nothing or return null.
 */
#pragma once
// A desktop window and host window for the to-do tests: boxes to list and
// link, a box label and a box manager that records the files it is given.
#include "dovrel/core/desktop/BoxManager.h"
#include "dovrel/core/desktop/DesktopLayer.h"

#include <QStringList>

#include <string>
#include <utility>
#include <vector>

namespace todotest {

class FakeTodoBoxes : public IBoxManager {
public:
    void saveBoxContent(bool, bool) override {}
    void saveBoxPositions(bool, bool) override {}
    std::vector<std::string> boxIds() override { return ids; }
    // The files are recorded even when the box is refused. With the default ids, box-1 returns
    // accepts and another id returns 0. ids must not be empty, because front() is read on each
    // call.
    int addFilesToBox(const std::string &boxId, const QStringList &paths) override
    {
        received = paths;
        return boxId == ids.front() ? accepts : 0;
    }
    std::vector<std::string> ids{"box-1"};
    int accepts = 1;
    QStringList received;
};

class FakeTodoDesktop : public IDesktopWindow {
public:
    QWidget *widget() override { return nullptr; }
    IBoxManager *boxManager() override { return &boxes; }
    INoteManager *noteManager() override { return nullptr; }
    ITodoManager *todoManager() override { return nullptr; }
    void OpenSettingsPage(int) override {}
    void ShowCleanWindow() override {}
    void resetLayout() override {}
    void DumpDesktopItemsDiag(const QString &) override {}
    void SaveDesktopLayout(bool, bool) override {}
    void SaveWidgetsLayout(bool) override {}
    void ShowUpdateDoneToast() override {}
    std::vector<std::pair<QString, std::string>> ListBoxes() override { return boxList; }
    QString BoxLabelForName(const std::string &) override { return label; }
    void LinkTodoListToBox(const std::string &listId, const std::string &boxId) override
    {
        links.push_back(listId + "->" + boxId);
    }
    FakeTodoBoxes boxes;
    // Separate from boxes.ids, so a test that needs both to name the same boxes fills both.
    std::vector<std::pair<QString, std::string>> boxList;
    QString label;
    std::vector<std::string> links;
};

class FakeTodoHost : public IHostWindow {
public:
    QWidget *widget() override { return nullptr; }
    IDesktopWindow *desktopWindow() override { return &desk; }
    void RequestReattach() override {}
    FakeTodoDesktop desk;
};

} // namespace todotest
